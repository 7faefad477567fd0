// Query-string decoding and strict validation of the service's request arguments.
#include "server/request.h"

#include "ovx/chars.h"

#include <cstring>

namespace
{

// Turns a raw query string into the typed request of one endpoint. Each reader splits and decodes
// the query into a local list, wraps that in Arguments, refuses unknown or repeated names, and
// then reads its fields one after another. The first check that fails sets the error text and ends
// the reading, so after a false return the output may be partly filled and must not be used.
// Nothing is kept between calls.
bool percent_decode(std::string_view text, std::string *out)
{
    out->clear();
    out->reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text, so "%4" at the end is refused. "%41" gives 4 *
            // 16 + 1 = 65, the letter A. Any byte can result, even zero, which is why text values
            // are validated after decoding.
            if (i + 2 >= text.size())
                return false;
            int high = ovx_hex_value(text[i + 1]);
            int low = ovx_hex_value(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            out->push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+') {
            out->push_back(' ');
        } else {
            out->push_back(c);
        }
    }
    return true;
}

// The named arguments a request may carry, each at most once, looked up by name.
class Arguments
{
  public:
    Arguments(const std::vector<QUERY_ARGUMENT> &args) : args_(args) {}

    // Null means the argument is absent, which differs from a pointer to an empty string for
    // "name=". The pointer leads into the list and is good only as long as the list is.
    const std::string *find(const char *name) const
    {
        for (const QUERY_ARGUMENT &arg : args_) {
            if (arg.name == name)
                return &arg.value;
        }
        return nullptr;
    }

    // Refuses names outside allowed and names given twice.
    bool only(const std::vector<const char *> &allowed, std::string *error) const
    {
        for (size_t i = 0; i < args_.size(); i++) {
            bool known = false;
            for (const char *name : allowed)
                known = known || args_[i].name == name;
            if (!known) {
                *error = "unknown argument";
                return false;
            }
            // The name is one of the allowed ones by now, so the error can repeat it without
            // echoing arbitrary input. With at most 16 arguments, this compares 120 pairs at most.
            for (size_t j = 0; j < i; j++) {
                if (args_[j].name == args_[i].name) {
                    *error = "argument " + args_[i].name + " given twice";
                    return false;
                }
            }
        }
        return true;
    }

    // The argument must be present; callers for which it is optional ask find first. min and max
    // count bytes, not characters, and *out is written only on success.
    bool text(const char *name, size_t min, size_t max, std::string *out, std::string *error) const
    {
        const std::string *value = find(name);
        if (!value) {
            *error = std::string("missing argument ") + name;
            return false;
        }
        if (value->size() < min || value->size() > max || !request_valid_text(*value)) {
            *error = std::string("bad argument ") + name;
            return false;
        }
        *out = *value;
        return true;
    }

  private:
    // A reference, not a copy: the list must outlive this object.
    const std::vector<QUERY_ARGUMENT> &args_;
};

// Stops at the first argument that fails, so the error names the earliest bad one in this order.
bool read_board(const Arguments &args, BOARD_KEY *board, std::string *error)
{
    return args.text("game", 1, REQUEST_KEY_MAX, &board->game, error) &&
           args.text("version", 1, REQUEST_KEY_MAX, &board->version, error) &&
           args.text("mode", 1, REQUEST_KEY_MAX, &board->mode, error) &&
           args.text("option", 1, REQUEST_KEY_MAX, &board->option, error);
}

// As read_board, with version and option from fallback when the request leaves them out.
bool read_api_board(const Arguments &args, const BOARD_KEY &fallback, BOARD_KEY *board, std::string *error)
{
    // Set first and overwritten only when the request names the argument. An empty "version=" does
    // not fall back: it is present, and shorter than the minimum of 1, so it is refused.
    board->version = fallback.version;
    board->option = fallback.option;
    return args.text("game", 1, REQUEST_KEY_MAX, &board->game, error) &&
           (!args.find("version") || args.text("version", 1, REQUEST_KEY_MAX, &board->version, error)) &&
           args.text("mode", 1, REQUEST_KEY_MAX, &board->mode, error) &&
           (!args.find("option") || args.text("option", 1, REQUEST_KEY_MAX, &board->option, error));
}

bool read_ascend(const Arguments &args, bool *ascend, std::string *error)
{
    *ascend = false;
    if (const std::string *value = args.find("ascend")) {
        // Only these exact spellings pass; "True" or "1" is refused rather than read as false.
        if (*value != "true" && *value != "false") {
            *error = "bad argument ascend";
            return false;
        }
        *ascend = *value == "true";
    }
    return true;
}

bool read_limit(const std::string &text, int *limit, std::string *error)
{
    uint64_t value;
    // The range is checked on the 64-bit value before the cast, so 4294967297 is refused instead
    // of being narrowed to 1.
    if (!request_parse_digits(text, &value) || value < 1 ||
        value > static_cast<uint64_t>(REQUEST_LIMIT_MAX)) {
        *error = "bad argument limit";
        return false;
    }
    *limit = static_cast<int>(value);
    return true;
}

