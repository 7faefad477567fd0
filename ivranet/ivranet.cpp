// ivranet: argument lists, the request over libcurl and the response parser.
#include "ivranet/ivranet.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <strings.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Set by ivranet_set_abort and read by transfers on other threads, hence atomic. It is checked
// before a request starts and again in check_abort while one runs.
std::atomic<bool> abort_requested{false};

// libcurl and the TLS and directory libraries under it hold several MB resident from the moment
// they are loaded, and most sessions never reach the leaderboard: the library is opened at the
// first use instead of with the program.
struct CURL_API {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_escape) easy_escape;
    decltype(&curl_free) free;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

template <typename F> bool resolve(void *library, const char *name, F *function)
{
    *function = reinterpret_cast<F>(dlsym(library, name));
    return *function != nullptr;
}

// The loaded library, or null when it cannot be opened (every request then fails).
const CURL_API *curl_api()
{
    static const CURL_API *api = []() -> const CURL_API * {
        // The soname of the ABI the headers describe.
        void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static CURL_API a;
        decltype(&curl_global_init) global_init;
        bool found = resolve(library, "curl_global_init", &global_init) &&
                     resolve(library, "curl_easy_init", &a.easy_init) &&
                     resolve(library, "curl_easy_setopt", &a.easy_setopt) &&
                     resolve(library, "curl_easy_perform", &a.easy_perform) &&
                     resolve(library, "curl_easy_getinfo", &a.easy_getinfo) &&
                     resolve(library, "curl_easy_cleanup", &a.easy_cleanup) &&
                     resolve(library, "curl_easy_escape", &a.easy_escape) &&
                     resolve(library, "curl_free", &a.free) &&
                     resolve(library, "curl_slist_append", &a.slist_append) &&
                     resolve(library, "curl_slist_free_all", &a.slist_free_all);
        // Initialised here, once, under the guard of this static; left to the first transfer it
        // could run on two request threads at once.
        if (!found || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            dlclose(library);
            return nullptr;
        }
        return &a;
    }();
    return api;
}

// libcurl's progress callback: non-zero stops the transfer.
int check_abort(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return abort_requested ? 1 : 0;
}

// OpenSSL's digest, for a downloaded file's ETag; libcurl already brings it in, so it is opened the
// same way, at its first use.
struct CRYPTO_API {
    decltype(&EVP_Digest) digest;
    decltype(&EVP_sha256) sha256;
};

const CRYPTO_API *crypto_api()
{
    static const CRYPTO_API *api = []() -> const CRYPTO_API * {
        void *library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static CRYPTO_API a;
        if (!resolve(library, "EVP_Digest", &a.digest) || !resolve(library, "EVP_sha256", &a.sha256)) {
            dlclose(library);
            return nullptr;
        }
        return &a;
    }();
    return api;
}

// The ETag of a file answer: a SHA-256 in hexadecimal, between quotes.
constexpr size_t SHA256_HEX_DIGITS = 64;

// A file download's body and the ETag its header gave.
struct FILE_TRANSFER {
    unsigned char *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    size_t limit = 0;
    bool too_large = false;
    char etag[SHA256_HEX_DIGITS + 1] = "";
};

size_t take_file_bytes(void *data, size_t size, size_t count, void *userdata)
{
    FILE_TRANSFER *file = static_cast<FILE_TRANSFER *>(userdata);
    if (count != 0 && size > SIZE_MAX / count)
        return 0;
    size_t bytes = size * count;
    if (bytes > file->limit - file->size) {
        file->too_large = true;
        return 0;
    }
    if (file->size + bytes > file->capacity) {
        // Doubling: a replay of megabytes arrives in a handful of allocations.
        size_t capacity = file->capacity ? file->capacity : IVRANET_BUFFER_STEP;
        while (capacity < file->size + bytes)
            capacity = capacity > file->limit / 2 ? file->limit : capacity * 2;
        unsigned char *grown = static_cast<unsigned char *>(realloc(file->data, capacity));
        if (!grown)
            return 0;
        file->data = grown;
        file->capacity = capacity;
    }
    memcpy(file->data + file->size, data, bytes);
    file->size += bytes;
    return bytes;
}

