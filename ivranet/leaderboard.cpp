// Leaderboard records filled by the query service, and score uploads.
#include "ivranet/leaderboard.h"

#include "ivranet/ivranet.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds the service's URLs, sends scores, replays and seed requests, and fills leaderboards from
// the answers. Each request takes the same path: arguments are gathered into a list, one
// synchronous transfer runs, the list is freed, and the outcome is reduced to a boolean, an enum
// or a board's slots. The base address here is shared by the URL functions, which put it before
// their paths anew at each call. A board keeps its own copy of the URL it was made with, so a
// later change of base does not move it.
char ivranet_server[IVRANET_URL_SIZE];

namespace
{

// An array cannot be initialised from another; this copies the default in before main.
const bool server_defaulted =
    (snprintf(ivranet_server, sizeof(ivranet_server), "%s", IVRANET_DEFAULT_SERVER), true);

// Each URL has its own buffer, so pointers to two different URLs can be held at once. The size
// covers the longest base plus the path, whose sizeof already counts a terminator.
char query_url[IVRANET_URL_SIZE + sizeof(IVRANET_QUERY_PATH)];
char insert_url[IVRANET_URL_SIZE + sizeof(IVRANET_INSERT_PATH)];
char replay_url[IVRANET_URL_SIZE + sizeof(IVRANET_REPLAY_PATH)];
char seed_url[IVRANET_URL_SIZE + sizeof(IVRANET_SEED_PATH)];
char replay_download_url[IVRANET_URL_SIZE + sizeof(IVRANET_REPLAY_DOWNLOAD_PATH)];

// Copies text into a field of the given size; false (field untouched) when it does not fit.
bool copy_key(char *field, size_t size, const char *text)
{
    // A null key counts as one that does not fit, so make_board fails on a null url, game,
    // version, mode or option.
    if (!text)
        return false;
    size_t length = strlen(text);
    // The terminator needs a byte too: a field of 16 takes at most 15 characters. A key is refused
    // rather than cut, because a shortened one would name a different board.
    if (length >= size)
        return false;
    memcpy(field, text, length + 1);
    return true;
}

// Service texts longer than the field are cut to fit.
void copy_cut(char *field, size_t size, const char *text)
{
    snprintf(field, size, "%s", text);
}

// The number of slots is passed in rather than read from the board, because make_board may give up
// before it has set board->slots.
void free_slots(IVRANET_LEADERBOARD *board, int made)
{
    for (int i = 0; i < made; i++)
        free(board->entry[i]);
    free(board->entry);
    free(board);
}

// The insert request: its body (free() it) or null, its HTTP status and how it ended.
char *insert(const char *url, const char *game, const char *version, const char *mode, const char *option,
             const char *name, uint64_t score, const char *extra, const char *id, const char *key,
             const char *token, long *status, IVRANET_TRANSFER *transfer)
{
    *status = 0;
    *transfer = IVRANET_TRANSFER_UNREACHED;
    // Both results are set before this first possible failure, so a request that could not even be
    // built reads as one that never went out.
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    if (!args)
        return nullptr;
    // The largest 64-bit score has 20 digits, which fits with its terminator.
    char text[24];
    snprintf(text, sizeof(text), "%" PRIu64, score);
    // The chain stops at the first argument that cannot be added, and then nothing is sent. The
    // optional arguments are left out when null; an empty text is still sent.
    bool built = ivranet_add_argument(args, "game", game) && ivranet_add_argument(args, "version", version) &&
                 ivranet_add_argument(args, "mode", mode) && ivranet_add_argument(args, "option", option) &&
                 ivranet_add_argument(args, "name", name) && ivranet_add_argument(args, "score", text) &&
                 (!extra || ivranet_add_argument(args, "extra", extra)) &&
                 (!id || ivranet_add_argument(args, "id", id)) &&
                 (!key || ivranet_add_argument(args, "key", key)) &&
                 (!token || ivranet_add_argument(args, "token", token));
    // The null body makes this a GET. When the list was not built, status and transfer keep the
    // values set above.
    char *raw = built ? ivranet_request(url, args, nullptr, 0, status, transfer) : nullptr;
    ivranet_destroy_arguments(args);
    return raw;
}

// The parsed answer (or null) of a body, which it frees.
IVRANET_DATA *parsed(char *raw)
{
    // Callers use the result after the body has been freed here, so parsed data must not point
    // into the text it came from.
    IVRANET_DATA *data = raw ? ivranet_get_data_from_string(raw) : nullptr;
    free(raw);
    return data;
}

// A busy, rate-limited or restarting service, or a proxy in front of one.
bool asks_for_time(long status)
{
    // A plain 500 is not among these: with an "Error" body, ivranet_insert_score reports it as
    // IVRANET_ANSWER_ERROR, not as IVRANET_ANSWER_LATER.
    return status == 408 || status == 429 || status == 502 || status == 503 || status == 504;
}

// A request the service will never take gets a client error; a server error ("could not store
// the score"), a time-out or too many requests may pass.
IVRANET_UPLOAD upload_outcome(IVRANET_DATA *data, long status)
{
    // Null stands both for no answer and for a body that could not be parsed. Otherwise this
    // function takes over data and frees it.
    if (!data)
        return IVRANET_UPLOAD_UNANSWERED;
    // Deferred is what remains when nothing more definite applies. An "Error" with status 403 is
    // refused, the same text with 429 or 500 is deferred, and so is a parsed text that starts with
    // neither word.
    IVRANET_UPLOAD result = IVRANET_UPLOAD_DEFERRED;
    bool lasting = status >= 400 && status < 500 && status != 408 && status != 429;
    // Only the beginning of the header is compared, and "ack" counts whatever the status is.
    if (strncmp(data->header, "ack", 3) == 0)
        result = IVRANET_UPLOAD_STORED;
    else if (strncmp(data->header, "Error", 5) == 0 && lasting)
        result = IVRANET_UPLOAD_REFUSED;
    ivranet_destroy_data(data);
    return result;
}

} // namespace

