/// @file
/// Leaderboard operations over the ivranet client: a record filled by a query, and a score upload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ivranet/api.h"
#include "ivranet/ivranet.h"

IVRANET_BEGIN_DECLS

/// The leaderboard service's base address until ivranet_set_server says otherwise.
constexpr char IVRANET_DEFAULT_SERVER[] = "http://127.0.0.1:8642";
/// The query request's path below the base address.
constexpr char IVRANET_QUERY_PATH[] = "/ivranet2/leaderboards/query.php";
/// The insert request's path below the base address.
constexpr char IVRANET_INSERT_PATH[] = "/ivranet2/leaderboards/insert.php";
/// The replay request's path below the base address.
constexpr char IVRANET_REPLAY_PATH[] = "/ivranet2/leaderboards/replay.php";
/// The path below the base address of a player's best verified replay on a board.
constexpr char IVRANET_REPLAY_DOWNLOAD_PATH[] = "/api/v1/replay";
/// The seed request's path below the base address.
constexpr char IVRANET_SEED_PATH[] = "/ivranet2/leaderboards/seed.php";
/// Size of an address buffer, terminating zero included.
constexpr int IVRANET_URL_SIZE = 1024;
/// Size of a game, version, mode or option text, terminating zero included.
constexpr int IVRANET_KEY_SIZE = 64;
/// Size of a name or extra text, terminating zero included.
constexpr int IVRANET_TEXT_SIZE = 256;
/// A score's id: this many hexadecimal digits, made by the game from a random source, so that the
/// service stores a score sent twice only once.
constexpr int IVRANET_SCORE_ID_DIGITS = 32;
/// An issued game's token, in hexadecimal.
constexpr int IVRANET_TOKEN_DIGITS = 32;

/// What became of an uploaded score.
enum IVRANET_UPLOAD {
    IVRANET_UPLOAD_UNANSWERED, ///< the transfer failed or the answer could not be read
    IVRANET_UPLOAD_STORED,     ///< "ack"
    IVRANET_UPLOAD_REFUSED,    ///< the service refused the request itself; sending it again cannot help
    IVRANET_UPLOAD_DEFERRED,   ///< any other answer (a server error, say): worth sending again later
};

/// One row of a leaderboard.
struct IVRANET_LEADERBOARD_ENTRY {
    char name[IVRANET_TEXT_SIZE];  ///< the player's name
    uint64_t score;                ///< all bits set until a query fills it
    char extra[IVRANET_TEXT_SIZE]; ///< the text stored beside the score
};

/// A leaderboard: what it asks for and, after a query, the rows it got.
struct IVRANET_LEADERBOARD {
    char url[IVRANET_URL_SIZE];        ///< full address of the query service
    char game[IVRANET_KEY_SIZE];       ///< the game's name sent with the query
    char version[IVRANET_KEY_SIZE];    ///< the game's version sent with the query
    char mode[IVRANET_KEY_SIZE];       ///< the game mode sent with the query
    char option[IVRANET_KEY_SIZE];     ///< the option sent with the query
    int ascend;                        ///< non-zero: lowest score first
    IVRANET_LEADERBOARD_ENTRY **entry; ///< `slots` rows, the first `entries` of them filled
    int entries;                       ///< entries received by the last query
    int slots; ///< entry slots made at creation; also the "limit" every query asks for
};

/// The service's base address (settings "Network"/"Server"); IVRANET_DEFAULT_SERVER until set.
extern char ivranet_server[IVRANET_URL_SIZE];
/// Sets the base address; a trailing "/" is dropped. Null, empty or too long restores the default.
void ivranet_set_server(const char *base);
/// The base address followed by the query path; a static text rebuilt on each call.
const char *ivranet_query_url(void);
/// The base address followed by the insert path; a static text rebuilt on each call.
const char *ivranet_insert_url(void);
/// The base address followed by the replay path; a static text rebuilt on each call.
const char *ivranet_replay_url(void);
/// The base address followed by the replay download path; a static text rebuilt on each call.
const char *ivranet_replay_download_url(void);
/// The base address followed by the seed path; a static text rebuilt on each call.
const char *ivranet_seed_url(void);

/// Null when a text is too long for its field, limit is below 1, or the query fails.
IVRANET_LEADERBOARD *ivranet_get_leaderboard(const char *url, const char *game, const char *version,
                                             const char *mode, const char *option, int limit, int ascend);
/// What the service said of an entry of a board asked for with the player's key.
enum IVRANET_VERDICT {
    IVRANET_VERDICT_UNSAID,    ///< no verdict came: the service gives none
    IVRANET_VERDICT_VERIFIED,  ///< its replay reproduced it on a game the service issued
    IVRANET_VERDICT_PENDING,   ///< the player's own entry, its replay not judged yet
    IVRANET_VERDICT_UNCHECKED, ///< the player's own entry, of no issued game or without a replay
    IVRANET_VERDICT_OTHER,     ///< any other verdict
};
/// As ivranet_get_leaderboard, with the player's key (not null): the board then holds that player's
/// own entries not yet verified as well, and verdicts (limit of them) gets each row's verdict.
IVRANET_LEADERBOARD *ivranet_get_keyed_leaderboard(const char *url, const char *game, const char *version,
                                                   const char *mode, const char *option, int limit,
                                                   int ascend, const char *key, IVRANET_VERDICT *verdicts);
