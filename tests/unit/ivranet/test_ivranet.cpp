// The web-service client's pieces without a network: the response parser, lines, fields, errors,
// the growing buffer and argument lists.
#include "ivranet/ivranet.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// One expected lookup. The entry index counts from zero and may point past the last entry, as {1,
// "name", nullptr} does for a table with one entry, where the lookup must give null.
struct Field {
    int entry;
    const char *name;
    const char *value; // null: the lookup must find nothing
};

// One response body with what the parser must make of it. When parses is false the test returns
// after checking for null, so header, entries, fields and lookups are not looked at. The label
// becomes the end of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct ParseCase {
    const char *label;
    std::string body;
    bool parses;
    const char *header;
    int entries;
    // Every entry gets as many slots as the longest one needs: in "entries_share_slots" the
    // entries have 2 and 3 lines, and both must report 3. A line without a colon still takes a
    // slot.
    int fields; // slots per entry
    std::vector<Field> lookups;
};

// A table body is a header line, an empty line, then field lines, with an empty line closing each
// entry. The first character of a field line is dropped whatever it is, so ":a: 1" gives the field
// "a", and the first colon after that ends the name, so "12:30:45" stays whole. A second empty
// line in a row closes an entry without fields. Bodies that begin with "ack" or "Error" are kept
// whole as the header, with no entries.
const ParseCase parse_cases[] = {
    {"ack", "ack", true, "ack", 0, 0, {}},
    {"ack_with_more", "ack\r\n\r\n name: x\r\n\r\n", true, "ack\r\n\r\n name: x\r\n\r\n", 0, 0, {}},
    {"half_ack", "ac", false, nullptr, 0, 0, {}},
    {"error", "Error: no such game", true, "Error: no such game", 0, 0, {}},
    {"error_bang", "Error!", true, "Error!", 0, 0, {}},
    {"short_error", "Erro", false, nullptr, 0, 0, {}},
    {"one_entry",
     "hdr\r\n\r\n name: A\r\n score: 5\r\n\r\n",
     true,
     "hdr",
     1,
     2,
     {{0, "name", "A"}, {0, "score", "5"}, {0, "extra", nullptr}, {1, "name", nullptr}}},
    {"entries_share_slots",
     "hdr\r\n\r\n a: 1\r\n b: 2\r\n\r\n a: 3\r\n b: 4\r\n c: 5\r\n\r\n",
     true,
     "hdr",
     2,
     3,
     {{0, "a", "1"}, {0, "b", "2"}, {0, "c", nullptr}, {1, "c", "5"}}},
    {"no_empty_line", "hdr\r\n name: A\r\n score: 5\r\n", false, nullptr, 0, 0, {}},
    {"html_page", "<html><body>404 Not Found</body></html>", false, nullptr, 0, 0, {}},
    {"empty_body", "", false, nullptr, 0, 0, {}},
    {"value_with_colons",
     "hdr\r\n\r\n time: 12:30:45\r\n url: http://x\r\n\r\n",
     true,
     "hdr",
     1,
     2,
     {{0, "time", "12:30:45"}, {0, "url", "http://x"}}},
    {"empty_value_and_no_separator",
     "hdr\r\n\r\n a: \r\n b:\r\n\r\n",
     true,
     "hdr",
     1,
     2,
     {{0, "a", ""}, {0, "b", ""}}},
    {"first_field_wins", "hdr\r\n\r\n a: 1\r\n a: 2\r\n\r\n", true, "hdr", 1, 2, {{0, "a", "1"}}},
    {"line_without_colon_skipped", "hdr\r\n\r\n junk\r\n a: 1\r\n\r\n", true, "hdr", 1, 2, {{0, "a", "1"}}},
    {"leading_character_is_not_the_colon", "hdr\r\n\r\n:a: 1\r\n\r\n", true, "hdr", 1, 1, {{0, "a", "1"}}},
    {"unclosed_last_entry_dropped",
     "hdr\r\n\r\n a: 1\r\n\r\n a: 2\r\n",
     true,
     "hdr",
     1,
     1,
     {{0, "a", "1"}, {1, "a", nullptr}}},
    {"lines_before_header_gap_dropped",
     "hdr\r\n x: 9\r\n\r\n a: 1\r\n\r\n",
     true,
     "hdr",
     1,
     1,
     {{0, "x", nullptr}, {0, "a", "1"}}},
    {"missing_lf_stops_reading",
     "hdr\r\n\r\n a: 1\r\n b: 2\r c: 3\r\n\r\n",
     true,
     "hdr",
     1,
     2,
     {{0, "a", "1"}, {0, "b", nullptr}, {0, "c", nullptr}}},
    {"truncated_header_line", "hdr\r", false, nullptr, 0, 0, {}},
    {"empty_header_line", "\r\n\r\n a: 1\r\n\r\n", true, "", 1, 1, {{0, "a", "1"}}},
    {"run_of_empty_lines",
     "hdr\r\n\r\n\r\n a: 1\r\n\r\n",
     true,
     "hdr",
     2,
     1,
     {{0, "a", nullptr}, {1, "a", "1"}}},
    {"bare_lf_inside_value", "hdr\r\n\r\n a: x\ny\r\n\r\n", true, "hdr", 1, 1, {{0, "a", "x\ny"}}},
};

