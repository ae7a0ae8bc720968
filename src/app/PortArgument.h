#pragma once
// A port as the command line and `orvane config port` take it: decimal digits only, 0–65535.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

std::optional<uint16_t> ParsePortArgument(std::string_view text);

}  // namespace orvane
