// The score queue file: one score a line, "id mode score token name" (the token "-" when the game
// was played on a seed of its own; lines of older games, "id mode score name", have none), the name
// percent-escaped so that no space or line break of it can split a line. The file is outside input: it is
// read only as a regular file, only up to its size limit and its number of scores, and a line that is
// not a well-formed score is skipped; the lines beyond either limit are kept through every rewrite.
#include "game/net/score_queue.h"

#include "game/random_hex.h"

#include "ovx/chars.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

std::mutex queue_lock;
std::string queue_path; // guarded by queue_lock

constexpr char HEX[] = "0123456789abcdef";
constexpr size_t MAX_SCORE_DIGITS = 20;

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool must_escape(unsigned char c)
{
    return c <= ' ' || c == '%' || c == 0x7f;
}

void append_escaped(std::string &out, const char *text)
{
    for (const char *p = text; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (must_escape(c)) {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += *p;
        }
    }
}

// Copies [begin, end) into field when it is a token of at most size - 1 printable characters.
bool read_token(const char *begin, const char *end, char *field, size_t size)
{
    size_t length = static_cast<size_t>(end - begin);
    if (length == 0 || length >= size)
        return false;
    for (const char *p = begin; p < end; p++)
        if (must_escape(static_cast<unsigned char>(*p)) || static_cast<unsigned char>(*p) > 0x7f)
            return false;
    memcpy(field, begin, length);
    field[length] = '\0';
    return true;
}

bool read_id(const char *begin, const char *end, char *id)
{
    if (end - begin != IVRANET_SCORE_ID_DIGITS)
        return false;
    for (const char *p = begin; p < end; p++)
        if (!is_hex(*p))
            return false;
    memcpy(id, begin, IVRANET_SCORE_ID_DIGITS);
    id[IVRANET_SCORE_ID_DIGITS] = '\0';
    return true;
}

bool read_score(const char *begin, const char *end, uint64_t *score)
{
    size_t length = static_cast<size_t>(end - begin);
    if (length == 0 || length > MAX_SCORE_DIGITS)
        return false;
    uint64_t value = 0;
    for (const char *p = begin; p < end; p++) {
        if (*p < '0' || *p > '9')
            return false;
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *score = value;
    return true;
}

bool read_name(const char *begin, const char *end, char *name, size_t size)
{
    size_t n = 0;
    for (const char *p = begin; p < end; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '%') {
            if (end - p < 3)
                return false;
            int high = ovx_hex_value(p[1]), low = ovx_hex_value(p[2]);
            if (high < 0 || low < 0 || (high == 0 && low == 0))
                return false;
            c = static_cast<unsigned char>(high * 16 + low);
            p += 2;
        } else if (must_escape(c)) {
            return false;
        }
        if (n + 1 >= size)
            return false;
        name[n++] = static_cast<char>(c);
    }
    name[n] = '\0';
    return true;
}

bool read_game_token(const char *begin, const char *end, char *token)
{
    token[0] = '\0';
    if (end - begin == 1 && *begin == '-')
        return true;
    if (end - begin != IVRANET_TOKEN_DIGITS)
        return false;
    for (const char *p = begin; p < end; p++)
        if (!is_hex(*p))
            return false;
    memcpy(token, begin, IVRANET_TOKEN_DIGITS);
    token[IVRANET_TOKEN_DIGITS] = '\0';
    return true;
}

bool parse_line(const char *begin, const char *end, QUEUED_SCORE *entry)
{
    const char *cut[4];
    const char *p = begin;
    int cuts = 0;
    for (; cuts < 4; cuts++) {
        cut[cuts] = static_cast<const char *>(memchr(p, ' ', static_cast<size_t>(end - p)));
        if (!cut[cuts])
            break;
        p = cut[cuts] + 1;
    }
    if (cuts < 3)
        return false;
    // A name holds no space, so four fields and a name are a line with a token.
    const char *name = cuts == 4 ? cut[3] + 1 : cut[2] + 1;
    entry->token[0] = '\0';
    return read_id(begin, cut[0], entry->id) &&
           read_token(cut[0] + 1, cut[1], entry->mode, sizeof(entry->mode)) &&
           read_score(cut[1] + 1, cut[2], &entry->score) &&
           (cuts == 3 || read_game_token(cut[2] + 1, cut[3], entry->token)) &&
           read_name(name, end, entry->name, sizeof(entry->name));
}

// Where the lines not taken begin in the file, when some are: beyond the scores kept or the bytes read.
constexpr off_t NO_REST = -1;