class Parse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(Parse, BodyGivesExpectedData)
{
    const ParseCase &c = GetParam();
    IVRANET_DATA *data = ivranet_get_data_from_string(c.body.c_str());
    if (!c.parses) {
        EXPECT_EQ(data, nullptr);
        return;
    }
    // These checks are fatal because the code below dereferences data and indexes its entries;
    // going on after a null or a wrong count would crash the run instead of reporting a failure.
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->header, c.header);
    ASSERT_EQ(data->entries, c.entries);
    for (int i = 0; i < data->entries; i++)
        EXPECT_EQ(data->entry[i]->fields, c.fields) << "entry " << i;
    for (const Field &f : c.lookups) {
        const char *value = ivranet_get_data_entry_field(data, f.entry, f.name);
        if (f.value)
            EXPECT_STREQ(value, f.value) << f.entry << "." << f.name;
        else
            EXPECT_EQ(value, nullptr) << f.entry << "." << f.name;
    }
    ivranet_destroy_data(data);
}

// The last argument names each test after its label, so a failure reads "one_entry" rather than a
// bare index.
INSTANTIATE_TEST_SUITE_P(Bodies, Parse, testing::ValuesIn(parse_cases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return info.param.label; });

TEST(IvranetParse, NullTextAndNullDataAreSafe)
{
    EXPECT_EQ(ivranet_get_data_from_string(nullptr), nullptr);
    // There is no result to compare here: the check is that the call returns at all.
    ivranet_destroy_data(nullptr);
    EXPECT_EQ(ivranet_get_data_entry_field(nullptr, 0, "a"), nullptr);
    EXPECT_EQ(ivranet_get_error(nullptr), nullptr);
}

// The message starts at index 7, the length of "Error: ", whatever the two characters after
// "Error" are: "Error--limit" gives "limit". A header of seven characters or fewer has nothing
// left and gives null rather than an empty string.
TEST(IvranetParse, ErrorTextFromTheEighthCharacter)
{
    struct {
        const char *body;
        const char *error;
    } cases[] = {
        {"Error: no such game", "no such game"},
        {"Error!", nullptr},
        {"Error: ", nullptr},
        {"Error: x", "x"},
        {"Error--limit", "limit"},
        {"ack", nullptr},
    };
    for (const auto &c : cases) {
        IVRANET_DATA *data = ivranet_get_data_from_string(c.body);
        ASSERT_NE(data, nullptr) << c.body;
        if (c.error)
            EXPECT_STREQ(ivranet_get_error(data), c.error) << c.body;
        else
            EXPECT_EQ(ivranet_get_error(data), nullptr) << c.body;
        ivranet_destroy_data(data);
    }
    // Index 5 is the "s" and index 6 the CR, so the text from index 7 is the LF followed by the
    // second CR LF.
    IVRANET_DATA *table = ivranet_get_data_from_string("Errors\r\n\r\n");
    ASSERT_NE(table, nullptr); // begins with "Error", so it is a message
    EXPECT_STREQ(ivranet_get_error(table), "\n\r\n");
    ivranet_destroy_data(table);
}

