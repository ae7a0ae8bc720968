// The console's log: UTF-8 with bare LF line ends, whole appends, and a stalled reader of
// standard output never holds up the threads that append.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/ConsoleLog.h"

namespace orvane {
namespace {

TEST(ConsoleBytes, LineEndsBecomeBareLfAndTextBecomesUtf8) {
    struct Row {
        const char* name;
        std::u16string text;
        std::string bytes;
    };
    const Row rows[] = {
        {"one line", u"Orvane stopped\r\n", "Orvane stopped\n"},
        {"two lines", u"a\r\nb\r\n", "a\nb\n"},
        {"lone CR stays", u"a\rb\r\n", "a\rb\n"},
        {"Latin-1 to UTF-8", u"caf\u00e9\r\n", "caf\xc3\xa9\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ConsoleBytes(row.text), row.bytes);
    }
}

TEST(ConsoleLog, AStalledReaderNeverHoldsUpAppendsAndWholeLinesArrive) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    auto log = std::make_unique<ConsoleLog>(ends[1]);

    // Nobody reads yet: the pipe fills after a few thousand lines.
    auto appends = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200000; ++i) log->LogAppended(u"[127.0.0.1 - 2026/12/12@9:5:3] \"GET / HTTP/1.0\"\r\n");
    });
    ASSERT_EQ(appends.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "appending waited for the reader";

    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        ssize_t count;
        while ((count = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, count);
    });
    log->Flush();
    log.reset();
    close(ends[1]);
    reader.join();
    close(ends[0]);

    // Whole lines only; some may have been dropped while the reader stalled.
    const std::string line = "[127.0.0.1 - 2026/12/12@9:5:3] \"GET / HTTP/1.0\"\n";
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.size() % line.size(), 0u);
    EXPECT_EQ(received.substr(0, line.size()), line);
    EXPECT_EQ(received.substr(received.size() - line.size()), line);
    EXPECT_LE(received.size() / line.size(), 200000u);
}

}  // namespace
}  // namespace orvane