// Every well-formed score of the file up to the limits, oldest first, and in *rest the offset from
// which the file holds lines not taken (NO_REST: none); queue_lock held.
std::vector<QUEUED_SCORE> read_all(off_t *rest = nullptr)
{
    std::vector<QUEUED_SCORE> entries;
    if (rest)
        *rest = NO_REST;
    if (queue_path.empty())
        return entries;
    const char *path = queue_path.c_str();
    // Non-blocking, so that a FIFO put in the file's place cannot stop the open.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            printf("%s: cannot be read (%s), no queued score read\n", path, strerror(errno));
        return entries;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        printf("%s: not a regular file, no queued score read\n", path);
        close(fd);
        return entries;
    }
    const bool longer = static_cast<uint64_t>(st.st_size) > SCORE_QUEUE_MAX_FILE_BYTES;
    std::string text(longer ? SCORE_QUEUE_MAX_FILE_BYTES : static_cast<size_t>(st.st_size), '\0');
    size_t size = 0;
    while (size < text.size()) {
        ssize_t got = read(fd, &text[size], text.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += static_cast<size_t>(got);
    }
    close(fd);
    if (longer)
        printf("%s: larger than %zu bytes, only the scores before that read now\n", path,
               SCORE_QUEUE_MAX_FILE_BYTES);

    int damaged = 0;
    bool carry = longer; // the bytes not read are kept
    size_t pos = 0;
    const char *data = text.data();
    while (pos < size) {
        const char *line_end = static_cast<const char *>(memchr(data + pos, '\n', size - pos));
        // An unended last line, or one longer than all the bytes read, which no score is: damage,
        // which would otherwise stop the queue for good.
        if (!line_end && (!longer || pos == 0)) {
            damaged++;
            carry = false;
            break;
        }
        if (!line_end || static_cast<int>(entries.size()) >= SCORE_QUEUE_MAX_SCORES) {
            // Not taken now, but a rewrite keeps it: it is read once the scores before it are sent.
            if (rest)
                *rest = static_cast<off_t>(pos);
            break;
        }
        QUEUED_SCORE entry;
        if (parse_line(data + pos, line_end, &entry))
            entries.push_back(entry);
        else
            damaged++;
        pos = static_cast<size_t>(line_end - data) + 1;
    }
    if (carry && rest && *rest == NO_REST)
        *rest = static_cast<off_t>(size);
    if (damaged > 0)
        printf("%s: %d damaged lines skipped\n", path, damaged);
    return entries;
}

bool write_fully(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Appends the old file's bytes from offset on to fd, a piece at a time so that memory stays bounded.
bool copy_rest(int fd, off_t offset)
{
    int old = open(queue_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (old < 0 || fstat(old, &st) != 0 || !S_ISREG(st.st_mode) || lseek(old, offset, SEEK_SET) != offset) {
        if (old >= 0)
            close(old);
        return false;
    }
    std::string piece(size_t{1} << 16, '\0');
    bool copied = true;
    for (;;) {
        ssize_t got = read(old, &piece[0], piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        if (!write_fully(fd, piece.substr(0, static_cast<size_t>(got)))) {
            copied = false;
            break;
        }
    }
    close(old);
    return copied;
}

// Replaces the file by one holding these scores and then, byte for byte, the old file's lines from
// offset rest on (the ones not taken): a new file beside it, flushed to disk, renamed over it, and
// the folder flushed, so that a crash at any point leaves one whole file.
bool write_all(const std::vector<QUEUED_SCORE> &entries, off_t rest)
{
    if (queue_path.empty())
        return false;
    std::string text;
    for (const QUEUED_SCORE &e : entries) {
        text += e.id;
        text += ' ';
        text += e.mode;
        text += ' ';
        text += std::to_string(e.score);
        text += ' ';
        text += e.token[0] ? e.token : "-";
        text += ' ';
        append_escaped(text, e.name);
        text += '\n';
    }
    std::string temp = queue_path + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        printf("%s: cannot be written (%s)\n", queue_path.c_str(), strerror(errno));
        return false;
    }
    bool written = write_fully(fd, text) && (rest == NO_REST || copy_rest(fd, rest)) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(temp.c_str(), queue_path.c_str()) != 0) {
        printf("%s: cannot be written (%s)\n", queue_path.c_str(), strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    std::string folder = queue_path.substr(0, queue_path.find_last_of('/') + 1);
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace

void score_queue_set_file(const char *path)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    queue_path = path ? path : "";
}

bool score_queue_make_id(char *id, size_t size)
{
    return size >= IVRANET_SCORE_ID_DIGITS + 1 && random_hex(id, IVRANET_SCORE_ID_DIGITS);
}

bool score_queue_add(const QUEUED_SCORE *entry)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    off_t rest;
    std::vector<QUEUED_SCORE> entries = read_all(&rest);
    if (static_cast<int>(entries.size()) >= SCORE_QUEUE_MAX_SCORES || rest != NO_REST) {
        printf("%s: already holds as many scores as it keeps, the new one is not kept\n", queue_path.c_str());
        return false;
    }
    entries.push_back(*entry);
    return write_all(entries, NO_REST);
}

bool score_queue_after(const char *id, QUEUED_SCORE *entry)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    std::vector<QUEUED_SCORE> entries = read_all();
    size_t next = 0;
    if (id) {
        while (next < entries.size() && strcmp(entries[next].id, id) != 0)
            next++;
        next++;
    }
    if (next >= entries.size())
        return false;
    *entry = entries[next];
    return true;
}

bool score_queue_remove(const char *id)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    off_t rest;
    std::vector<QUEUED_SCORE> entries = read_all(&rest);
    std::vector<QUEUED_SCORE> kept;
    for (const QUEUED_SCORE &e : entries)
        if (strcmp(e.id, id) != 0)
            kept.push_back(e);
    return write_all(kept, rest);
}

bool score_queue_holds_game(const char *mode)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    for (const QUEUED_SCORE &e : read_all())
        if (e.token[0] && !strcmp(e.mode, mode))
            return true;
    return false;
}

int score_queue_length()
{
    std::lock_guard<std::mutex> hold(queue_lock);
    return static_cast<int>(read_all().size());
}
