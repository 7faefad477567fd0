// The score queue file: scores kept in order across rewrites with any name, a private file replaced
// whole, ids from the random source, and a damaged, hostile or oversized file read without a hang
// or a crash and without losing the well-formed scores in it.
#include "game/net/score_queue.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{

// Drives the score queue through its public calls and checks both what they return and the exact
// bytes left on disk. Each test points the queue at a path in its own folder, then fills it
// through score_queue_add or by writing raw text to that path. The tests swap the file between two
// calls and expect the next call to see the new content, so the file itself is the state under
// test. TearDown clears the path with a null, so a later test does not work on this folder.
class ScoreQueue : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir = test_env_make_dir("queue");
        path = dir + "/" + SCORE_QUEUE_FILE;
        score_queue_set_file(path.c_str());
    }
    void TearDown() override { score_queue_set_file(nullptr); }

    void write_file(const std::string &text)
    {
        // The unlink makes the text land in a new regular file; opening the path as it stands
        // could write through a link or wait for a reader on a FIFO. It does not remove a folder,
        // so a test that made one has to call rmdir first.
        unlink(path.c_str());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read_file()
    {
        // A file that is missing or cannot be opened reads as an empty string, just as an empty
        // one does.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the folder other than the queue file itself.
    std::set<std::string> others()
    {
        std::set<std::string> names;
        DIR *d = opendir(dir.c_str());
        // A folder that cannot be opened leaves d null, which ends the loop at once and gives an
        // empty set.
        while (dirent *e = d ? readdir(d) : nullptr)
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") &&
                e->d_name != std::string(SCORE_QUEUE_FILE))
                names.insert(e->d_name);
        if (d)
            closedir(d);
        return names;
    }

    std::string dir, path;
};

// Zeroes the whole record first, so a field not set here stays empty; scores made this way are
// written with a "-" between score and name. A text too long for its field is cut and still ends
// in a zero byte.
QUEUED_SCORE make(const char *id, const char *mode, const char *name, uint64_t score)
{
    QUEUED_SCORE e = {};
    snprintf(e.id, sizeof(e.id), "%s", id);
    snprintf(e.mode, sizeof(e.mode), "%s", mode);
    snprintf(e.name, sizeof(e.name), "%s", name);
    e.score = score;
    return e;
}

// Valid ids of 32 lower-case digits. The first test adds them as A, B, C while their text order is
// C, A, B, so a queue sorted by id would fail its oldest-first check.
const char ID_A[] = "0123456789abcdef0123456789abcdef";
const char ID_B[] = "fedcba9876543210fedcba9876543210";
const char ID_C[] = "00000000000000000000000000000001";

TEST_F(ScoreQueue, KeepsScoresOldestFirstWithAnyNameInAPrivateFileReplacedWhole)
{
    QUEUED_SCORE none;
    EXPECT_FALSE(score_queue_after(nullptr, &none)) << "an empty queue has no oldest score";
    EXPECT_EQ(score_queue_length(), 0);
    // The second name holds characters that would break a line-based file if written raw, next to
    // the largest 64-bit score. The third has an empty name and a score of 0, both of which must
    // still count as present.
    const QUEUED_SCORE scores[] = {
        make(ID_A, "Story", "Moor Walker", 1234),
        make(ID_B, "Eternal", "100% tab\there\nnewline \x7f \xc3\xa9", UINT64_MAX),
        make(ID_C, "Story-Easy", "", 0),
    };
    // With an empty mask the kernel takes no permission bits away, so the 0600 checked below must
    // come from the mode the queue itself asks for.
    umask(0);
    for (const QUEUED_SCORE &s : scores)
        ASSERT_TRUE(score_queue_add(&s));
    umask(022);
    EXPECT_EQ(score_queue_length(), 3);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(others(), std::set<std::string>()) << "no temporary file is left behind";
    // One line per score, whatever the name holds.
    const std::string text = read_file();
    // The newline inside the second name, written raw, would make this four.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

    // A null id asks for the oldest score, so each pass has to remove its score before the next
    // one comes to the front.
    for (const QUEUED_SCORE &s : scores) {
        QUEUED_SCORE got;
        ASSERT_TRUE(score_queue_after(nullptr, &got));
        EXPECT_STREQ(got.id, s.id);
        EXPECT_STREQ(got.mode, s.mode);
        EXPECT_STREQ(got.name, s.name);
        EXPECT_EQ(got.score, s.score);
        ASSERT_TRUE(score_queue_remove(s.id));
    }
    EXPECT_EQ(score_queue_length(), 0);
    EXPECT_TRUE(score_queue_remove(ID_A)) << "removing what is not there is no failure";
}

