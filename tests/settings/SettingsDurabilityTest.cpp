// What a crash, a full disk or a failing disk leaves of settings.dat. SettingsProbe loads or
// saves in a process of its own, run under strace, which kills it or fails one of its system
// calls at a chosen point; then the test looks at the folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/SettingsBytes.h"
#include "support/TempDir.h"

// The spawned probe gets a rebuilt environment instead of inheriting this one, so ChildEnvironment
// walks the test process's own variables through environ.
extern char** environ;

namespace orvane {
namespace {

using test::ReadFileBytes;
using test::SettingsFileBytes;
using test::TempDir;
namespace fs = std::filesystem;

// The defaults are what RunProcess returns when the spawn itself fails: exited false and code -1,
// which looks like an ending by a signal, with no output.
struct Outcome {
    bool exited = false;  // false: ended by a signal
    int code = -1;        // exit code, or the signal's number
    std::string out;
};

// LeakSanitizer stops the world with ptrace, which a traced process cannot do.
std::vector<std::string> ChildEnvironment() {
    // Every variable is copied unchanged except ASAN_OPTIONS, which is rebuilt with
    // ":detect_leaks=0" appended and pushed last. For example, "ASAN_OPTIONS=abort_on_error=1"
    // becomes "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0". With no ASAN_OPTIONS in the parent,
    // the child gets just "ASAN_OPTIONS=detect_leaks=0".
    std::vector<std::string> variables;
    std::string asanOptions = "ASAN_OPTIONS=detect_leaks=0";
    for (char** variable = environ; *variable; ++variable) {
        std::string text = *variable;
        // An rfind at position 0 is a prefix test.
        if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
            asanOptions = text + ":detect_leaks=0";
        } else {
            variables.push_back(text);
        }
    }
    variables.push_back(asanOptions);
    return variables;
}

// Spawns `command` through a PATH lookup, with stdout sent to folder/out.txt and stderr to
// /dev/null, then waits for it. It reads the captured output into Outcome and deletes out.txt, so
// `folder` must exist and be writable.
Outcome RunProcess(const std::vector<std::string>& command, const fs::path& folder) {
    fs::path outFile = folder / "out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // posix_spawnp takes char* const[], hence the const_cast. The pointers stay valid because
    // `command` outlives the spawn.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    // envp points into the strings of `environment`, so that vector must stay alive until
    // posix_spawnp has returned.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    Outcome outcome;
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return outcome;
    int status = 0;
    // waitpid is retried only when a signal interrupted it.
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(status);
    // `code` holds either the exit status or the signal's number. A probe killed by strace's
    // signal=KILL, for example, gives exited false and code 9.
    outcome.code = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    outcome.out = ReadFileBytes(outFile);
    fs::remove(outFile);
    return outcome;
}

bool StraceWorks() {
    // The static local runs `strace -o /dev/null true` once per test binary, so every fixture's
    // SetUp reuses the answer.
    static const bool works = [] {
        TempDir scratch;
        Outcome outcome = RunProcess({"strace", "-o", "/dev/null", "true"}, scratch.Path());
        return outcome.exited && outcome.code == 0;
    }();
    return works;
}

// One system call of the probe: its name and which call of that name it is, counted from
// the start of the process, as strace's "when=" counts them.
struct Call {
    std::string name;
    // The count is 1-based, because the counter is incremented before it is stored.
    int nth = 0;
    // The raw trace line is shown in SCOPED_TRACE messages and is searched for the temporary
    // file's name.
    std::string line;
};

// The probe's system calls from its "begin" marker on, in order, as a first untouched run
// makes them.
std::vector<Call> CallsFromMarker(const std::vector<std::string>& probe, const fs::path& folder) {
    fs::path log = folder / "trace.log";
    std::vector<std::string> command = {"strace", "-o", log.string()};
    command.insert(command.end(), probe.begin(), probe.end());
    // Runs the probe under plain strace once to record the call sequence that the injected runs
    // will count against. Only the log is used afterwards.
    RunProcess(command, folder);

    std::vector<Call> calls;
    std::map<std::string, int> counts;
    bool marked = false;
    std::ifstream in(log);
    // A line counts only when it starts with a lowercase name directly followed by '('. For
    // example, "openat(AT_FDCWD, …" is kept, while "--- SIGCHLD …" and "+++ exited with 0 +++" are
    // skipped.
    for (std::string line; std::getline(in, line);) {
        size_t paren = line.find('(');
        if (paren == std::string::npos ||
            line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != paren) {
            continue;  // signals, exits and the like
        }
        std::string name = line.substr(0, paren);
        // Counting covers every call, including those before the marker, so `nth` matches strace's
        // when=, which counts from the start of the process.
        int nth = ++counts[name];
        // The marker is the probe's write of "begin\n" to stdout, seen in the log with the newline
        // escaped. Once found it stays set, and that write itself becomes calls[0].
        marked = marked || line.rfind("write(1, \"begin\\n\"", 0) == 0;
        if (marked) calls.push_back({name, nth, line});
    }
    fs::remove(log);
    return calls;
}

// Builds a strace command with one inject rule, discarding the trace. For example,
// "write:signal=KILL:when=7" kills the probe at its seventh write.
std::vector<std::string> Traced(const std::string& injection,
                                const std::vector<std::string>& probe) {
    std::vector<std::string> command = {"strace", "-o", "/dev/null", "-e", "inject=" + injection};
    command.insert(command.end(), probe.begin(), probe.end());
    return command;
}

// kNewBytes is the image that SaveProbe's arguments are expected to produce, and kFirstRunBytes is
// what a load into an empty folder is expected to write.
const std::string kOldBytes = SettingsFileBytes(u"port=81;dir=[\\]/srv/old;");
const std::string kNewBytes =
    SettingsFileBytes(u"port=8080;dir=[\\]/srv/new;dir=[\\docs\\]/srv/docs;");
const std::string kFirstRunBytes = SettingsFileBytes(u"port=80;dir=[/]/srv/first-run;");

// The folder after a probe: settings.dat's bytes, or nothing when it is missing, and
// the names of everything else in it.
struct FolderState {
    std::optional<std::string> settings;
    std::set<std::string> others;
};

// Lists the folder without recursing: settings.dat's contents are read, and only the names of
// everything else are kept. A temporary file left by a save therefore lands in `others`.
FolderState Look(const fs::path& folder) {
    FolderState state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name == "settings.dat") {
            state.settings = ReadFileBytes(entry.path());
        } else {
            state.others.insert(name);
        }
    }
    return state;
}