// Upper and lower case spell the same id, so it is kept in one of them.
bool read_hex(const std::string &text, size_t digits, std::string *out)
{
    if (text.size() != digits)
        return false;
    out->clear();
    for (char c : text) {
        int value = ovx_hex_value(c);
        if (value < 0)
            return false;
        // The digit's value picks its lower-case form, so "AB" and "ab" both become "ab" and
        // compare equal later as plain strings.
        out->push_back("0123456789abcdef"[value]);
    }
    return true;
}

bool read_id(const std::string &text, std::string *out)
{
    return read_hex(text, REQUEST_ID_DIGITS, out);
}

// An optional argument of exactly `digits` hexadecimal digits; empty when absent.
bool read_optional_hex(const Arguments &args, const char *name, size_t digits, std::string *out,
                       std::string *error)
{
    out->clear();
    const std::string *text = args.find(name);
    // A present but empty argument has the wrong length and is refused, so after success an empty
    // *out means that the argument was absent.
    if (text && !read_hex(*text, digits, out)) {
        *error = std::string("bad argument ") + name;
        return false;
    }
    return true;
}

bool read_include(const Arguments &args, bool *all, std::string *error)
{
    const std::string *include = args.find("include");
    *all = include && *include == "all";
    // The only value taken is "all"; leaving the argument out is the way to ask for the default.
    if (include && !*all) {
        *error = "bad argument include";
        return false;
    }
    return true;
}

} // namespace

bool request_parse_query(std::string_view query, std::vector<QUERY_ARGUMENT> *out, std::string *error)
{
    out->clear();
    // No arguments at all is valid. Without this the loop would meet one empty piece and call the
    // query malformed.
    if (query.empty())
        return true;
    size_t start = 0;
    // The <= lets a trailing "&" be seen: for "a=1&" start becomes 4, the size, and the empty
    // piece there is refused. For "a=1" start becomes 4, past the size of 3, and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        if (out->size() == REQUEST_MAX_ARGUMENTS) {
            *error = "too many arguments";
            return false;
        }
        // Splitting comes before decoding, so "%26" and "%3D" inside a value stay data. Only the
        // first "=" separates: "a=b=c" has the value "b=c".
        std::string_view piece = query.substr(start, end - start);
        size_t equals = piece.find('=');
        if (piece.empty() || equals == 0 || equals == std::string_view::npos) {
            *error = "malformed query";
            return false;
        }
        QUERY_ARGUMENT arg;
        if (!percent_decode(piece.substr(0, equals), &arg.name) ||
            !percent_decode(piece.substr(equals + 1), &arg.value)) {
            *error = "malformed percent-encoding";
            return false;
        }
        out->push_back(std::move(arg));
        start = end + 1;
    }
    return true;
}

bool request_valid_text(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        // A size of 0 marks bytes that are not well-formed UTF-8. Otherwise i moves on by the
        // whole character, so the checks below look at lead bytes only, and text[i + 1] exists
        // whenever n is 2.
        size_t n = ovx_utf8_char_size(text.data() + i, text.size() - i);
        if (n == 0)
            return false;
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The C0 controls and DEL, and the C1 controls U+0080 to U+009F.
        if ((n == 1 && (c < 0x20 || c == 0x7f)) ||
            (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f))
            return false;
        i += n;
    }
    return true;
}