// Trailing slashes are dropped before the length is checked. A null or empty base, one of slashes
// alone, or one too long for the buffer brings back the default instead of leaving the previous
// server in place.
void ivranet_set_server(const char *base)
{
    size_t length = base ? strlen(base) : 0;
    while (length > 0 && base[length - 1] == '/')
        length--;
    if (length == 0 || length >= sizeof(ivranet_server)) {
        copy_key(ivranet_server, sizeof(ivranet_server), IVRANET_DEFAULT_SERVER);
        return;
    }
    // Only the trimmed part is copied, without a terminator, so the next line has to add one.
    memcpy(ivranet_server, base, length);
    ivranet_server[length] = '\0';
}

// The result points to a static buffer that the next call rewrites; copy it if it must outlast a
// change of server. The other URL functions below work the same way, each with its own buffer.
const char *ivranet_query_url(void)
{
    snprintf(query_url, sizeof(query_url), "%s%s", ivranet_server, IVRANET_QUERY_PATH);
    return query_url;
}

const char *ivranet_seed_url(void)
{
    snprintf(seed_url, sizeof(seed_url), "%s%s", ivranet_server, IVRANET_SEED_PATH);
    return seed_url;
}

const char *ivranet_replay_url(void)
{
    snprintf(replay_url, sizeof(replay_url), "%s%s", ivranet_server, IVRANET_REPLAY_PATH);
    return replay_url;
}

const char *ivranet_replay_download_url(void)
{
    snprintf(replay_download_url, sizeof(replay_download_url), "%s%s", ivranet_server,
             IVRANET_REPLAY_DOWNLOAD_PATH);
    return replay_download_url;
}

const char *ivranet_insert_url(void)
{
    snprintf(insert_url, sizeof(insert_url), "%s%s", ivranet_server, IVRANET_INSERT_PATH);
    return insert_url;
}

