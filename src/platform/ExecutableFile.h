#pragma once

#include <string>

namespace orvane {

// Full path of the running executable, from /proc/self/exe, as the bytes the OS gave: a
// folder name need not be UTF-8, and only these bytes are sure to name it again.
std::string ExecutableFile();

}  // namespace orvane
