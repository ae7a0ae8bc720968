#pragma once

namespace orvane {

// Raises the soft limit on open descriptors to the hard limit: every connection holds one,
// and the default soft limit (1024) is far below the connection cap. A refusal changes
// nothing: the service unit sets both limits itself (LimitNOFILE=), leaving nothing to raise.
void RaiseDescriptorLimit();

}  // namespace orvane