namespace
{

// Separates a verdict that was not sent (null) from a word not known here, which gives
// IVRANET_VERDICT_OTHER. The comparison is exact, so "Verified" is also OTHER.
IVRANET_VERDICT verdict_of(const char *word)
{
    if (!word)
        return IVRANET_VERDICT_UNSAID;
    if (!strcmp(word, "verified"))
        return IVRANET_VERDICT_VERIFIED;
    if (!strcmp(word, "pending"))
        return IVRANET_VERDICT_PENDING;
    if (!strcmp(word, "unchecked"))
        return IVRANET_VERDICT_UNCHECKED;
    return IVRANET_VERDICT_OTHER;
}

// The query, with the key when not null; verdicts, when not null, has a place for every slot.
bool query_board(IVRANET_LEADERBOARD *board, const char *key, IVRANET_VERDICT *verdicts)
{
    if (!board)
        return false;
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    if (!args)
        return false;
    char limit[16];
    snprintf(limit, sizeof(limit), "%d", board->slots);
    // The limit asked for is the number of slots, not the current entries, so a cleared or partly
    // filled board can fill up again. "ascend" is sent only when set.
    bool built = ivranet_add_argument(args, "game", board->game) &&
                 ivranet_add_argument(args, "version", board->version) &&
                 ivranet_add_argument(args, "mode", board->mode) &&
                 ivranet_add_argument(args, "option", board->option) &&
                 (!board->ascend || ivranet_add_argument(args, "ascend", "true")) &&
                 ivranet_add_argument(args, "limit", limit) &&
                 (!key || ivranet_add_argument(args, "key", key));
    IVRANET_DATA *data = built ? ivranet_get_data(board->url, args) : nullptr;
    ivranet_destroy_arguments(args);
    // Nothing has been written yet, so a failed query leaves the board and the verdicts as they
    // were.
    if (!data)
        return false;

    // Entries beyond the slots made at creation have nowhere to go and are dropped.
    int kept = data->entries < board->slots ? data->entries : board->slots;
    // All places are reset, not just those about to be filled: with 10 slots and 3 rows, places 3
    // to 9 read as unsaid.
    for (int i = 0; verdicts && i < board->slots; i++)
        verdicts[i] = IVRANET_VERDICT_UNSAID;
    for (int i = 0; i < kept; i++) {
        IVRANET_LEADERBOARD_ENTRY *slot = board->entry[i];
        // A field the row lacks leaves the slot's present content alone, here and for the score
        // and extra below.
        if (const char *name = ivranet_get_data_entry_field(data, i, "name"))
            copy_cut(slot->name, sizeof(slot->name), name);
        // A number beyond 64 bits becomes UINT64_MAX, the same value a fresh slot holds.
        if (const char *score = ivranet_get_data_entry_field(data, i, "score"))
            slot->score = strtoull(score, nullptr, 10);
        if (const char *extra = ivranet_get_data_entry_field(data, i, "extra"))
            copy_cut(slot->extra, sizeof(slot->extra), extra);
        if (verdicts)
            verdicts[i] = verdict_of(ivranet_get_data_entry_field(data, i, "verdict"));
    }
    // Slots from here on stay allocated and may hold older rows, so readers must stop at entries,
    // not at slots.
    board->entries = kept;
    ivranet_destroy_data(data);
    return true;
}

// Returns a board that has been filled by a first query, or null with everything allocated here
// freed again.
IVRANET_LEADERBOARD *make_board(const char *url, const char *game, const char *version, const char *mode,
                                const char *option, int limit, int ascend, const char *key,
                                IVRANET_VERDICT *verdicts)
{
    // Must come before limit is used as an allocation count.
    if (limit < 1)
        return nullptr;
    IVRANET_LEADERBOARD *board = static_cast<IVRANET_LEADERBOARD *>(calloc(1, sizeof(IVRANET_LEADERBOARD)));
    if (!board)
        return nullptr;
    board->entry =
        static_cast<IVRANET_LEADERBOARD_ENTRY **>(calloc(limit, sizeof(IVRANET_LEADERBOARD_ENTRY *)));
    if (!board->entry) {
        free(board);
        return nullptr;
    }
    for (int i = 0; i < limit; i++) {
        IVRANET_LEADERBOARD_ENTRY *slot =
            static_cast<IVRANET_LEADERBOARD_ENTRY *>(calloc(1, sizeof(IVRANET_LEADERBOARD_ENTRY)));
        if (!slot) {
            // Slots 0 to i - 1 exist at this point, so i is the number to free.
            free_slots(board, i);
            return nullptr;
        }
        // The zeroed memory would otherwise read as a real score of 0.
        slot->score = UINT64_MAX;
        board->entry[i] = slot;
    }
    board->slots = limit;
    // Provisional: a successful query replaces it with the number of rows kept, and after a failed
    // one the board is freed.
    board->entries = limit;
    board->ascend = ascend;
    // The keys are copied because every later update reads them from the board, and a url from
    // ivranet_query_url lies in a buffer that gets rewritten.
    bool fits = copy_key(board->url, sizeof(board->url), url) &&
                copy_key(board->game, sizeof(board->game), game) &&
                copy_key(board->version, sizeof(board->version), version) &&
                copy_key(board->mode, sizeof(board->mode), mode) &&
                copy_key(board->option, sizeof(board->option), option);
    // A key that does not fit ends the matter before any request is made. All limit slots exist by
    // now, so all are freed.
    if (!fits || !query_board(board, key, verdicts)) {
        free_slots(board, limit);
        return nullptr;
    }
    return board;
}

} // namespace

