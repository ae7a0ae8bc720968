// The console's log: UTF-8 with bare LF line ends, whole appends, and a stalled reader of
// standard output never holds up the threads that append.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/ConsoleLog.h"
#include "support/Eventually.h"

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
        {"wide first, ASCII between", u"\u4e2d a \u00e9\r\n", "\xe4\xb8\xad a \xc3\xa9\n"},
        {"wide right before the line end", u"\u20ac\r\n", "\xe2\x82\xac\n"},
        {"pair, then lone halves", u"\U0001F600\xd800-\xdc00\r\n",
         "\xf0\x9f\x98\x80\xef\xbf\xbd-\xef\xbf\xbd\n"},
        {"CR before a wide character stays", u"a\r\u00e9\r\n", "a\r\xc3\xa9\n"},
        {"CR CR LF keeps the first", u"a\r\r\n", "a\r\n"},
        {"CR ending the text stays", u"a\r", "a\r"},
        {"line end first, lone CR later", u"\r\na\rb", "\na\rb"},
        {"nothing but a line end", u"\r\n", "\n"},
        {"empty", u"", ""},
        {"a wide unit whose low byte is a CR, before LF", u"a\u010d\n", "a\xc4\x8d\n"},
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
        for (int i = 0; i < 200000; ++i)
            log->LogAppended(u"[127.0.0.1 - 2026/12/12@9:5:3] \"GET / HTTP/1.0\"\r\n");
    });
    ASSERT_EQ(appends.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "appending waited for the reader";

    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        ssize_t count;
        while ((count = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, count);
    });
    bool nothingDropped = log->Finish(std::chrono::steady_clock::now() + std::chrono::minutes(5));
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
    EXPECT_EQ(nothingDropped, received.size() / line.size() == 200000u);
}

// Each append is converted on its own, as ConsoleBytes has it, even when several go out in
// one write: a CR that ends one append is not taken as half of a line end.
TEST(ConsoleLog, AppendsGatheredIntoOneWriteAreConvertedEachOnItsOwn) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    auto log = std::make_unique<ConsoleLog>(ends[1]);
    const std::u16string appends[] = {u"a\r", u"\nb\u00e9\r\n", u"\U0001F600", u"\r\n"};
    for (const auto& text : appends) log->LogAppended(text);
    EXPECT_TRUE(log->Finish(std::chrono::steady_clock::now() + std::chrono::minutes(5)));
    log.reset();
    close(ends[1]);

    std::string received;
    char buffer[4096];
    ssize_t count;
    while ((count = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, count);
    close(ends[0]);
    EXPECT_EQ(received, "a\r\nb\xc3\xa9\n\xf0\x9f\x98\x80\n");
}

// Lines that could not be written by the deadline are dropped and counted, whether or not
// the error output can take the count, and Finish never waits for the reader.
TEST(ConsoleLog, FinishGivesUpOnAStalledReaderAndCountsWhatItDropped) {
    const std::string line = "[127.0.0.1 - 2026/12/12@9:5:3] \"GET / HTTP/1.0\"\n";
    const int kLines = 5000;  // far more than a pipe holds
    for (bool errorsStalledToo : {false, true}) {
        SCOPED_TRACE(errorsStalledToo ? "error output stalled too" : "error output read");
        int out[2], err[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC | O_NONBLOCK), 0);
        if (errorsStalledToo) {
            std::string filler(65536, 'x');
            while (write(err[1], filler.data(), filler.size()) > 0) {
            }
        }
        auto log = std::make_unique<ConsoleLog>(out[1], err[1]);
        for (int i = 0; i < kLines; ++i)
            log->LogAppended(u"[127.0.0.1 - 2026/12/12@9:5:3] \"GET / HTTP/1.0\"\r\n");

        // The writer has started on the pipe, so some lines arrive whole however busy the
        // machine is.
        ASSERT_TRUE(test::Eventually([&] {
            int waiting = 0;
            return ioctl(out[0], FIONREAD, &waiting) == 0 && waiting > 0;
        }));
        auto finished = std::async(std::launch::async, [&] {
            return log->Finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        });
        ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "Finish waited for the reader";
        EXPECT_FALSE(finished.get());
        log.reset();

        // Only now does anyone read: what arrived plus what was counted is every line.
        std::string received;
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        char buffer[65536];
        ssize_t count;
        while ((count = read(out[0], buffer, sizeof buffer)) > 0) received.append(buffer, count);
        size_t whole = received.size() / line.size();
        EXPECT_GT(whole, 0u);
        EXPECT_EQ(received.substr(0, whole * line.size()), [&] {
            std::string lines;
            for (size_t i = 0; i < whole; ++i) lines += line;
            return lines;
        }());

        std::string errors;
        while ((count = read(err[0], buffer, sizeof buffer)) > 0) errors.append(buffer, count);
        std::string note = "orvane: standard output is not keeping up; " +
                           std::to_string(kLines - whole) + " log lines were dropped\n";
        if (errorsStalledToo) {
            EXPECT_EQ(errors.find("orvane:"), std::string::npos) << "a full error pipe took more";
        } else {
            EXPECT_EQ(errors, note);
        }
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    }
}

}  // namespace
}  // namespace orvane