// Keeps the hexadecimal SHA-256 of an `ETag: "..."` line; any other line is passed over.
size_t read_file_header(char *line, size_t size, size_t count, void *userdata)
{
    FILE_TRANSFER *file = static_cast<FILE_TRANSFER *>(userdata);
    size_t length = size * count;
    const char name[] = "etag:";
    if (length < sizeof name - 1 || strncasecmp(line, name, sizeof name - 1) != 0)
        return length;
    size_t at = sizeof name - 1;
    while (at < length && (line[at] == ' ' || line[at] == '\t'))
        at++;
    size_t end = length;
    while (end > at && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' '))
        end--;
    file->etag[0] = '\0';
    if (end - at == SHA256_HEX_DIGITS + 2 && line[at] == '"' && line[end - 1] == '"') {
        memcpy(file->etag, line + at + 1, SHA256_HEX_DIGITS);
        file->etag[SHA256_HEX_DIGITS] = '\0';
    }
    return length;
}

// Whether the body's SHA-256 is the one its ETag names; false when it cannot be computed.
bool matches_etag(const FILE_TRANSFER &file)
{
    const CRYPTO_API *crypto = crypto_api();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!crypto || strlen(file.etag) != SHA256_HEX_DIGITS ||
        !crypto->digest(file.data, file.size, digest, &length, crypto->sha256(), nullptr) ||
        length * 2 != SHA256_HEX_DIGITS)
        return false;
    const char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; i++) {
        if (tolower(static_cast<unsigned char>(file.etag[2 * i])) != hex[digest[i] >> 4] ||
            tolower(static_cast<unsigned char>(file.etag[2 * i + 1])) != hex[digest[i] & 15])
            return false;
    }
    return true;
}

// The request URL: url, then the escaped arguments as its query string.
std::string request_url(const char *url, const IVRANET_ARGUMENTS *args)
{
    size_t length = strlen(url);
    int count = args ? args->count : 0;
    for (int i = 0; i < count; i++)
        length += strlen(args->key[i]) + strlen(args->val[i]) + 2;
    std::string request;
    request.reserve(length);
    request += url;
    for (int i = 0; i < count; i++) {
        request += i == 0 ? '?' : '&';
        request += args->key[i];
        request += '=';
        request += args->val[i];
    }
    return request;
}

// The options every transfer shares: the address, its limits, and what may stop it.
void set_common_options(const CURL_API *api, CURL *curl, const std::string &request)
{
    api->easy_setopt(curl, CURLOPT_URL, request.c_str());
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, IVRANET_CONNECT_TIMEOUT_SECONDS);
    // Requests run on threads other than the main one: no signals for time-outs.
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_abort);
    api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // The address comes from a user-editable setting: speak web requests only, never open a
    // local file or another protocol's server.
    api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
}