// Sends no key and refreshes no verdicts, even for a board made with them: the verdict array given
// at creation is not kept in the board. On false the earlier entries remain.
bool ivranet_update_leaderboard(IVRANET_LEADERBOARD *board)
{
    return query_board(board, nullptr, nullptr);
}

IVRANET_LEADERBOARD *ivranet_get_leaderboard(const char *url, const char *game, const char *version,
                                             const char *mode, const char *option, int limit, int ascend)
{
    return make_board(url, game, version, mode, option, limit, ascend, nullptr, nullptr);
}

// The verdicts array belongs to the caller and needs at least limit places. It is written only
// when the query succeeds.
IVRANET_LEADERBOARD *ivranet_get_keyed_leaderboard(const char *url, const char *game, const char *version,
                                                   const char *mode, const char *option, int limit,
                                                   int ascend, const char *key, IVRANET_VERDICT *verdicts)
{
    if (!key || !verdicts || limit < 1)
        return nullptr;
    return make_board(url, game, version, mode, option, limit, ascend, key, verdicts);
}

// Goes by slots, because entries may be smaller, down to 0 after ivranet_clear_leaderboard.
void ivranet_destroy_leaderboard(IVRANET_LEADERBOARD *board)
{
    if (board)
        free_slots(board, board->slots);
}

// Only the count is reset; the slots stay, so ivranet_update_leaderboard can fill the board again.
void ivranet_clear_leaderboard(IVRANET_LEADERBOARD *board)
{
    if (board)
        board->entries = 0;
}

// True means that a parsable answer came, even an "Error" one; use ivranet_send_score to learn
// whether the score was stored.
bool ivranet_upload_score(const char *url, const char *game, const char *version, const char *mode,
                          const char *option, const char *name, uint64_t score, const char *extra,
                          const char *id)
{
    long status;
    IVRANET_TRANSFER transfer;
    IVRANET_DATA *data = parsed(insert(url, game, version, mode, option, name, score, extra, id, nullptr,
                                       nullptr, &status, &transfer));
    bool answered = data != nullptr;
    ivranet_destroy_data(data);
    return answered;
}

IVRANET_UPLOAD ivranet_send_score(const char *url, const char *game, const char *version, const char *mode,
                                  const char *option, const char *name, uint64_t score, const char *extra,
                                  const char *id)
{
    return ivranet_send_keyed_score(url, game, version, mode, option, name, score, extra, id, nullptr,
                                    nullptr);
}

// How the transfer ended is not passed on: an unreachable service and a timed-out one both come
// out as unanswered. ivranet_insert_score tells them apart.
IVRANET_UPLOAD ivranet_send_keyed_score(const char *url, const char *game, const char *version,
                                        const char *mode, const char *option, const char *name,
                                        uint64_t score, const char *extra, const char *id, const char *key,
                                        const char *token)
{
    long status;
    IVRANET_TRANSFER transfer;
    IVRANET_DATA *data = parsed(
        insert(url, game, version, mode, option, name, score, extra, id, key, token, &status, &transfer));
    return upload_outcome(data, status);
}

