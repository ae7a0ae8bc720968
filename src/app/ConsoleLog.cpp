#include "app/ConsoleLog.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Signals.h"

namespace orvane {

namespace {

constexpr auto kGatherTime = std::chrono::milliseconds(5);
// How often a writer waiting for a stalled output looks whether it should give up.
constexpr int kGiveUpCheckMs = 10;
// An output that takes nothing for this long while the log finishes is taken as stalled.
constexpr auto kStallLimit = std::chrono::milliseconds(100);
// A batch buffer grown past this by a burst is let go after its write, rather than held for
// the rest of the program's life.
constexpr size_t kKeptBatchCapacity = 1 << 16;
// How long Finish waits, past its deadline, for the writer to notice that it is to give up.
constexpr auto kGiveUpGrace = std::chrono::milliseconds(100);

size_t LinesIn(std::string_view bytes) {
    size_t lines = 0;
    for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
        ++lines;
    return lines + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
}

// Only what the handle takes at once: the note is about an output that may be stalled too.
void NoteDropped(int handle, size_t lines) {
    std::string note = "orvane: standard output is not keeping up; " + std::to_string(lines) +
                       " log lines were dropped\n";
    pollfd entry{handle, POLLOUT, 0};
    if (poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0) {
        [[maybe_unused]] ssize_t written = write(handle, note.data(), note.size());
    }
}

// ConsoleBytes of text with wide characters, appended to `bytes`. Runs of ASCII are copied
// as they are but for the CR of each CR LF; the rest goes through WideToUtf8 a run at a
// time, which reads it the same as whole text would because no run of it ends inside a
// surrogate pair.
void AppendMixedConsoleBytes(std::u16string_view text, std::string& bytes) {
    for (size_t i = 0; i < text.size();) {
        const bool ascii = IsAscii(text[i]);
        size_t end = i + 1;
        while (end < text.size() && IsAscii(text[end]) == ascii) ++end;
        if (!ascii) {
            bytes += WideToUtf8(text.substr(i, end - i));
        } else {
            const size_t at = bytes.size();
            bytes.resize(at + (end - i));
            auto out = bytes.begin() + static_cast<std::ptrdiff_t>(at);
            for (size_t k = i; k < end; ++k) {
                if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') continue;
                *out++ = static_cast<char>(text[k]);
            }
            bytes.erase(out, bytes.end());
        }
        i = end;
    }
}

// Drops each CR that a LF follows, in `bytes` from `from` on.
void DropCrOfCrLf(std::string& bytes, size_t from) {
    char* const begin = bytes.data();
    char* const end = begin + bytes.size();
    auto* cr = static_cast<char*>(std::memchr(begin + from, '\r', bytes.size() - from));
    if (cr == nullptr) return;
    char* out = cr;
    for (const char* in = cr; in != end; ++in) {
        if (*in == '\r' && in + 1 != end && in[1] == '\n') continue;
        *out++ = *in;
    }
    bytes.resize(static_cast<size_t>(out - begin));
}

// ConsoleBytes, appended to `bytes`: the writer gathers many appends into one buffer. Text
// that is all ASCII, as nearly every line is, is narrowed as it is looked at, and its line
// ends are mended after.
void AppendConsoleBytes(std::u16string_view text, std::string& bytes) {
    const size_t at = bytes.size();
    bytes.resize(at + text.size());
    if (!NarrowIfAscii(text, bytes.data() + at)) {
        bytes.resize(at);
        AppendMixedConsoleBytes(text, bytes);
        return;
    }
    DropCrOfCrLf(bytes, at);
}

}  // namespace

struct ConsoleLog::State {
    int output;
    int error;
    std::mutex mutex;
    std::condition_variable changed;
    // Appends already converted, waiting for the writer, which takes them all at once.
    std::string queue;
    size_t queuedAppends = 0;
    size_t queuedLines = 0;
    size_t overflowLines = 0;  // refused at the queue limit, not yet reported
    bool droppedAny = false;
    bool writing = false;
    bool ending = false;  // Finish has been called: write what is queued, then end
    bool ended = false;   // the writer has left its loop
    std::atomic<bool> givingUp{false};
    // Of the batch the writer holds: taken over from queuedLines with the batch, so that no
    // line is ever in neither count.
    std::atomic<size_t> unwrittenLines{0};
    std::atomic<uint64_t> bytesWritten{0};