char *copy_text(const char *text, size_t length)
{
    char *copy = static_cast<char *>(malloc(length + 1));
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Where the next CR LF CR LF starts at or after from, or npos.
size_t find_separator(const char *text, size_t length, size_t from)
{
    for (size_t i = from; i + 4 <= length; i++) {
        if (text[i] == '\r' && text[i + 1] == '\n' && text[i + 2] == '\r' && text[i + 3] == '\n')
            return i;
    }
    return std::string::npos;
}

// Counts the CR LF pairs lying wholly in [begin, end). Two separators that overlap make begin
// equal to end, which gives 0.
size_t count_lines(const char *text, size_t begin, size_t end)
{
    size_t lines = 0;
    for (size_t i = begin; i + 1 < end; i++) {
        if (text[i] == '\r' && text[i + 1] == '\n')
            lines++;
    }
    return lines;
}

// Accepts an entry that was only partly built: fields stays 0 until the slot array exists, and
// unfilled slots are null.
void destroy_entry(IVRANET_DATA_ENTRY *entry)
{
    if (!entry)
        return;
    for (int i = 0; i < entry->fields; i++) {
        if (entry->field[i]) {
            free(entry->field[i]->name);
            free(entry->field[i]->value);
            free(entry->field[i]);
        }
    }
    free(entry->field);
    free(entry);
}

// Splits " name: value" (leading and separator characters ignored); null when there is no ":".
IVRANET_DATA_FIELD *make_field(const char *line)
{
    size_t length = strlen(line);
    if (length < 2)
        return nullptr;
    // The search starts after the leading character, so a colon in first place does not end the
    // name. Only the first colon found splits the line; later ones stay in the value.
    const char *colon = static_cast<const char *>(memchr(line + 1, ':', length - 1));
    if (!colon)
        return nullptr;
    IVRANET_DATA_FIELD *field = static_cast<IVRANET_DATA_FIELD *>(calloc(1, sizeof(IVRANET_DATA_FIELD)));
    if (!field)
        return nullptr;
    // Steps over the colon and the separator after it. In " name: Ann" the colon is at 5, so the
    // name is the 4 characters from index 1 and the value starts at 7. In " a:" the start would be
    // 4 in a text of length 3, so it is pulled back to 3.
    size_t value_start = static_cast<size_t>(colon - line) + 2;
    // A line that ends at the colon or its separator has an empty value.
    if (value_start > length)
        value_start = length;
    field->name = copy_text(line + 1, static_cast<size_t>(colon - line) - 1);
    field->value = copy_text(line + value_start, length - value_start);
    if (!field->name || !field->value) {
        free(field->name);
        free(field->value);
        free(field);
        return nullptr;
    }
    return field;
}

// Wraps a plain answer as data with only a header. calloc leaves entries at 0 and entry null, so
// field lookups find nothing and ivranet_destroy_data needs no special case.
IVRANET_DATA *make_message(const char *text)
{
    IVRANET_DATA *data = static_cast<IVRANET_DATA *>(calloc(1, sizeof(IVRANET_DATA)));
    if (!data)
        return nullptr;
    data->header = copy_text(text, strlen(text));
    if (!data->header) {
        free(data);
        return nullptr;
    }
    return data;
}

} // namespace

IVRANET_ARGUMENTS *ivranet_create_arguments(void)
{
    return static_cast<IVRANET_ARGUMENTS *>(calloc(1, sizeof(IVRANET_ARGUMENTS)));
}

bool ivranet_add_argument(IVRANET_ARGUMENTS *args, const char *name, const char *value)
{
    const CURL_API *curl = curl_api();
    if (!curl || !args || !name || !value || args->count >= IVRANET_MAX_ARGUMENTS)
        return false;
    char *escaped_name = curl->easy_escape(nullptr, name, 0);
    if (!escaped_name)
        return false;
    char *escaped_value = curl->easy_escape(nullptr, value, 0);
    if (!escaped_value) {
        curl->free(escaped_name);
        return false;
    }
    args->key[args->count] = escaped_name;
    args->val[args->count] = escaped_value;
    args->count++;
    return true;
}

void ivranet_destroy_arguments(IVRANET_ARGUMENTS *args)
{
    if (!args)
        return;
    // Arguments exist only once the library is loaded.
    for (int i = 0; i < args->count; i++) {
        curl_api()->free(args->key[i]);
        curl_api()->free(args->val[i]);
    }
    free(args);
}

size_t ivranet_internal_write_function(void *data, size_t size, size_t count, void *userdata)
{
    IVRANET_BUFFER *buffer = static_cast<IVRANET_BUFFER *>(userdata);
    if (count != 0 && size > SIZE_MAX / count)
        return 0;
    size_t bytes = size * count;
    // The stored size never passes the limit, so this subtraction cannot wrap, whereas adding
    // bytes to the size first could.
    if (bytes > IVRANET_MAX_RESPONSE_BYTES - buffer->size)
        return 0;
    if (buffer->size + bytes + 1 >= buffer->capacity) {
        // Rounds the content down to a whole step and adds one: 5000 bytes give 4096 + 4096 =
        // 8192. The result is always greater than the content, which leaves room for the
        // terminator.
        size_t capacity =
            (buffer->size + bytes) / IVRANET_BUFFER_STEP * IVRANET_BUFFER_STEP + IVRANET_BUFFER_STEP;
        // Held in a separate pointer because the old block stays valid when realloc fails, and
        // ivranet_post_raw_reply still has to free it.
        char *grown = static_cast<char *>(realloc(buffer->data, capacity));
        if (!grown)
            return 0;
        buffer->data = grown;
        buffer->capacity = capacity;
    }
    memcpy(buffer->data + buffer->size, data, bytes);
    buffer->size += bytes;
    // The terminator is not counted in size, so the next chunk overwrites it.
    buffer->data[buffer->size] = '\0';
    return bytes;
}

