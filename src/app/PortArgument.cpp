#include "app/PortArgument.h"

#include <charconv>

namespace orvane {

std::optional<uint16_t> ParsePortArgument(std::string_view text) {
    // from_chars alone would take a leading '-' or stop at the first letter; a port is all
    // digits or it is refused.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    uint16_t port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return port;
}

}  // namespace orvane