    // False when it gave up before everything was written.
    bool WriteBatch(std::string_view bytes);
    void WriterLoop();
};

std::string ConsoleBytes(std::u16string_view text) {
    std::string bytes;
    AppendConsoleBytes(text, bytes);
    return bytes;
}

ConsoleLog::ConsoleLog(int outputHandle, int errorHandle) : sharedState(std::make_shared<State>()) {
    sharedState->output = outputHandle;
    sharedState->error = errorHandle;
    // The thread shares the state, so that a writer wedged in a write can be left behind.
    std::thread([state = sharedState] {
        BlockFrontEndSignals();
        state->WriterLoop();
    }).detach();
}

ConsoleLog::~ConsoleLog() {
    Finish(std::chrono::steady_clock::now());
}

void ConsoleLog::LogAppended(const std::u16string& text) {
    State& state = *sharedState;
    // Converted and counted before the lock the writer waits on, in a buffer each thread
    // keeps, so that the queue takes one copy of the bytes and no allocation of its own.
    thread_local std::string bytes;
    bytes.clear();
    AppendConsoleBytes(text, bytes);
    const size_t lines = LinesIn(bytes);
    {
        std::lock_guard lock(state.mutex);
        if (state.ended || state.givingUp) return;
        if (state.queuedAppends >= kQueueLimit) {
            state.overflowLines += lines;
            state.droppedAny = true;
            return;
        }
        state.queue += bytes;
        ++state.queuedAppends;
        state.queuedLines += lines;
        if (state.writing || state.queuedAppends > 1) return;  // the writer will find it
    }
    state.changed.notify_all();
}

bool ConsoleLog::Finish(Deadline deadline) {
    State& state = *sharedState;
    std::unique_lock lock(state.mutex);
    if (state.ending) return !state.droppedAny;
    state.ending = true;
    state.changed.notify_all();
    // A reader that is slow but reading gets until the deadline; one that has taken nothing
    // for a while is given up on at once.
    auto writerEnded = [&state] { return state.ended; };
    for (uint64_t before = ~uint64_t{0}; !writerEnded();) {
        uint64_t now = state.bytesWritten;
        if (now == before || std::chrono::steady_clock::now() >= deadline) break;
        before = now;
        auto look = std::min(deadline, std::chrono::steady_clock::now() + kStallLimit);
        state.changed.wait_until(lock, look, writerEnded);
    }
    if (!writerEnded()) {
        state.givingUp = true;
        state.changed.wait_for(lock, kGiveUpGrace, writerEnded);
    }
    size_t lost = state.overflowLines + state.unwrittenLines.load() + state.queuedLines;
    state.queue.clear();
    state.queuedAppends = 0;
    state.queuedLines = 0;
    state.overflowLines = 0;
    state.droppedAny = state.droppedAny || lost != 0;
    if (lost != 0) NoteDropped(state.error, lost);
    return !state.droppedAny;
}

bool ConsoleLog::State::WriteBatch(std::string_view bytes) {
    while (!bytes.empty()) {
        if (givingUp) return false;
        // Waiting in poll rather than in write keeps the writer able to give up; a pipe
        // that polls writable takes PIPE_BUF bytes without blocking.
        pollfd entry{output, POLLOUT, 0};
        int ready = poll(&entry, 1, kGiveUpCheckMs);
        if (ready == -1 && errno != EINTR) break;
        if (ready != 1) continue;
        ssize_t written = write(output, bytes.data(), std::min<size_t>(bytes.size(), PIPE_BUF));
        if (written == -1 && (errno == EINTR || errno == EAGAIN)) continue;
        if (written <= 0) break;  // a closed or broken output: nothing more to do
        std::string_view done = bytes.substr(0, static_cast<size_t>(written));
        size_t lines = static_cast<size_t>(std::count(done.begin(), done.end(), '\n'));
        unwrittenLines -= std::min(lines, unwrittenLines.load());
        bytesWritten += done.size();
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    unwrittenLines = 0;
    return true;
}

void ConsoleLog::State::WriterLoop() {
    // The queue and the batch trade buffers, so that neither allocates once both have grown.
    std::string batch;
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return queuedAppends != 0 || ending; });
        if (queuedAppends == 0 || givingUp) break;
        batch.clear();
        batch.swap(queue);
        queuedAppends = 0;
        unwrittenLines = std::exchange(queuedLines, 0);
        size_t overflow = std::exchange(overflowLines, 0);
        writing = true;
        lock.unlock();

        // Whole appends only, several per write when they queue up.
        bool complete = WriteBatch(batch);
        if (batch.capacity() > kKeptBatchCapacity) std::string().swap(batch);
        if (overflow != 0) NoteDropped(error, overflow);

        // Let appends gather for a moment after every write: while lines keep coming, one
        // write then carries many of them and the server's threads need not wake this one
        // for each. A line that comes to a quiet log is still written at once.
        if (complete && !givingUp) std::this_thread::sleep_for(kGatherTime);

        lock.lock();
        writing = false;
        changed.notify_all();
        if (!complete) break;
    }
    ended = true;
    changed.notify_all();
}

}  // namespace orvane