char *ivranet_get_raw_data(const char *url, const IVRANET_ARGUMENTS *args)
{
    return ivranet_get_raw_reply(url, args, nullptr);
}

char *ivranet_get_raw_reply(const char *url, const IVRANET_ARGUMENTS *args, long *status)
{
    return ivranet_post_raw_reply(url, args, nullptr, 0, status);
}

char *ivranet_post_raw_reply(const char *url, const IVRANET_ARGUMENTS *args, const void *body, size_t size,
                             long *status)
{
    char *reply = ivranet_request(url, args, body, size, status, nullptr);
    if (!reply && status)
        *status = 0;
    return reply;
}

char *ivranet_request(const char *url, const IVRANET_ARGUMENTS *args, const void *body, size_t size,
                      long *status, IVRANET_TRANSFER *transfer)
{
    IVRANET_TRANSFER unused;
    if (!transfer)
        transfer = &unused;
    if (status)
        *status = 0;
    *transfer = IVRANET_TRANSFER_UNREACHED;
    const CURL_API *api = curl_api();
    if (!url || abort_requested || !api)
        return nullptr;
    IVRANET_BUFFER buffer = {static_cast<char *>(calloc(1, IVRANET_BUFFER_STEP)), 0, IVRANET_BUFFER_STEP};
    if (!buffer.data)
        return nullptr;

    const std::string request = request_url(url, args);

    CURL *curl = api->easy_init();
    CURLcode result = CURLE_FAILED_INIT;
    if (curl) {
        set_common_options(api, curl, request);
        api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, ivranet_internal_write_function);
        api->easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
        api->easy_setopt(curl, CURLOPT_TIMEOUT, IVRANET_TIMEOUT_SECONDS);
        // A declared length over the limit is refused before any of the body is read.
        api->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(IVRANET_MAX_RESPONSE_BYTES));
        curl_slist *headers = nullptr;
        if (body) {
            headers = api->slist_append(headers, "Content-Type: application/octet-stream");
            api->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            api->easy_setopt(curl, CURLOPT_POSTFIELDS, body);
            api->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        }
        result = api->easy_perform(curl);
        api->slist_free_all(headers);
        long code = 0;
        api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        // Until the request's bytes went out over the connection (and TLS), nothing was reached that
        // could have answered.
        long sent = 0;
        api->easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
        if (result == CURLE_OK)
            *transfer = IVRANET_TRANSFER_DONE;
        else if (result == CURLE_ABORTED_BY_CALLBACK || (sent <= 0 && code == 0))
            *transfer = IVRANET_TRANSFER_UNREACHED;
        else if (result == CURLE_OPERATION_TIMEDOUT)
            *transfer = IVRANET_TRANSFER_TIMED_OUT;
        else
            *transfer = IVRANET_TRANSFER_BROKEN;
        if (status && *transfer != IVRANET_TRANSFER_UNREACHED)
            *status = code;
        api->easy_cleanup(curl);
    }
    if (result != CURLE_OK) {
        free(buffer.data);
        return nullptr;
    }
    return buffer.data;
}