/// Queries the board again into its slots; false (entries unchanged) when the query fails.
bool ivranet_update_leaderboard(IVRANET_LEADERBOARD *board);
/// Frees the board and its rows; accepts null.
void ivranet_destroy_leaderboard(IVRANET_LEADERBOARD *board);
/// Forgets the rows of the last query (entries becomes 0); accepts null.
void ivranet_clear_leaderboard(IVRANET_LEADERBOARD *board);
/// True when the service answered with a readable response, an "Error" message included. id, when
/// not null, is sent as the argument "id" after the others.
bool ivranet_upload_score(const char *url, const char *game, const char *version, const char *mode,
                          const char *option, const char *name, uint64_t score, const char *extra,
                          const char *id = nullptr);
/// The same request, telling a stored score from one refused for good and one to send again.
IVRANET_UPLOAD ivranet_send_score(const char *url, const char *game, const char *version, const char *mode,
                                  const char *option, const char *name, uint64_t score, const char *extra,
                                  const char *id);
/// The same with the player's key and the issued game's token, each sent when not null.
IVRANET_UPLOAD ivranet_send_keyed_score(const char *url, const char *game, const char *version,
                                        const char *mode, const char *option, const char *name,
                                        uint64_t score, const char *extra, const char *id, const char *key,
                                        const char *token);
/// What the service answered an insert, finer than IVRANET_UPLOAD: a service asking for time is
/// told from one that cannot be reached, and both from one whose answer is no answer at all.
enum IVRANET_ANSWER {
    IVRANET_ANSWER_NONE,      ///< nothing was reached (IVRANET_TRANSFER_UNREACHED): not an answer
    IVRANET_ANSWER_ACK,       ///< "ack": stored
    IVRANET_ANSWER_REFUSED,   ///< a client error with an "Error" message: sending it again cannot help
    IVRANET_ANSWER_LATER,     ///< 408, 429, 502, 503 or 504, or no whole answer in time: try later
    IVRANET_ANSWER_ERROR,     ///< an "Error" message with any other status (a 500, say)
    IVRANET_ANSWER_MALFORMED, ///< anything else: not a message the service sends, cut off, too long
};
/// An answer as it came, for a log line.
struct IVRANET_REPLY {
    long status;                  ///< its HTTP status; 0 when none came
    char text[IVRANET_TEXT_SIZE]; ///< its first line, cut to fit, bytes outside printable ASCII as '?'
};
/// The same request as ivranet_send_keyed_score, telling its answer apart; reply, when not null,
/// gets what came.
IVRANET_ANSWER ivranet_insert_score(const char *url, const char *game, const char *version, const char *mode,
                                    const char *option, const char *name, uint64_t score, const char *extra,
                                    const char *id, const char *key, const char *token, IVRANET_REPLY *reply);
/// What a seed request came to.
enum IVRANET_SEED {
    IVRANET_SEED_UNANSWERED, ///< the transfer failed or the answer could not be read
    IVRANET_SEED_ISSUED,     ///< *seed and token hold the game the service issued
    IVRANET_SEED_REFUSED,    ///< an answer without a game: an error, or a service that issues none
};
/// Asks the service for a game of that board for the player's key; token gets its
/// IVRANET_TOKEN_DIGITS hexadecimal digits (size at least one more).
IVRANET_SEED ivranet_get_seed(const char *url, const char *game, const char *version, const char *mode,
                              const char *option, const char *name, const char *key, uint64_t *seed,
                              char *token, size_t size);
/// As ivranet_get_seed; *counts gets whether a score of this key on the board would be its counted
/// one (the answer's "counts": 1 until the key has sent a score there, 0 after; 1 when it says none).
IVRANET_SEED ivranet_get_counted_seed(const char *url, const char *game, const char *version,
                                      const char *mode, const char *option, const char *name, const char *key,
                                      uint64_t *seed, char *token, size_t size, int *counts);
/// As ivranet_get_seed; *lifetime gets the seconds the game counts for, as the service said, or 0 when it
/// said nothing.
IVRANET_SEED ivranet_get_seed_lifetime(const char *url, const char *game, const char *version,
                                       const char *mode, const char *option, const char *name,
                                       const char *key, uint64_t *seed, char *token, size_t size,
                                       long *lifetime);
/// Sends the replay of the score inserted with id: "ack" when the service verified it.
IVRANET_UPLOAD ivranet_send_replay(const char *url, const char *game, const char *version, const char *mode,
                                   const char *option, const char *id, const void *replay, size_t size);
/// Downloads the replay of the named player's best verified entry on the board, as
/// ivranet_get_file does: at most max_size bytes, kept (in *bytes, free() it) only when received.
IVRANET_FILE ivranet_get_replay(const char *url, const char *game, const char *version, const char *mode,
                                const char *option, const char *name, size_t max_size, unsigned char **bytes,
                                size_t *size);

IVRANET_END_DECLS
