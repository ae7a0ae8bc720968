#include "app/ConsoleLog.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/CodePage.h"
#include "platform/Signals.h"

namespace orvane {

namespace {

constexpr auto kGatherTime = std::chrono::milliseconds(5);

void WriteAll(int handle, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(handle, bytes.data(), bytes.size());
        if (written == -1 && errno == EINTR) continue;
        if (written <= 0) return;  // a closed or broken output: nothing more to do
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace

std::string ConsoleBytes(std::u16string_view text) {
    std::string utf8 = WideToUtf8(text);
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        bytes += utf8[i];
    }
    return bytes;
}

ConsoleLog::ConsoleLog(int outputHandle) : output_(outputHandle) {
    writer_ = std::thread([this] {
        BlockFrontEndSignals();
        WriterLoop();
    });
}

ConsoleLog::~ConsoleLog() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void ConsoleLog::LogAppended(const std::u16string& text) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= kQueueLimit) {
            ++dropped_;
            return;
        }
        queue_.push_back(text);
        if (writing_ || queue_.size() > 1) return;  // the writer will find it
    }
    changed_.notify_all();
}

void ConsoleLog::Flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void ConsoleLog::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || ending_; });
        if (queue_.empty()) return;
        std::deque<std::u16string> batch;
        batch.swap(queue_);
        size_t dropped = dropped_;
        dropped_ = 0;
        writing_ = true;
        lock.unlock();

        // Whole appends only, several per write when they queue up.
        std::string bytes;
        for (const auto& text : batch) bytes += ConsoleBytes(text);
        WriteAll(output_, bytes);
        if (dropped != 0) {
            std::string note = "orvane: standard output is not keeping up; " +
                               std::to_string(dropped) + " log texts were dropped\n";
            WriteAll(STDERR_FILENO, note);
        }

        // Under load, let appends gather for a moment: one write then carries many lines,
        // and the server's threads rarely have to wake this one.
        if (batch.size() > 1) std::this_thread::sleep_for(kGatherTime);

        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

}  // namespace orvane