IVRANET_FILE ivranet_get_file(const char *url, const IVRANET_ARGUMENTS *args, size_t max_size,
                              unsigned char **bytes, size_t *size)
{
    const CURL_API *api = curl_api();
    if (!url || !bytes || !size || abort_requested || !api)
        return IVRANET_FILE_UNANSWERED;
    FILE_TRANSFER file;
    file.limit = max_size;
    const std::string request = request_url(url, args);
    CURL *curl = api->easy_init();
    if (!curl)
        return IVRANET_FILE_UNANSWERED;
    set_common_options(api, curl, request);
    api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_file_bytes);
    api->easy_setopt(curl, CURLOPT_WRITEDATA, &file);
    api->easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_file_header);
    api->easy_setopt(curl, CURLOPT_HEADERDATA, &file);
    api->easy_setopt(curl, CURLOPT_TIMEOUT, IVRANET_FILE_TIMEOUT_SECONDS);
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, IVRANET_FILE_LOW_SPEED_BYTES);
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, IVRANET_FILE_LOW_SPEED_SECONDS);
    api->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_size));
    CURLcode result = api->easy_perform(curl);
    // Also after a failure: 0 tells that no answer began.
    long status = 0;
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    api->easy_cleanup(curl);

    IVRANET_FILE outcome = IVRANET_FILE_DAMAGED;
    if (result == CURLE_FILESIZE_EXCEEDED || (result == CURLE_WRITE_ERROR && file.too_large))
        outcome = IVRANET_FILE_TOO_LARGE;
    else if (result == CURLE_OPERATION_TIMEDOUT && status != 0)
        outcome = IVRANET_FILE_TOO_SLOW;
    else if (result == CURLE_PARTIAL_FILE)
        outcome = IVRANET_FILE_DAMAGED;
    else if (result != CURLE_OK || status >= 500)
        outcome = IVRANET_FILE_UNANSWERED;
    else if (status == 404)
        outcome = IVRANET_FILE_MISSING;
    else if (status == 200 && matches_etag(file))
        outcome = IVRANET_FILE_RECEIVED;
    if (outcome != IVRANET_FILE_RECEIVED) {
        free(file.data);
        return outcome;
    }
    // An empty body still gives the caller a buffer of its own to free.
    *bytes = file.data ? file.data : static_cast<unsigned char *>(malloc(1));
    *size = file.size;
    return *bytes ? IVRANET_FILE_RECEIVED : IVRANET_FILE_UNANSWERED;
}

void ivranet_set_abort(bool abort)
{
    abort_requested = abort;
}

char *ivranet_get_line(const char *text, size_t length, size_t *pos)
{
    if (!text || !pos || *pos >= length)
        return nullptr;
    const char *start = text + *pos;
    const char *cr = static_cast<const char *>(memchr(start, '\r', length - *pos));
    // A CR that is the last byte or has no LF after it ends the reading, with *pos unmoved; no
    // later CR is tried. Text after the final CR LF is therefore never returned.
    if (!cr || static_cast<size_t>(cr - text) + 1 >= length || cr[1] != '\n')
        return nullptr;
    char *line = copy_text(start, static_cast<size_t>(cr - start));
    if (line)
        *pos = static_cast<size_t>(cr - text) + 2;
    return line;
}

