// The machine's own stalls: a program that does nothing but sleep 1 ms at a time, run beside
// the window probe. A gap much longer than 1 ms is time this program could not run.
//
//   bare_probe SECONDS
//
// Prints key=value lines: bare_ticks, bare_p99_ms, bare_max_ms.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_probe SECONDS\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    std::vector<double> gaps;
    gaps.reserve(100000);
    for (auto last = Clock::now(); last < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = Clock::now();
        gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    std::sort(gaps.begin(), gaps.end());
    const double p99 =
        gaps.empty() ? 0 : gaps[static_cast<size_t>(0.99 * static_cast<double>(gaps.size() - 1))];
    std::printf("bare_ticks=%zu\nbare_p99_ms=%.2f\nbare_max_ms=%.1f\n", gaps.size(), p99,
                gaps.empty() ? 0.0 : gaps.back());
    return 0;
}