TEST_F(ScoreQueue, IdsAre32HexDigitsFromTheRandomSource)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; i++) {
        char id[IVRANET_SCORE_ID_DIGITS + 1];
        ASSERT_TRUE(score_queue_make_id(id, sizeof(id)));
        ASSERT_EQ(strlen(id), 32u);
        EXPECT_EQ(strspn(id, "0123456789abcdef"), 32u) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    // Room for the 32 digits but not for the ending zero byte: the call must refuse, not hand out
    // a shortened id.
    char small[IVRANET_SCORE_ID_DIGITS];
    EXPECT_FALSE(score_queue_make_id(small, sizeof(small)));
}

TEST_F(ScoreQueue, DamagedLinesAreSkippedAndTheWellFormedKept)
{
    // Four fields, id, mode, score and name: the form without a game token, which is still read.
    const std::string good = std::string(ID_A) + " Story 99 Ada\n";
    // The short id has 31 digits, and 18446744073709551616 is one more than the largest 64-bit
    // number, so a parser that wraps would read 0. The binary case passes its length, 14, because
    // its first byte is zero and would otherwise end the string. A last line without a newline
    // cannot be told from one cut short.
    const struct {
        const char *what;
        std::string line;
    } cases[] = {
        {"short id", "0123456789abcdef0123456789abcde Story 1 Ada\n"},
        {"upper-case id", "0123456789ABCDEF0123456789abcdef Story 1 Ada\n"},
        {"score past 64 bits", std::string(ID_B) + " Story 18446744073709551616 Ada\n"},
        {"score not a number", std::string(ID_B) + " Story 12x Ada\n"},
        {"bad escape", std::string(ID_B) + " Story 1 A%zz\n"},
        {"escaped zero byte", std::string(ID_B) + " Story 1 A%00b\n"},
        {"cut escape", std::string(ID_B) + " Story 1 A%4\n"},
        {"raw tab in the name", std::string(ID_B) + " Story 1 A\tb\n"},
        {"missing field", std::string(ID_B) + " Story 1\n"},
        {"mode too long", std::string(ID_B) + " " + std::string(64, 'M') + " 1 Ada\n"},
        {"name too long", std::string(ID_B) + " Story 1 " + std::string(256, 'n') + "\n"},
        {"binary", std::string("\0\xff\xfe garbage \r\n", 14)},
        {"last line unended", std::string(ID_B) + " Story 1 Ada"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(good + c.line);
        EXPECT_EQ(score_queue_length(), 1);
        QUEUED_SCORE got;
        ASSERT_TRUE(score_queue_after(nullptr, &got));
        EXPECT_STREQ(got.id, ID_A);
        EXPECT_EQ(got.score, 99u);
        // A rewrite keeps the good score (in the file's present form, with no game token) and drops
        // the damage.
        QUEUED_SCORE next = make(ID_C, "Eternal", "Bran", 5);
        ASSERT_TRUE(score_queue_add(&next));
        // The old line gains the "-" field, and the new score starts on a line of its own even
        // where the damage had no newline.
        EXPECT_EQ(read_file(), std::string(ID_A) + " Story 99 - Ada\n" + ID_C + " Eternal 5 - Bran\n");
    }
}

TEST_F(ScoreQueue, AFileThatIsNoRegularFileOrTooLargeIsReadBoundedWithoutAHang)
{
    const auto started = std::chrono::steady_clock::now();
    // A plain open of a FIFO for reading waits for a writer, and none comes here.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(score_queue_length(), 0) << "a FIFO";
    QUEUED_SCORE s = make(ID_A, "Story", "Ada", 7);
    ASSERT_TRUE(score_queue_add(&s)) << "a new file takes the FIFO's place";
    EXPECT_EQ(score_queue_length(), 1);

    unlink(path.c_str());
    // The device never ends and never yields a newline, so a read up to either would not return.
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    EXPECT_EQ(score_queue_length(), 0) << "a link to a device";
    unlink(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(score_queue_length(), 0) << "a folder";
    // A regular file cannot take the place of a folder, so the add has to report failure.
    EXPECT_FALSE(score_queue_add(&s));
    rmdir(path.c_str());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    // 50 MB of well-formed lines: only the first megabyte is read, and no more scores than are kept.
    std::string line = std::string(ID_A) + " Story 1 " + std::string(200, 'n') + "\n";
    std::string text;
    while (text.size() < (size_t{50} << 20))
        text += line;
    write_file(text);
    // A line is 32 + 9 + 200 + 1 = 242 bytes. A megabyte of 1,048,576 bytes holds 4,332 of them,
    // more than the 1,024 scores read at a time, so the count is the limit that decides here.
    EXPECT_EQ(score_queue_length(), static_cast<int>(std::min<size_t>(
                                        SCORE_QUEUE_MAX_FILE_BYTES / line.size(), SCORE_QUEUE_MAX_SCORES)));
}

TEST_F(ScoreQueue, AFullQueueRefusesANewScoreAndKeepsTheOldOnes)
{
    std::string text;
    for (int i = 0; i < SCORE_QUEUE_MAX_SCORES; i++) {
        char id[IVRANET_SCORE_ID_DIGITS + 1];
        snprintf(id, sizeof(id), "%032x", i);
        text += std::string(id) + " Story " + std::to_string(i) + " Ada\n";
    }
    write_file(text);
    ASSERT_EQ(score_queue_length(), SCORE_QUEUE_MAX_SCORES);
    QUEUED_SCORE s = make(ID_A, "Story", "Ada", 7);
    EXPECT_FALSE(score_queue_add(&s));
    // These lines lack the "-" field that a rewrite adds, so equal bytes also show that the
    // refused add did not rewrite the file.
    EXPECT_EQ(read_file(), text);
}

TEST_F(ScoreQueue, ARewriteKeepsEveryLineBeyondTheLimitsByteForByte)
{
    // 1,500 scores: 476 beyond the count read at a time.
    std::vector<std::string> lines;
    // The lines are already in the form a rewrite produces, so the file can be compared byte for
    // byte after each change.
    for (int i = 0; i < 1500; i++) {
        char id[IVRANET_SCORE_ID_DIGITS + 1];
        snprintf(id, sizeof(id), "%032x", i);
        lines.push_back(std::string(id) + " Story " + std::to_string(i) + " - Ada\n");
    }
    auto join = [&](size_t from) {
        std::string text;
        for (size_t i = from; i < lines.size(); i++)
            text += lines[i];
        return text;
    };
    write_file(join(0));
    QUEUED_SCORE s = make(ID_A, "Story", "Ada", 7);
    EXPECT_FALSE(score_queue_add(&s)) << "a new score past the limit is refused";
    EXPECT_EQ(read_file(), join(0));
    // During the first 476 removals the file still holds more scores than are read at a time, so
    // each rewrite must carry over lines it did not parse. After 600 removals 900 are left, under
    // the limit of 1,024, and an add works again.
    for (size_t i = 0; i < 600; i++) {
        QUEUED_SCORE got;
        ASSERT_TRUE(score_queue_after(nullptr, &got));
        ASSERT_EQ(lines[i].substr(0, IVRANET_SCORE_ID_DIGITS), got.id);
        ASSERT_TRUE(score_queue_remove(got.id));
    }
    EXPECT_EQ(read_file(), join(600)) << "every score not sent, in order";
    EXPECT_EQ(score_queue_length(), 900);
    ASSERT_TRUE(score_queue_add(&s)) << "room again";
    EXPECT_EQ(read_file(), join(600) + ID_A + " Story 7 - Ada\n");

    // A damaged line takes most of the bytes read at a time: the scores after those bytes, the one
    // they cut first, survive a rewrite.
    const std::string damage = std::string(900 << 10, 'x') + "\n";
    const std::string line = std::string(ID_B) + " Story 1 - " + std::string(200, 'n') + "\n";
    std::string big = damage;
    while (big.size() < (size_t{4} << 20))
        big += line;
    write_file(big);
    // Whole lines that fit behind the damage. With a limit of 1,048,576 bytes, 126,975 remain
    // after the 921,601 of damage; at 244 bytes a line that is 520 lines, and the next is cut
    // after 95 bytes.
    const size_t read_lines = (SCORE_QUEUE_MAX_FILE_BYTES - damage.size()) / line.size();
    EXPECT_EQ(score_queue_length(), static_cast<int>(read_lines));
    ASSERT_TRUE(score_queue_remove(ID_B)) << "drops each copy read, keeps the rest";
    // The damage and the copies read are gone; the text resumes at the start of the cut line, not
    // in its middle.
    EXPECT_EQ(read_file(), big.substr(damage.size() + read_lines * line.size()));
    EXPECT_TRUE(others().empty());

    // A line longer than all the bytes read is no score, and cannot stop the queue for good.
    write_file(std::string(2 * SCORE_QUEUE_MAX_FILE_BYTES, 'x') + "\n" + line);
    // The bytes read hold no newline at all, so there is no line end to resume from. The add
    // succeeds by giving up the old content, including the good line behind the long one.
    ASSERT_TRUE(score_queue_add(&s));
    EXPECT_EQ(read_file(), std::string(ID_A) + " Story 7 - Ada\n");
}

} // namespace
