// Leaderboard operations over the ivranet client: a record filled by a query, and a score upload.
#pragma once

#include <cstdint>

#define IVRANET_DEFAULT_SERVER "http://127.0.0.1:8642"
#define IVRANET_QUERY_PATH "/ivranet2/leaderboards/query.php"
#define IVRANET_INSERT_PATH "/ivranet2/leaderboards/insert.php"
#define IVRANET_URL_SIZE 1024
#define IVRANET_KEY_SIZE 64
#define IVRANET_TEXT_SIZE 256

struct IVRANET_LEADERBOARD_ENTRY {
    char name[IVRANET_TEXT_SIZE];
    uint64_t score; // all bits set until a query fills it
    char extra[IVRANET_TEXT_SIZE];
};

struct IVRANET_LEADERBOARD {
    char url[IVRANET_URL_SIZE]; // full address of the query service
    char game[IVRANET_KEY_SIZE];
    char version[IVRANET_KEY_SIZE];
    char mode[IVRANET_KEY_SIZE];
    char option[IVRANET_KEY_SIZE];
    int ascend; // non-zero: lowest score first
    IVRANET_LEADERBOARD_ENTRY **entry;
    int entries; // entries received by the last query
    int slots;   // entry slots made at creation; also the "limit" every query asks for
};

// The service's base address (settings "Network"/"Server"); IVRANET_DEFAULT_SERVER until set.
extern char ivranet_server[IVRANET_URL_SIZE];
// Sets the base address; a trailing "/" is dropped. Null, empty or too long restores the default.
void ivranet_set_server(const char *base);
// The base address followed by the query or insert path; static texts rebuilt on each call.
const char *ivranet_query_url(void);
const char *ivranet_insert_url(void);

// Null when a text is too long for its field, limit is below 1, or the query fails.
IVRANET_LEADERBOARD *ivranet_get_leaderboard(const char *url, const char *game, const char *version,
                                             const char *mode, const char *option, int limit, int ascend);
bool ivranet_update_leaderboard(IVRANET_LEADERBOARD *board);
void ivranet_destroy_leaderboard(IVRANET_LEADERBOARD *board);
void ivranet_clear_leaderboard(IVRANET_LEADERBOARD *board);
// True when the service answered with a readable response, an "Error" message included.
bool ivranet_upload_score(const char *url, const char *game, const char *version, const char *mode,
                          const char *option, const char *name, uint64_t score, const char *extra);
