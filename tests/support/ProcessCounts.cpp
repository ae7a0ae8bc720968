/*
 * Reads a process's open descriptors, thread count and CPU time from its /proc entries. A pid of 0
 * means the calling process, through /proc/self. OpenDescriptors and ThreadCount return -1 when
 * their file cannot be read, and CpuSeconds does the same when its file holds no ')'.
 */
#include "support/ProcessCounts.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace orvane::test {
namespace {

std::string ProcFolder(pid_t pid) {
    return pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid);
}

}  // namespace

int OpenDescriptors(pid_t pid) {
    std::error_code error;
    // The error-code overloads turn a missing or unreadable /proc folder into -1 instead of an
    // exception.
    std::filesystem::directory_iterator it(ProcFolder(pid) + "/fd", error);
    if (error) return -1;
    int count = 0;
    // For pid 0 the count includes the descriptor the iterator itself holds open on the folder.
    for (std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        ++count;
    }
    return error ? -1 : count;
}

int ThreadCount(pid_t pid) {
    std::ifstream in(ProcFolder(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // "Threads:" is 8 characters long, and stoi skips the whitespace that follows it.
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    }
    return -1;
}

double CpuSeconds(pid_t pid) {
    std::ifstream in(ProcFolder(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces or ')', so fields are counted from the last
    // ')'; the +2 skips it and the space after it.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // After the name: state is field 3, utime field 14 and stime field 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace orvane::test
