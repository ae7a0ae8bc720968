#include "platform/ExecutableFile.h"

#include <unistd.h>

namespace orvane {

std::string ExecutableFile() {
    // readlink says nothing of the full length, so a reply that fills the buffer may be cut:
    // grow and ask again. The kernel caps the answer at a page, so this ends.
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length == -1) return {};
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace orvane
