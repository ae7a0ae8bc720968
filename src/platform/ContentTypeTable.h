#pragma once
// The system's whole extension -> content type table: the list /etc/mime.types, read once,
// with a small built-in table used only when that list is missing or unreadable.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane {

class ContentTypeTable {
  public:
    // Reads the list at `listPath`; falls back to the built-in table if it cannot be read.
    explicit ContentTypeTable(const std::string& listPath = "/etc/mime.types");

    // `extension` is the key with its dot (".htm"), compared without regard to case. A key
    // without a leading dot finds nothing.
    std::optional<std::u16string> Find(std::u16string_view extension) const;

    bool UsingBuiltInTable() const;

    // How many times Find has been called, so tests can see which lookups reach the table.
    int LookupCount() const { return lookups.load(); }

  private:
    // Keys are folded to lower case, dot included.
    std::unordered_map<std::u16string, std::u16string> types;
    bool usingBuiltInTable = false;
    mutable std::atomic<int> lookups{0};
};

// The one table of the process, loaded on first use.
const ContentTypeTable& SystemContentTypeTable();

}  // namespace orvane
