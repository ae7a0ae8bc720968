#pragma once
// The machine's store of content types: the system's list /etc/mime.types, read once, with
// a small built-in table used only when that list is missing or unreadable.

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

class MimeTypeStore {
public:
    // Reads the list at `listPath`; falls back to the built-in table if it cannot be read.
    explicit MimeTypeStore(const std::string& listPath = "/etc/mime.types");

    // `extension` is the key with its dot (".htm"), compared without regard to case. A key
    // without a leading dot finds nothing.
    std::optional<std::u16string> Find(std::u16string_view extension) const;

    bool UsingBuiltInTable() const;
    // private data left to the implementation
};

// The one store of the process, loaded on first use.
const MimeTypeStore& SystemMimeTypes();

}  // namespace orvane