class SettingsDurability : public testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (no strace, or no ptrace)";
    }

    // A fresh folder holding only `content` as settings.dat (none when null).
    void Reset(const std::string* content) {
        // Recreating the folder clears anything a previous injected run left, such as a
        // half-written temporary file, before the next run.
        fs::remove_all(folder.Path());
        fs::create_directory(folder.Path());
        if (content) folder.Write("settings.dat", *content);
    }

    std::vector<std::string> SaveProbe() const {
        // These are port 8080 and two alias/directory pairs, matching kNewBytes.
        return {SETTINGS_PROBE, "save",     settingsPath.string(), "8080", "/", "/srv/new",
                "/docs",        "/srv/docs"};
    }
    std::vector<std::string> LoadProbe() const {
        return {SETTINGS_PROBE, "load", settingsPath.string()};
    }

    // Keeping out.txt and trace.log here stops them from appearing in the tested folder's
    // FolderState::others.
    TempDir scratch;  // traces and captured output, apart from the folder under test
    TempDir folder;
    // This is initialised from `folder`, so `folder` must stay declared before it.
    fs::path settingsPath = folder / "settings.dat";
};

TEST_F(SettingsDurability, ASaveKilledAtAnyOfItsSystemCallsLeavesTheOldOrTheNewFile) {
    Reset(&kOldBytes);
    // The kill points come from an untouched save starting from the same old file.
    std::vector<Call> calls = CallsFromMarker(SaveProbe(), scratch.Path());
    // More than five calls rules out a probe that stopped before or at its marker.
    ASSERT_GT(calls.size(), 5u) << "the trace shows no save";

    int keptOld = 0;
    int gotNew = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE("killed at " + call.line);
        // Each kill point starts over from the old file, so runs never see each other's leftovers.
        Reset(&kOldBytes);
        Outcome outcome = RunProcess(
            Traced(call.name + ":signal=KILL:when=" + std::to_string(call.nth), SaveProbe()),
            scratch.Path());
        // If the call counted by when= never happens, the probe runs to its end and exits
        // normally.
        EXPECT_FALSE(outcome.exited) << "the probe was not killed where its trace said";
        FolderState state = Look(folder.Path());
        ASSERT_TRUE(state.settings.has_value()) << "settings.dat vanished";
        EXPECT_TRUE(*state.settings == kOldBytes || *state.settings == kNewBytes)
            << "settings.dat holds " << state.settings->size() << " bytes of neither version";
        // Each bool adds 0 or 1.
        keptOld += *state.settings == kOldBytes;
        gotNew += *state.settings == kNewBytes;
    }
    // The kills must span the moment the new file takes over.
    EXPECT_GT(keptOld, 0);
    EXPECT_GT(gotNew, 0);
}

