/// @file
/// ivranet: a small client for web services. One synchronous HTTP GET with a list of name/value
/// arguments; the CR LF response body is parsed into a message or a table of named text fields.
#pragma once

#include <cstddef>

#include "ivranet/api.h"

IVRANET_BEGIN_DECLS

/// Most arguments one request carries.
constexpr int IVRANET_MAX_ARGUMENTS = 256;
/// Total time a request may take before it is given up.
constexpr long IVRANET_TIMEOUT_SECONDS = 10;
/// Time allowed for the connection alone, so that an unreachable address fails well before the
/// whole request would.
constexpr long IVRANET_CONNECT_TIMEOUT_SECONDS = 3;
/// A response body longer than this is refused as soon as it passes the limit: no answer of the
/// service comes near it, and a hostile server must not fill the game's memory.
constexpr size_t IVRANET_MAX_RESPONSE_BYTES = 1 << 20;
/// The response buffer grows in steps of this many bytes.
constexpr size_t IVRANET_BUFFER_STEP = 4096;
/// Every entry gets as many slots as the longest one, so a few bytes of empty lines could ask for
/// entries x slots far beyond anything real; a table needing more than this is not read.
constexpr size_t IVRANET_MAX_FIELD_SLOTS = 1 << 20;

/// The arguments of a request: names and values, escaped for a URL's query string.
struct IVRANET_ARGUMENTS {
    char *key[IVRANET_MAX_ARGUMENTS]; ///< names, URL-escaped
    char *val[IVRANET_MAX_ARGUMENTS]; ///< values, URL-escaped, same index as the name
    int count;                        ///< arguments in use
};

/// One named value of a response's table entry.
struct IVRANET_DATA_FIELD {
    char *name;  ///< the field's name (the table's column)
    char *value; ///< its value as sent
};

/// One row of a response's table.
struct IVRANET_DATA_ENTRY {
    IVRANET_DATA_FIELD **field; ///< `fields` slots; an empty slot is null
    int fields;                 ///< slots in `field`
};

/// A parsed response: an "Error: ..." or other message, or a table of named fields.
struct IVRANET_DATA {
    char *header;               ///< a message's whole text, or a table's first line
    IVRANET_DATA_ENTRY **entry; ///< `entries` rows of a table; null for a message
    int entries;                ///< rows in `entry`
};

/// What a download of a whole file (ivranet_get_file) came to.
enum IVRANET_FILE {
    IVRANET_FILE_RECEIVED,   ///< the whole body, as long as it said, its SHA-256 the ETag it came with
    IVRANET_FILE_UNANSWERED, ///< no answer: no connection, or the transfer was given up
    IVRANET_FILE_MISSING,    ///< 404: the service holds no such file
    IVRANET_FILE_TOO_LARGE,  ///< the body, or the length it declared, passes the limit
    IVRANET_FILE_TOO_SLOW,   ///< the body came slower than the low-speed limit, or not in the time
    IVRANET_FILE_DAMAGED,    ///< another status, a body cut short, or one that does not match its ETag
};

/// A file download takes at most this long in all.
constexpr long IVRANET_FILE_TIMEOUT_SECONDS = 30;
/// A file download slower than this many bytes a second for IVRANET_FILE_LOW_SPEED_SECONDS is given
/// up: a server that trickles or stalls must not hold the download for its whole time.
constexpr long IVRANET_FILE_LOW_SPEED_BYTES = 1024;
/// How long a download may stay under IVRANET_FILE_LOW_SPEED_BYTES a second.
constexpr long IVRANET_FILE_LOW_SPEED_SECONDS = 5;

/// The growing buffer a transfer writes into; `data` is always zero-terminated.
struct IVRANET_BUFFER {
    char *data;      ///< the bytes received, zero-terminated
    size_t size;     ///< bytes of content
    size_t capacity; ///< a multiple of IVRANET_BUFFER_STEP
};

/// An empty argument list (pair with ivranet_destroy_arguments), or null when memory is short.
IVRANET_ARGUMENTS *ivranet_create_arguments(void);
/// False when the list is full or escaping fails; the list is then unchanged.
bool ivranet_add_argument(IVRANET_ARGUMENTS *args, const char *name, const char *value);
/// Frees the list and its texts; accepts null.
void ivranet_destroy_arguments(IVRANET_ARGUMENTS *args);

/// One GET of url with the arguments as query string; the body as a new text (free() it), or null.
char *ivranet_get_raw_data(const char *url, const IVRANET_ARGUMENTS *args);
/// As ivranet_get_raw_data; *status gets the answer's HTTP status, 0 when no answer came.
char *ivranet_get_raw_reply(const char *url, const IVRANET_ARGUMENTS *args, long *status);
/// The same as a POST request whose body is the size bytes at body (application/octet-stream).
char *ivranet_post_raw_reply(const char *url, const IVRANET_ARGUMENTS *args, const void *body, size_t size,
                             long *status);
/// How a request ended.
enum IVRANET_TRANSFER {
    IVRANET_TRANSFER_DONE,      ///< a whole answer came
    IVRANET_TRANSFER_UNREACHED, ///< it never went out: nothing listens, no such host, the connection or
                                ///< TLS failed, it could not be made, or it was aborted
    IVRANET_TRANSFER_TIMED_OUT, ///< it went out, and no whole answer came in time
    IVRANET_TRANSFER_BROKEN,    ///< it went out, and the answer was cut off, too long or not HTTP
};
/// As ivranet_post_raw_reply (body null: a GET); *transfer says how it ended, and *status is the
/// answer's HTTP status even when its body was not read (0 when none came); either may be null. The
/// body (free() it) only when done.
char *ivranet_request(const char *url, const IVRANET_ARGUMENTS *args, const void *body, size_t size,
                      long *status, IVRANET_TRANSFER *transfer);
/// One GET of url with the arguments whose body is a file of at most max_size bytes, checked
/// against the SHA-256 its ETag names. Only when received, *bytes is a new buffer (free() it) of
/// *size bytes; otherwise nothing of the body is kept.
IVRANET_FILE ivranet_get_file(const char *url, const IVRANET_ARGUMENTS *args, size_t max_size,
                              unsigned char **bytes, size_t *size);
/// While set, every transfer in progress on any thread fails within about a second and new ones
/// fail at once; lets a program leave without waiting for a slow server.
void ivranet_set_abort(bool abort);
/// Parses a response text (its CR LF lines): null when it is not one the service sends.
IVRANET_DATA *ivranet_get_data_from_string(const char *text);
/// One GET of url with the arguments, parsed as ivranet_get_data_from_string does; null on failure.
IVRANET_DATA *ivranet_get_data(const char *url, const IVRANET_ARGUMENTS *args);
/// Frees a parsed response; accepts null.
void ivranet_destroy_data(IVRANET_DATA *data);

/// The text after "Error: " of an error message, or null; points into data.
const char *ivranet_get_error(const IVRANET_DATA *data);
/// The value of the entry's first field named name, or null; points into data.
const char *ivranet_get_data_entry_field(const IVRANET_DATA *data, int entry, const char *name);
/// The CR LF-ended line at *pos as a new text (free() it), advancing *pos past the CR LF; else null.
char *ivranet_get_line(const char *text, size_t length, size_t *pos);
/// libcurl's write callback; userdata is an IVRANET_BUFFER. Takes nothing (which aborts the transfer)
/// once the content would pass IVRANET_MAX_RESPONSE_BYTES.
size_t ivranet_internal_write_function(void *data, size_t size, size_t count, void *userdata);

IVRANET_END_DECLS