TEST(IvranetParse, TablesNeedingHugeSlotCountsAreRefused)
{
    // 1,023 entries of 1,025 slots (just under 2^20 slots) from 9 KB of text are read; one more
    // empty line makes one entry more, and the table is refused.
    std::string body = "hdr\r\n\r\n";
    for (int i = 0; i < 1025; i++)
        body += " a: 1\r\n";
    // This empty line closes the first entry, which holds all 1,025 fields. The loop below then
    // adds 1,022 empty entries, which need just as many slots each: 1,023 * 1,025 = 1,048,575, one
    // below 2^20.
    body += "\r\n";
    std::string many = body;
    for (int i = 1; i < 1023; i++)
        many += "\r\n";
    IVRANET_DATA *fits = ivranet_get_data_from_string(many.c_str());
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->entries, 1023);
    EXPECT_EQ(fits->entry[0]->fields, 1025);
    EXPECT_STREQ(ivranet_get_data_entry_field(fits, 0, "a"), "1");
    ivranet_destroy_data(fits);
    // Now 1,024 * 1,025 = 1,049,600 slots would be needed, which is over 2^20 = 1,048,576.
    many += "\r\n";
    EXPECT_EQ(ivranet_get_data_from_string(many.c_str()), nullptr);
}

TEST(IvranetParse, OutOfRangeEntryIndexFindsNothing)
{
    IVRANET_DATA *data = ivranet_get_data_from_string("hdr\r\n\r\n a: 1\r\n\r\n");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ivranet_get_data_entry_field(data, -1, "a"), nullptr);
    EXPECT_EQ(ivranet_get_data_entry_field(data, 1, "a"), nullptr);
    EXPECT_EQ(ivranet_get_data_entry_field(data, 0, nullptr), nullptr);
    ivranet_destroy_data(data);
}

TEST(IvranetLine, ReadsCrLfLinesAndLeavesPositionOnFailure)
{
    const char text[] = "one\r\n\r\ntwo\rthree";
    size_t length = strlen(text);
    size_t pos = 0;
    // The caller owns the returned line and must free it. The position moves past the line and its
    // CR LF: "one" takes 3 + 2 bytes, so it becomes 5, and the empty line after it moves it to 7.
    char *line = ivranet_get_line(text, length, &pos);
    EXPECT_STREQ(line, "one");
    EXPECT_EQ(pos, 5u);
    free(line);
    line = ivranet_get_line(text, length, &pos);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(pos, 7u);
    free(line);
    EXPECT_EQ(ivranet_get_line(text, length, &pos), nullptr); // CR without LF
    EXPECT_EQ(pos, 7u);
    // A CR as the very last byte of the length must not read past it.
    size_t end = 0;
    // The LF is there in memory but lies outside the stated length of 3, so the line counts as
    // unfinished.
    EXPECT_EQ(ivranet_get_line("ab\r\n", 3, &end), nullptr);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(ivranet_get_line("ab", 2, &end), nullptr);
}

