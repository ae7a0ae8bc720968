#pragma once

namespace orvane {

// Raises the soft limit on open descriptors to the hard limit: every connection holds one,
// and the default soft limit (1024) is far below the connection cap.
void RaiseDescriptorLimit();

}  // namespace orvane
