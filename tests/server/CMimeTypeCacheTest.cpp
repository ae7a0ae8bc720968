/*
 * Checks CMimeTypeCache, which answers a content type for an extension by asking a
 * ContentTypeTable built from a mime.types-style file and keeping the answers it finds. The
 * fixture writes that file into a temporary directory. The table's LookupCount shows how often the
 * cache went through to it. Found answers are kept under a case-folded key, while misses and
 * over-long answers are asked again each time; concurrent asks of one new extension reach the
 * table once.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "server/CMimeTypeCache.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

using test::TempDir;

// 259 characters still fit the lookup; 260 do not.
const std::string kLongestType = "application/" + std::string(259 - 12, 'x');
// One character too many for the lookup, so its answer counts as none and falls back to
// text/plain.
const std::string kTooLongType = kLongestType + "y";

// Members initialize in declaration order: the directory first, then the table that reads the
// file, then the cache that refers to the table.
class CMimeTypeCacheTest : public testing::Test {
  protected:
    TempDir dir;
    // Each line names a type followed by its extensions. Write returns the written file's path.
    ContentTypeTable table{dir.Write("mime.types",
                                     "text/html html htm\n"
                                     "text/css css\n"
                                     "image/png png\n" +
                                         kLongestType + " longest\n" + kTooLongType + " toolong\n")
                               .string()};
    CMimeTypeCache cache{table};
};

TEST_F(CMimeTypeCacheTest, TableIsAskedOnlyUntilAnAnswerIsFound) {
    const std::u16string longest(kLongestType.begin(), kLongestType.end());
    struct Step {
        const char* name;
        std::u16string extension;
        std::u16string expected;
        // Cumulative over the steps, so the count rises by one exactly when that step reached the
        // table.
        int tableLookupsSoFar;
    };
    // Steps depend on the ones before them. A miss, such as .xyz or a path without a dot, reaches
    // the table every time. A found answer is stored case-folded, so the entry .PNG fills is then
    // hit by .png.
    const Step steps[] = {
        {"first .htm reaches the table", u".htm", u"text/html", 1},
        {"second .htm is cached", u".htm", u"text/html", 1},
        {"upper case hits the same entry", u".HTM", u"text/html", 1},
        {"mixed case too", u".hTm", u"text/html", 1},
        {".html is a key of its own", u".html", u"text/html", 2},
        {"unknown extension", u".xyz", u"text/plain", 3},
        {"unknown again: not cached", u".xyz", u"text/plain", 4},
        {"whole path without a dot", u"\\www\\README", u"text/plain", 5},
        {"and again", u"\\www\\README", u"text/plain", 6},
        {"answer of 259 characters", u".longest", longest, 7},
        {"which is cached", u".LONGEST", longest, 7},
        {"answer of 260 characters counts as none", u".toolong", u"text/plain", 8},
        {"so it is not cached", u".toolong", u"text/plain", 9},
        {"first key, looked up in upper case", u".PNG", u"image/png", 10},
        {"found again in lower case", u".png", u"image/png", 10},
        {"older entries still hit", u".Htm", u"text/html", 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(cache.GetContentType(step.extension), step.expected);
        EXPECT_EQ(table.LookupCount(), step.tableLookupsSoFar);
    }
}

// Two caches over one table keep separate entries, so the same extension costs one lookup in each.
TEST_F(CMimeTypeCacheTest, CachesAreIndependent) {
    EXPECT_EQ(cache.GetContentType(u".css"), u"text/css");
    CMimeTypeCache other(table);
    EXPECT_EQ(other.GetContentType(u".css"), u"text/css");
    EXPECT_EQ(table.LookupCount(), 2);
}

TEST_F(CMimeTypeCacheTest, ThreadsAskingTheSameNewExtensionCauseOneTableLookup) {
    const int threadCount = 8;
    const char16_t* asked[] = {u".css", u".CSS", u".Css", u".cSS"};
    // The latch releases all eight threads together so their first asks overlap. The four
    // spellings fold to one key.
    std::latch start(threadCount);
    std::vector<std::u16string> answers(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[i] = cache.GetContentType(asked[i % 4]);
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int i = 0; i < threadCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i], u"text/css");
    }
    // One lookup in all: every thread but one got text/css without reaching the table.
    EXPECT_EQ(table.LookupCount(), 1);
}

TEST_F(CMimeTypeCacheTest, ThreadsMixingKnownAndUnknownExtensions) {
    const int threadCount = 6;
    const int rounds = 50;
    std::latch start(threadCount);
    std::vector<int> wrongAnswers(threadCount, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                if (cache.GetContentType(u".png") != u"image/png") ++wrongAnswers[i];
                if (cache.GetContentType(u".HTML") != u"text/html") ++wrongAnswers[i];
                if (cache.GetContentType(u".nothing") != u"text/plain") ++wrongAnswers[i];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    // Each thread counts into its own slot, so the counters need no lock.
    for (int i = 0; i < threadCount; ++i) EXPECT_EQ(wrongAnswers[i], 0) << "thread " << i;
    // One lookup for each found extension, one for every ask of the unknown one.
    EXPECT_EQ(table.LookupCount(), 2 + threadCount * rounds);
}

}  // namespace
}  // namespace orvane