TEST(IvranetBuffer, GrowsInStepsAndStaysTerminated)
{
    // The write function expects a buffer that already has its first step allocated; size counts
    // the bytes without the terminator.
    IVRANET_BUFFER buffer = {static_cast<char *>(calloc(1, IVRANET_BUFFER_STEP)), 0, IVRANET_BUFFER_STEP};
    std::string expected;
    // 4095 bytes fill the first step with room for the terminator; more bytes need a second step.
    std::string chunk(4095, 'a');
    EXPECT_EQ(ivranet_internal_write_function(chunk.data(), 1, chunk.size(), &buffer), chunk.size());
    expected += chunk;
    EXPECT_EQ(buffer.capacity, 4096u);
    std::string more(3, 'b');
    // The byte count is the product of the two middle arguments, here 3 * 1 and further down 100 *
    // 100. With the terminator 4,099 bytes are needed, so the capacity goes from 4,096 to 8,192.
    EXPECT_EQ(ivranet_internal_write_function(more.data(), 3, 1, &buffer), 3u);
    expected += more;
    EXPECT_EQ(buffer.capacity, 8192u);
    std::string big(10000, 'c');
    EXPECT_EQ(ivranet_internal_write_function(big.data(), 100, 100, &buffer), big.size());
    expected += big;
    EXPECT_EQ(buffer.size, expected.size());
    EXPECT_EQ(buffer.capacity % IVRANET_BUFFER_STEP, 0u);
    EXPECT_GT(buffer.capacity, buffer.size);
    // Building the string from the bare pointer reads up to the first zero byte, so the comparison
    // fails if the terminator is missing or misplaced.
    EXPECT_EQ(std::string(buffer.data), expected);
    // A size that overflows is refused, which aborts the transfer.
    EXPECT_EQ(ivranet_internal_write_function(big.data(), SIZE_MAX / 2, 4, &buffer), 0u);
    free(buffer.data);
}

// Names and values are stored already escaped. Letters and "-._~" pass unchanged, and the other
// bytes tried here become a percent sign and two upper-case hex digits. Escaping works byte by
// byte, so the two UTF-8 bytes C3 A9 give "%C3%A9".
TEST(IvranetArguments, EscapesNamesAndValues)
{
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    ASSERT_NE(args, nullptr);
    ASSERT_TRUE(ivranet_add_argument(args, "name", "A B&C"));
    ASSERT_TRUE(ivranet_add_argument(args, "a=b", "-._~%\xc3\xa9"));
    ASSERT_EQ(args->count, 2);
    EXPECT_STREQ(args->key[0], "name");
    EXPECT_STREQ(args->val[0], "A%20B%26C");
    EXPECT_STREQ(args->key[1], "a%3Db");
    EXPECT_STREQ(args->val[1], "-._~%25%C3%A9");
    // A refused argument must leave the list as it was, hence the second look at the count.
    EXPECT_FALSE(ivranet_add_argument(args, nullptr, "x"));
    EXPECT_EQ(args->count, 2);
    ivranet_destroy_arguments(args);
    ivranet_destroy_arguments(nullptr);
}

TEST(IvranetArguments, The257thIsRefusedAndTheFirst256Stay)
{
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    ASSERT_NE(args, nullptr);
    for (int i = 0; i < IVRANET_MAX_ARGUMENTS; i++)
        ASSERT_TRUE(ivranet_add_argument(args, ("k" + std::to_string(i)).c_str(), std::to_string(i).c_str()));
    // The list is full at this point. The refusal must not disturb the first and last slots, 0 and
    // 255, which are compared below.
    EXPECT_FALSE(ivranet_add_argument(args, "extra", "1"));
    ASSERT_EQ(args->count, IVRANET_MAX_ARGUMENTS);
    EXPECT_STREQ(args->key[0], "k0");
    EXPECT_STREQ(args->key[255], "k255");
    EXPECT_STREQ(args->val[255], "255");
    ivranet_destroy_arguments(args);
}

} // namespace

TEST(IvranetRequest, OnlyWebAddressesAreFetched)
{
    const std::string secret = test_env_home() + "/secret.txt";
    FILE *fp = fopen(secret.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    // The file holds a body the parser would accept, so a null result below cannot come from
    // unreadable content; it has to come from the address not being fetched.
    fputs("ack\r\n", fp);
    fclose(fp);
    EXPECT_EQ(ivranet_get_raw_data(("file://" + secret).c_str(), nullptr), nullptr);
    EXPECT_EQ(ivranet_get_data(("file://" + secret).c_str(), nullptr), nullptr);
}
