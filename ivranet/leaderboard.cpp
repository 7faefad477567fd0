// Leaderboard records filled by the query service, and score uploads.
#include "ivranet/leaderboard.h"

#include "ivranet/ivranet.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char ivranet_server[IVRANET_URL_SIZE] = IVRANET_DEFAULT_SERVER;

namespace
{

char query_url[IVRANET_URL_SIZE + sizeof(IVRANET_QUERY_PATH)];
char insert_url[IVRANET_URL_SIZE + sizeof(IVRANET_INSERT_PATH)];

// Copies text into a field of the given size; false (field untouched) when it does not fit.
bool copy_key(char *field, size_t size, const char *text)
{
    if (!text)
        return false;
    size_t length = strlen(text);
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

void free_slots(IVRANET_LEADERBOARD *board, int made)
{
    for (int i = 0; i < made; i++)
        free(board->entry[i]);
    free(board->entry);
    free(board);
}

} // namespace

void ivranet_set_server(const char *base)
{
    size_t length = base ? strlen(base) : 0;
    while (length > 0 && base[length - 1] == '/')
        length--;
    if (length == 0 || length >= sizeof(ivranet_server)) {
        copy_key(ivranet_server, sizeof(ivranet_server), IVRANET_DEFAULT_SERVER);
        return;
    }
    memcpy(ivranet_server, base, length);
    ivranet_server[length] = '\0';
}

const char *ivranet_query_url(void)
{
    snprintf(query_url, sizeof(query_url), "%s%s", ivranet_server, IVRANET_QUERY_PATH);
    return query_url;
}

const char *ivranet_insert_url(void)
{
    snprintf(insert_url, sizeof(insert_url), "%s%s", ivranet_server, IVRANET_INSERT_PATH);
    return insert_url;
}

bool ivranet_update_leaderboard(IVRANET_LEADERBOARD *board)
{
    if (!board)
        return false;
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    if (!args)
        return false;
    char limit[16];
    snprintf(limit, sizeof(limit), "%d", board->slots);
    bool built = ivranet_add_argument(args, "game", board->game) &&
                 ivranet_add_argument(args, "version", board->version) &&
                 ivranet_add_argument(args, "mode", board->mode) &&
                 ivranet_add_argument(args, "option", board->option) &&
                 (!board->ascend || ivranet_add_argument(args, "ascend", "true")) &&
                 ivranet_add_argument(args, "limit", limit);
    IVRANET_DATA *data = built ? ivranet_get_data(board->url, args) : nullptr;
    ivranet_destroy_arguments(args);
    if (!data)
        return false;

    // Entries beyond the slots made at creation have nowhere to go and are dropped.
    int kept = data->entries < board->slots ? data->entries : board->slots;
    for (int i = 0; i < kept; i++) {
        IVRANET_LEADERBOARD_ENTRY *slot = board->entry[i];
        if (const char *name = ivranet_get_data_entry_field(data, i, "name"))
            copy_cut(slot->name, sizeof(slot->name), name);
        if (const char *score = ivranet_get_data_entry_field(data, i, "score"))
            slot->score = strtoull(score, nullptr, 10);
        if (const char *extra = ivranet_get_data_entry_field(data, i, "extra"))
            copy_cut(slot->extra, sizeof(slot->extra), extra);
    }
    board->entries = kept;
    ivranet_destroy_data(data);
    return true;
}

IVRANET_LEADERBOARD *ivranet_get_leaderboard(const char *url, const char *game, const char *version,
                                             const char *mode, const char *option, int limit, int ascend)
{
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
            free_slots(board, i);
            return nullptr;
        }
        slot->score = UINT64_MAX;
        board->entry[i] = slot;
    }
    board->slots = limit;
    board->entries = limit;
    board->ascend = ascend;
    bool fits = copy_key(board->url, sizeof(board->url), url) &&
                copy_key(board->game, sizeof(board->game), game) &&
                copy_key(board->version, sizeof(board->version), version) &&
                copy_key(board->mode, sizeof(board->mode), mode) &&
                copy_key(board->option, sizeof(board->option), option);
    if (!fits || !ivranet_update_leaderboard(board)) {
        free_slots(board, limit);
        return nullptr;
    }
    return board;
}

void ivranet_destroy_leaderboard(IVRANET_LEADERBOARD *board)
{
    if (board)
        free_slots(board, board->slots);
}

void ivranet_clear_leaderboard(IVRANET_LEADERBOARD *board)
{
    if (board)
        board->entries = 0;
}

bool ivranet_upload_score(const char *url, const char *game, const char *version, const char *mode,
                          const char *option, const char *name, uint64_t score, const char *extra)
{
    IVRANET_ARGUMENTS *args = ivranet_create_arguments();
    if (!args)
        return false;
    char text[24];
    snprintf(text, sizeof(text), "%" PRIu64, score);
    bool built = ivranet_add_argument(args, "game", game) && ivranet_add_argument(args, "version", version) &&
                 ivranet_add_argument(args, "mode", mode) && ivranet_add_argument(args, "option", option) &&
                 ivranet_add_argument(args, "name", name) && ivranet_add_argument(args, "score", text) &&
                 (!extra || ivranet_add_argument(args, "extra", extra));
    IVRANET_DATA *data = built ? ivranet_get_data(url, args) : nullptr;
    ivranet_destroy_arguments(args);
    bool answered = data != nullptr;
    ivranet_destroy_data(data);
    return answered;
}