IVRANET_DATA *ivranet_get_data_from_string(const char *text)
{
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    // Only the start is compared, and the whole text becomes the header. This comes first because
    // a message need not contain the empty line that a table must have.
    if (strncmp(text, "ack", 3) == 0 || (length >= 5 && strncmp(text, "Error", 5) == 0))
        return make_message(text);

    // Every CR LF CR LF is an empty line: the first ends the header, each further one closes an
    // entry. Searching on from the second CR LF counts every one of a run of empty lines.
    size_t separators = 0;
    size_t fields = 0;
    size_t previous = std::string::npos;
    for (size_t at = find_separator(text, length, 0); at != std::string::npos;
         at = find_separator(text, length, at + 2)) {
        if (previous != std::string::npos) {
            // The end at + 2 takes in the CR LF that closes the entry's last line. For a header,
            // an empty line, two field lines and an empty line, this counts 2 lines, and the 2
            // separators make 1 entry with 2 slots.
            size_t lines = count_lines(text, previous + 4, at + 2);
            if (lines > fields)
                fields = lines;
        }
        previous = at;
        separators++;
    }
    if (separators == 0)
        return nullptr;
    size_t entries = separators - 1;
    // The limit is divided by fields because multiplying entries by fields could overflow.
    if (entries > INT_MAX || (fields > 0 && entries > IVRANET_MAX_FIELD_SLOTS / fields))
        return nullptr;

    IVRANET_DATA *data = static_cast<IVRANET_DATA *>(calloc(1, sizeof(IVRANET_DATA)));
    if (!data)
        return nullptr;
    if (entries > 0) {
        data->entry = static_cast<IVRANET_DATA_ENTRY **>(calloc(entries, sizeof(IVRANET_DATA_ENTRY *)));
        if (!data->entry) {
            free(data);
            return nullptr;
        }
    }
    // Set before the entries are made, so that ivranet_destroy_data can walk the whole array after
    // a failure; the ones not yet made are null.
    data->entries = static_cast<int>(entries);
    for (size_t i = 0; i < entries; i++) {
        IVRANET_DATA_ENTRY *entry = static_cast<IVRANET_DATA_ENTRY *>(calloc(1, sizeof(IVRANET_DATA_ENTRY)));
        data->entry[i] = entry;
        if (!entry) {
            ivranet_destroy_data(data);
            return nullptr;
        }
        if (fields > 0) {
            entry->field = static_cast<IVRANET_DATA_FIELD **>(calloc(fields, sizeof(IVRANET_DATA_FIELD *)));
            if (!entry->field) {
                ivranet_destroy_data(data);
                return nullptr;
            }
            entry->fields = static_cast<int>(fields);
        }
    }

    size_t pos = 0;
    data->header = ivranet_get_line(text, length, &pos);
    if (!data->header) {
        ivranet_destroy_data(data);
        return nullptr;
    }
    // -1 until the header's empty line; lines outside the counted entries are dropped.
    long current = -1;
    int slot = 0;
    while (char *line = ivranet_get_line(text, length, &pos)) {
        // The header's empty line moves current from -1 to 0. With one entry, its closing line
        // makes current 1, equal to entries, so whatever follows is dropped.
        if (line[0] == '\0') {
            current++;
            slot = 0;
        } else if (current >= 0 && static_cast<size_t>(current) < entries) {
            IVRANET_DATA_ENTRY *entry = data->entry[current];
            if (slot < entry->fields) {
                // slot advances only when a field was made, so a line without a colon leaves no
                // gap.
                IVRANET_DATA_FIELD *field = make_field(line);
                if (field)
                    entry->field[slot++] = field;
            }
        }
        free(line);
    }
    return data;
}

IVRANET_DATA *ivranet_get_data(const char *url, const IVRANET_ARGUMENTS *args)
{
    char *raw = ivranet_get_raw_data(url, args);
    if (!raw)
        return nullptr;
    IVRANET_DATA *data = ivranet_get_data_from_string(raw);
    // The parsed data holds copies of its texts, so the raw body can go at once.
    free(raw);
    return data;
}

void ivranet_destroy_data(IVRANET_DATA *data)
{
    if (!data)
        return;
    for (int i = 0; i < data->entries; i++)
        destroy_entry(data->entry[i]);
    free(data->entry);
    free(data->header);
    free(data);
}

const char *ivranet_get_error(const IVRANET_DATA *data)
{
    // "Error: " is 7 characters, and at least one more is required, so an error without text gives
    // null.
    if (!data || !data->header || strncmp(data->header, "Error", 5) != 0 || strlen(data->header) < 8)
        return nullptr;
    return data->header + 7;
}

const char *ivranet_get_data_entry_field(const IVRANET_DATA *data, int entry, const char *name)
{
    if (!data || !name || entry < 0 || entry >= data->entries)
        return nullptr;
    const IVRANET_DATA_ENTRY *e = data->entry[entry];
    // Names must match exactly, case included. An entry shorter than the longest one has null
    // slots at its end, which are passed over.
    for (int i = 0; i < e->fields; i++) {
        if (e->field[i] && e->field[i]->name && strcmp(e->field[i]->name, name) == 0)
            return e->field[i]->value;
    }
    return nullptr;
}