bool request_parse_digits(std::string_view text, uint64_t *value)
{
    // The largest 64-bit value has twenty digits. Leading zeros count towards the length.
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before it can happen. With result 1844674407370955161 a next digit of
        // 5 just fits, giving the largest 64-bit value, while 6 makes the right side
        // 1844674407370955160 and is refused.
        if (result > (UINT64_MAX - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

bool request_read_insert(std::string_view query, INSERT_REQUEST *out, std::string *error)
{
    std::vector<QUERY_ARGUMENT> list;
    if (!request_parse_query(query, &list, error))
        return false;
    Arguments args(list);
    if (!args.only({"game", "version", "mode", "option", "name", "score", "extra", "id", "key", "token"},
                   error) ||
        !read_board(args, &out->board, error) || !args.text("name", 1, REQUEST_TEXT_MAX, &out->name, error))
        return false;
    const std::string *score = args.find("score");
    if (!score) {
        *error = "missing argument score";
        return false;
    }
    if (!request_parse_digits(*score, &out->score)) {
        *error = "bad argument score";
        return false;
    }
    // Cleared first so that a reused request keeps no old value. The minimum of 0 makes "extra="
    // the same as leaving it out.
    out->extra.clear();
    if (args.find("extra") && !args.text("extra", 0, REQUEST_TEXT_MAX, &out->extra, error))
        return false;
    if (!read_optional_hex(args, "id", REQUEST_ID_DIGITS, &out->id, error) ||
        !read_optional_hex(args, "key", REQUEST_KEY_DIGITS, &out->key, error) ||
        !read_optional_hex(args, "token", REQUEST_TOKEN_DIGITS, &out->token, error))
        return false;
    // A token is the key's: without the key, or without an id its replay can name, it proves nothing.
    if (!out->token.empty() && (out->key.empty() || out->id.empty())) {
        *error = "a token goes with a key and an id";
        return false;
    }
    return true;
}

bool request_read_seed(std::string_view query, SEED_REQUEST *out, std::string *error)
{
    std::vector<QUERY_ARGUMENT> list;
    if (!request_parse_query(query, &list, error))
        return false;
    Arguments args(list);
    if (!args.only({"game", "version", "mode", "option", "name", "key"}, error) ||
        !read_board(args, &out->board, error) || !args.text("name", 1, REQUEST_TEXT_MAX, &out->name, error))
        return false;
    const std::string *key = args.find("key");
    // The null test comes first, so a missing key is never dereferenced, and the message tells
    // missing from malformed.
    if (!key || !read_hex(*key, REQUEST_KEY_DIGITS, &out->key)) {
        *error = key ? "bad argument key" : "missing argument key";
        return false;
    }
    return true;
}

bool request_read_query(std::string_view query, QUERY_REQUEST *out, std::string *error)
{
    std::vector<QUERY_ARGUMENT> list;
    if (!request_parse_query(query, &list, error))
        return false;
    Arguments args(list);
    if (!args.only({"game", "version", "mode", "option", "ascend", "limit", "key"}, error) ||
        !read_board(args, &out->board, error) || !read_ascend(args, &out->ascend, error) ||
        !read_optional_hex(args, "key", REQUEST_KEY_DIGITS, &out->key, error))
        return false;
    // Required here, while the JSON leaderboard below has a default.
    const std::string *limit = args.find("limit");
    if (!limit) {
        *error = "missing argument limit";
        return false;
    }
    return read_limit(*limit, &out->limit, error);
}

bool request_read_api_board(std::string_view query, const BOARD_KEY &fallback, QUERY_REQUEST *out,
                            std::string *error, bool *all)
{
    std::vector<QUERY_ARGUMENT> list;
    if (!request_parse_query(query, &list, error))
        return false;
    Arguments args(list);
    // read_include writes through all without a test, so it must not be null here, unlike in the
    // player's reader.
    if (!args.only({"game", "version", "mode", "option", "ascend", "limit", "include"}, error) ||
        !read_api_board(args, fallback, &out->board, error) || !read_ascend(args, &out->ascend, error) ||
        !read_include(args, all, error))
        return false;
    // The default stands unless a limit is given and valid, as read_limit writes only on success.
    out->limit = REQUEST_API_LIMIT;
    const std::string *limit = args.find("limit");
    return !limit || read_limit(*limit, &out->limit, error);
}

bool request_read_api_player(std::string_view query, const BOARD_KEY &fallback, PLAYER_REQUEST *out,
                             std::string *error, bool *all)
{
    std::vector<QUERY_ARGUMENT> list;
    if (!request_parse_query(query, &list, error))
        return false;
    Arguments args(list);
    std::vector<const char *> allowed = {"game", "version", "mode", "option", "name"};
    // Without all, the name is not on the list, so a request carrying include is refused as an
    // unknown argument.
    if (all)
        allowed.push_back("include");
    return args.only(allowed, error) && read_api_board(args, fallback, &out->board, error) &&
           (!all || read_include(args, all, error)) &&
           args.text("name", 1, REQUEST_TEXT_MAX, &out->name, error);
}

bool request_read_page(std::string_view query, std::string *name, std::string *error)
{
    std::vector<QUERY_ARGUMENT> list;
    if (!request_parse_query(query, &list, error))
        return false;
    Arguments args(list);
    name->clear();
    // The page's form sends an empty name when the field is left empty: the page without a player.
    return args.only({"name"}, error) &&
           (!args.find("name") || args.text("name", 0, REQUEST_TEXT_MAX, name, error));
}

bool request_read_replay(std::string_view query, REPLAY_REQUEST *out, std::string *error)
{
    std::vector<QUERY_ARGUMENT> list;
    if (!request_parse_query(query, &list, error))
        return false;
    Arguments args(list);
    if (!args.only({"game", "version", "mode", "option", "id"}, error) ||
        !read_board(args, &out->board, error))
        return false;
    const std::string *id = args.find("id");
    // The id comes out in lower case whatever the request used, the same form an insert's id is
    // given, so the two match.
    if (!id || !read_id(*id, &out->id)) {
        *error = id ? "bad argument id" : "missing argument id";
        return false;
    }
    return true;
}