TEST_F(SettingsDurability, AFirstRunKilledAtAnyOfItsSystemCallsLeavesNoFileOrAWholeOne) {
    Reset(nullptr);
    // The load probe runs against an empty folder, where it is expected to create the first-run
    // file.
    std::vector<Call> calls = CallsFromMarker(LoadProbe(), scratch.Path());
    ASSERT_GT(calls.size(), 5u) << "the trace shows no load";

    int none = 0;
    int whole = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE("killed at " + call.line);
        Reset(nullptr);
        Outcome outcome = RunProcess(
            Traced(call.name + ":signal=KILL:when=" + std::to_string(call.nth), LoadProbe()),
            scratch.Path());
        EXPECT_FALSE(outcome.exited) << "the probe was not killed where its trace said";
        FolderState state = Look(folder.Path());
        // A file that exists must be the whole first-run image; a kill before it appears counts as
        // `none`.
        if (state.settings) {
            EXPECT_EQ(*state.settings, kFirstRunBytes);
            ++whole;
        } else {
            ++none;
        }
    }
    // Both counts must be non-zero, so the kill points straddle the moment the file appears.
    EXPECT_GT(none, 0);
    EXPECT_GT(whole, 0);
}

TEST_F(SettingsDurability, ASaveThatFailsIsReportedAndLeavesTheOldFileAlone) {
    Reset(&kOldBytes);
    std::vector<Call> calls = CallsFromMarker(SaveProbe(), scratch.Path());
    // Failures are injected only into these calls; calls such as mmap are left alone.
    const std::set<std::string> fileCalls = {"newfstatat", "statx", "stat",  "openat",
                                             "fchmod",     "write", "fsync", "fdatasync",
                                             "close",      "rename"};
    // Calls missing from this map fail with EIO only.
    const std::map<std::string, std::vector<std::string>> errorsOf = {
        {"write", {"ENOSPC", "EIO"}},
        {"fsync", {"ENOSPC", "EIO"}},
        {"openat", {"ENOSPC", "EACCES"}}};

    int tried = 0;
    // Starting at 1 skips calls[0], the marker write itself, whose failure would not touch the
    // save.
    for (size_t i = 1; i < calls.size(); ++i) {
        const Call& call = calls[i];
        if (!fileCalls.count(call.name)) continue;
        std::vector<std::string> errors = {"EIO"};
        if (errorsOf.count(call.name)) errors = errorsOf.at(call.name);
        for (const std::string& error : errors) {
            SCOPED_TRACE(error + " from " + call.line);
            Reset(&kOldBytes);
            Outcome outcome = RunProcess(
                Traced(call.name + ":error=" + error + ":when=" + std::to_string(call.nth),
                       SaveProbe()),
                scratch.Path());
            // An injected error must let the probe finish and exit rather than die.
            EXPECT_TRUE(outcome.exited);
            FolderState state = Look(folder.Path());
            // A folder that refuses the new file beside the old one: the old file is
            // written in place instead.
            if (call.name == "openat" && error == "EACCES" &&
                call.line.find(".orvane-save-") != std::string::npos) {
                EXPECT_EQ(outcome.code, 0);
                EXPECT_EQ(state.settings, kNewBytes);
            } else {
                // Exit code 1 is the probe's report of a failed save.
                EXPECT_EQ(outcome.code, 1) << "the failed save was not reported";
                EXPECT_EQ(state.settings, kOldBytes);
            }
            // The streamed message runs only when the check fails, so begin() is then taken on a
            // non-empty set.
            EXPECT_TRUE(state.others.empty()) << "left behind: " << *state.others.begin();
            ++tried;
        }
        // Calls after the rename, such as the folder's fsync, are covered by the next test.
        if (call.name == "rename") break;  // after this the new file is in place
    }
    EXPECT_GE(tried, 6);
}

