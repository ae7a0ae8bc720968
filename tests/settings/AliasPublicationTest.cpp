// Connection threads map requests through published alias tables while the UI thread edits
// its working table and publishes it. Run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "settings/CServerSettings.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

constexpr int kReaders = 3;
// Each reader goes on until it has seen this many different tables, so reading and
// publishing truly overlap however the threads are scheduled.
constexpr int kTablesSeenPerReader = 200;

std::u16string Number(int n) {
    return AnsiToWide(std::to_string(n));
}

int SizeForRound(int round) {
    return round % 13 + 1;
}

// Every entry of round r names "/r<r>"; a table that mixes two rounds was caught half-changed.
void EditForRound(CAliasTable& aliases, int round) {
    aliases.SetSize(0);
    for (int i = 0; i < SizeForRound(round); ++i) {
        aliases.Add(MakeAliasEntry(u"/a" + Number(i), u"/r" + Number(round)));
    }
}

// -1 for a table that no round wrote, such as the working table leaking out.
int RoundOf(const CAliasTable& table) {
    std::string directory = WideToUtf8(table[0].directory);
    if (directory.rfind("/r", 0) != 0 || directory.size() == 2) return -1;
    if (directory.find_first_not_of("0123456789", 2) != std::string::npos) return -1;
    return std::stoi(directory.substr(2));
}

TEST(AliasPublication, ReadersSeeWholeTablesInPublishingOrderWhileTheyChange) {
    test::TempDir dir;
    CServerSettings settings(Utf8ToWide((dir / "settings.dat").string()), test::kTestFirstRun);
    EditForRound(settings.aliases, 0);
    settings.PublishAliases();

    std::atomic<int> readersDone{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < kReaders; ++reader) {
        readers.emplace_back([&] {
            struct Done {
                std::atomic<int>& count;
                ~Done() { ++count; }  // also when an assertion ends the reader early
            } done{readersDone};
            std::shared_ptr<const CAliasTable> held = settings.AliasSnapshot();
            const CAliasTable heldCopy = *held;
            int lastRound = RoundOf(*held);
            for (int seen = 0; seen < kTablesSeenPerReader;) {
                std::shared_ptr<const CAliasTable> table = settings.AliasSnapshot();
                int round = RoundOf(*table);
                ASSERT_GE(round, lastRound) << "an older or unpublished table";
                ASSERT_EQ(table->GetSize(), SizeForRound(round));
                for (int i = 0; i < table->GetSize(); ++i) {
                    ASSERT_EQ((*table)[i],
                              MakeAliasEntry(u"/a" + Number(i), u"/r" + Number(round)));
                }
                seen += round != lastRound;
                lastRound = round;
            }
            // A snapshot held through all those edits never changed under its holder.
            ASSERT_EQ(held->GetSize(), heldCopy.GetSize());
            for (int i = 0; i < heldCopy.GetSize(); ++i) EXPECT_EQ((*held)[i], heldCopy[i]);
        });
    }

    int round = 0;
    while (readersDone.load() < kReaders) {
        EditForRound(settings.aliases, ++round);
        settings.PublishAliases();
        // The working table goes on changing after publication without touching readers.
        settings.aliases[0].SetDirectory(u"/unpublished");
    }
    for (std::thread& reader : readers) reader.join();

    EXPECT_EQ(RoundOf(*settings.AliasSnapshot()), round);
}

}  // namespace
}  // namespace orvane
