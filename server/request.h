// Reading the leaderboard service's requests: the query string and the arguments of each endpoint.
// Every argument is outside input; anything that does not fit the protocol is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// More arguments than any request of the protocol carries.
constexpr size_t REQUEST_MAX_ARGUMENTS = 16;
constexpr size_t REQUEST_KEY_MAX = 63; // game, version, mode, option: the client keeps them in 64-byte fields
constexpr size_t REQUEST_TEXT_MAX = 255; // name and extra: the client keeps them in 256-byte fields
constexpr int REQUEST_LIMIT_MAX = 100;
// Rows of a JSON leaderboard when the request names no limit: as many as the game shows.
constexpr int REQUEST_API_LIMIT = 10;
// An insert's optional id: a random 128-bit value the game makes, in hexadecimal.
constexpr size_t REQUEST_ID_DIGITS = 32;
// A player's key (32 random bytes) and an issued game's token (16), in hexadecimal.
constexpr size_t REQUEST_KEY_DIGITS = 64;
constexpr size_t REQUEST_TOKEN_DIGITS = 32;

struct QUERY_ARGUMENT {
    std::string name;
    std::string value; // percent-decoded
};

struct BOARD_KEY {
    std::string game;
    std::string version;
    std::string mode;
    std::string option;
};

struct INSERT_REQUEST {
    BOARD_KEY board;
    std::string name;
    uint64_t score;
    std::string extra; // empty when the request carries none
    std::string id;    // REQUEST_ID_DIGITS lower-case hex digits, or empty when the request carries none
    std::string key;   // the player's key: REQUEST_KEY_DIGITS lower-case hex digits, or empty
    std::string token; // of the issued game: REQUEST_TOKEN_DIGITS lower-case hex digits, or empty
};

// A seed request: the board, the player's name and key.
struct SEED_REQUEST {
    BOARD_KEY board;
    std::string name;
    std::string key;
};

// The arguments of a replay upload: the board and the id of the insert the replay belongs to.
struct REPLAY_REQUEST {
    BOARD_KEY board;
    std::string id; // REQUEST_ID_DIGITS lower-case hex digits
};

struct QUERY_REQUEST {
    BOARD_KEY board;
    bool ascend; // lowest score first
    int limit;
    std::string key = {}; // the asking player's key (query.php only), or empty
};

struct PLAYER_REQUEST {
    BOARD_KEY board;
    std::string name;
};

// Splits and percent-decodes "a=1&b=2"; false with *error set when it is malformed.
bool request_parse_query(std::string_view query, std::vector<QUERY_ARGUMENT> *out, std::string *error);
// Well-formed UTF-8 without control characters, so it can travel in a CR LF line.
bool request_valid_text(std::string_view text);
// One to twenty ASCII digits whose value fits 64 bits unsigned.
bool request_parse_digits(std::string_view text, uint64_t *value);

// The arguments of an insert or a query request; false with *error the reason for the refusal.
bool request_read_insert(std::string_view query, INSERT_REQUEST *out, std::string *error);
bool request_read_query(std::string_view query, QUERY_REQUEST *out, std::string *error);
bool request_read_replay(std::string_view query, REPLAY_REQUEST *out, std::string *error);
bool request_read_seed(std::string_view query, SEED_REQUEST *out, std::string *error);
// The JSON API's arguments, checked as the protocol's: game and mode always; version and option
// taken from fallback when absent. A leaderboard also takes ascend and limit (default
// REQUEST_API_LIMIT), a player takes name; both take include=all (*all) to list every verdict, the
// player only when all is not null (a replay's request reads a player's arguments without it).
bool request_read_api_board(std::string_view query, const BOARD_KEY &fallback, QUERY_REQUEST *out,
                            std::string *error, bool *all);
bool request_read_api_player(std::string_view query, const BOARD_KEY &fallback, PLAYER_REQUEST *out,
                             std::string *error, bool *all);
// The page's one optional argument, a player's name; empty when absent.
bool request_read_page(std::string_view query, std::string *name, std::string *error);