IVRANET_ANSWER ivranet_insert_score(const char *url, const char *game, const char *version, const char *mode,
                                    const char *option, const char *name, uint64_t score, const char *extra,
                                    const char *id, const char *key, const char *token, IVRANET_REPLY *reply)
{
    long status;
    IVRANET_TRANSFER transfer;
    // The body is kept in its own variable because the reply text is taken from it before parsed()
    // frees it.
    char *raw =
        insert(url, game, version, mode, option, name, score, extra, id, key, token, &status, &transfer);
    if (reply) {
        reply->status = status;
        size_t n = 0;
        // Copies the first line only, with each byte outside printable ASCII turned into '?'. The
        // test on n + 1 keeps a byte for the terminator, and a null body leaves an empty text.
        for (const char *p = raw; p && *p && *p != '\r' && *p != '\n' && n + 1 < sizeof(reply->text); p++)
            reply->text[n++] = *p >= ' ' && *p <= '~' ? *p : '?';
        reply->text[n] = '\0';
    }
    IVRANET_DATA *data = parsed(raw);
    IVRANET_ANSWER answer = IVRANET_ANSWER_MALFORMED;
    bool error = data && strncmp(data->header, "Error", 5) == 0;
    // The order decides. An "ack" comes before the status tests, so a stored score is not reported
    // as one to send later. The time tests come before the client errors because 408 and 429 lie
    // in both: an "Error" with 429 gives LATER, with 404 REFUSED, with 500 ERROR. A 200 whose text
    // is neither "ack" nor "Error" stays MALFORMED.
    if (transfer == IVRANET_TRANSFER_UNREACHED)
        answer = IVRANET_ANSWER_NONE;
    else if (data && strncmp(data->header, "ack", 3) == 0)
        answer = IVRANET_ANSWER_ACK;
    else if (transfer == IVRANET_TRANSFER_TIMED_OUT || asks_for_time(status))
        answer = IVRANET_ANSWER_LATER;
    else if (error && status >= 400 && status < 500)
        answer = IVRANET_ANSWER_REFUSED;
    else if (error)
        answer = IVRANET_ANSWER_ERROR;
    ivranet_destroy_data(data);
    return answer;
}

namespace
{

// The seed request; *counts and *lifetime as the answer's "counts" and "lifetime" say.
IVRANET_SEED seed_request(const char *url, const char *game, const char *version, const char *mode,
                          const char *option, const char *name, const char *key, uint64_t *seed, char *token,
                          size_t size, int *counts, long *lifetime)
{
    *lifetime = 0;
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    if (!args)
        return IVRANET_SEED_UNANSWERED;
    bool built = ivranet_add_argument(args, "game", game) && ivranet_add_argument(args, "version", version) &&
                 ivranet_add_argument(args, "mode", mode) && ivranet_add_argument(args, "option", option) &&
                 ivranet_add_argument(args, "name", name) && ivranet_add_argument(args, "key", key);
    long status = 0;
    char *raw = built ? ivranet_get_raw_reply(url, args, &status) : nullptr;
    ivranet_destroy_arguments(args);
    IVRANET_DATA *data = raw ? ivranet_get_data_from_string(raw) : nullptr;
    free(raw);
    if (!data)
        return IVRANET_SEED_UNANSWERED;
    // A seed comes as a table of exactly one row; anything else leaves both null and ends as
    // refused.
    const char *s = data->entries == 1 ? ivranet_get_data_entry_field(data, 0, "seed") : nullptr;
    const char *t = data->entries == 1 ? ivranet_get_data_entry_field(data, 0, "token") : nullptr;
    char *end = nullptr;
    // strtoull alone would accept leading blanks and a sign, turning "-1" into a huge seed, so the
    // first character must be a digit. If it is not, end stays null and the seed is not issued.
    unsigned long long value = s && *s >= '0' && *s <= '9' ? strtoull(s, &end, 10) : 0;
    // The whole seed text must be digits ("12x" fails), and the token must have exactly the
    // expected length in lowercase hex. A buffer without room for the terminator also gives a
    // refusal.
    bool issued = end && !*end && t && strlen(t) == IVRANET_TOKEN_DIGITS &&
                  strspn(t, "0123456789abcdef") == IVRANET_TOKEN_DIGITS && size > IVRANET_TOKEN_DIGITS;
    const char *c = issued ? ivranet_get_data_entry_field(data, 0, "counts") : nullptr;
    const char *l = issued ? ivranet_get_data_entry_field(data, 0, "lifetime") : nullptr;
    // seed, token and counts are written only here, so callers must not read them after any other
    // outcome.
    if (issued) {
        *seed = value;
        // A missing field counts as yes; only the exact text "0" gives 0.
        snprintf(token, size, "%s", t);
        *counts = !c || strcmp(c, "0") != 0;
        char *after = nullptr;
        // "3600" gives 3600, while "3600s", "-5", "0" or a missing field give 0, meaning no usable
        // lifetime was stated.
        long seconds = l && *l >= '0' && *l <= '9' ? strtol(l, &after, 10) : 0;
        *lifetime = after && !*after && seconds > 0 ? seconds : 0;
    }
    // The field texts point into data, so this has to follow their last use.
    ivranet_destroy_data(data);
    return issued ? IVRANET_SEED_ISSUED : IVRANET_SEED_REFUSED;
}

} // namespace

