#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace orvane {

// The port typed into the Settings dialog: decimal digits for 0..65535, spaces around them
// allowed. Anything else is refused rather than cut to 16 bits.
std::optional<uint16_t> ParsePort(const QString& text);

}  // namespace orvane