TEST_F(SettingsDurability, AFolderThatCannotBeFlushedAfterTheRenameIsReported) {
    Reset(&kOldBytes);
    std::vector<Call> calls = CallsFromMarker(SaveProbe(), scratch.Path());
    // Without a rename both iterators end up at calls.end(), and the assertion below fails.
    auto rename = std::find_if(calls.begin(), calls.end(),
                               [](const Call& call) { return call.name == "rename"; });
    // The search starts at the rename, so it finds the first fsync that follows it.
    auto fsync =
        std::find_if(rename, calls.end(), [](const Call& call) { return call.name == "fsync"; });
    ASSERT_NE(fsync, calls.end()) << "no fsync of the folder after the rename";

    Outcome outcome = RunProcess(
        Traced("fsync:error=EIO:when=" + std::to_string(fsync->nth), SaveProbe()), scratch.Path());
    EXPECT_TRUE(outcome.exited);
    // Exit code 3 separates a save whose file took over but could not be flushed from the exit-1
    // failures.
    EXPECT_EQ(outcome.code, 3) << "not told apart from a save that changed nothing";
    // The new file stays in place even though the probe reports the error.
    EXPECT_EQ(Look(folder.Path()).settings, kNewBytes);
}

TEST_F(SettingsDurability, AFileThatCannotBeOpenedOrReadGivesTheDefaultsAndIsLeftAlone) {
    const std::string custom = SettingsFileBytes(u"port=8080;dir=[\\]/srv/www;");
    // Without when=, every matching call fails.
    for (const char* injection : {"openat:error=EACCES", "read:error=EIO", "read:error=EISDIR"}) {
        SCOPED_TRACE(injection);
        Reset(&custom);
        // -P limits tracing, and so the injected failure, to system calls on settings.dat, leaving
        // the probe's other opens and reads alone.
        std::vector<std::string> command = {"strace",
                                            "-o",
                                            "/dev/null",
                                            "-P",
                                            settingsPath.string(),
                                            "-e",
                                            std::string("inject=") + injection};
        std::vector<std::string> probe = LoadProbe();
        command.insert(command.end(), probe.begin(), probe.end());
        Outcome outcome = RunProcess(command, scratch.Path());
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.code, 0);
        // The output must show the first-run defaults, port 80 with the root alias, not the file's
        // 8080.
        EXPECT_NE(outcome.out.find("port=80\n\\ -> /srv/first-run\n"), std::string::npos)
            << outcome.out;
        // The unreadable file must not be replaced by the defaults.
        EXPECT_EQ(Look(folder.Path()).settings, custom);
    }
}

}  // namespace
}  // namespace orvane