IVRANET_SEED ivranet_get_seed(const char *url, const char *game, const char *version, const char *mode,
                              const char *option, const char *name, const char *key, uint64_t *seed,
                              char *token, size_t size)
{
    int counts;
    long lifetime;
    return seed_request(url, game, version, mode, option, name, key, seed, token, size, &counts, &lifetime);
}

IVRANET_SEED ivranet_get_counted_seed(const char *url, const char *game, const char *version,
                                      const char *mode, const char *option, const char *name, const char *key,
                                      uint64_t *seed, char *token, size_t size, int *counts)
{
    long lifetime;
    return seed_request(url, game, version, mode, option, name, key, seed, token, size, counts, &lifetime);
}

// Unlike seed and token, lifetime is set on every outcome: 0 unless a seed was issued with a
// usable one.
IVRANET_SEED ivranet_get_seed_lifetime(const char *url, const char *game, const char *version,
                                       const char *mode, const char *option, const char *name,
                                       const char *key, uint64_t *seed, char *token, size_t size,
                                       long *lifetime)
{
    int counts;
    return seed_request(url, game, version, mode, option, name, key, seed, token, size, &counts, lifetime);
}

// The arguments travel in the query string and the replay bytes as the POST body. The answer is
// judged by the same rules as a score upload.
IVRANET_UPLOAD ivranet_send_replay(const char *url, const char *game, const char *version, const char *mode,
                                   const char *option, const char *id, const void *replay, size_t size)
{
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    if (!args)
        return IVRANET_UPLOAD_UNANSWERED;
    long status = 0;
    bool built = ivranet_add_argument(args, "game", game) && ivranet_add_argument(args, "version", version) &&
                 ivranet_add_argument(args, "mode", mode) && ivranet_add_argument(args, "option", option) &&
                 ivranet_add_argument(args, "id", id);
    char *raw = built ? ivranet_post_raw_reply(url, args, replay, size, &status) : nullptr;
    ivranet_destroy_arguments(args);
    IVRANET_DATA *data = raw ? ivranet_get_data_from_string(raw) : nullptr;
    free(raw);
    return upload_outcome(data, status);
}

// On IVRANET_FILE_RECEIVED the caller owns the buffer at *bytes and must free() it. A request that
// could not be built is reported as unanswered, with bytes and size not written.
IVRANET_FILE ivranet_get_replay(const char *url, const char *game, const char *version, const char *mode,
                                const char *option, const char *name, size_t max_size, unsigned char **bytes,
                                size_t *size)
{
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    if (!args)
        return IVRANET_FILE_UNANSWERED;
    bool built = ivranet_add_argument(args, "game", game) && ivranet_add_argument(args, "mode", mode) &&
                 ivranet_add_argument(args, "name", name) && ivranet_add_argument(args, "version", version) &&
                 ivranet_add_argument(args, "option", option);
    IVRANET_FILE got = built ? ivranet_get_file(url, args, max_size, bytes, size) : IVRANET_FILE_UNANSWERED;
    ivranet_destroy_arguments(args);
    return got;
}
