// The score queue file: one score a line, "id mode score name", the name percent-escaped so that
// no space or line break of it can split a line. The file is outside input: it is read only as a
// regular file, only up to its size limit, and a line that is not a well-formed score is skipped.
#include "game/net/score_queue.h"

#include "ovx/chars.h"

#include <fcntl.h>
#include <sys/random.h>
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

bool parse_line(const char *begin, const char *end, QUEUED_SCORE *entry)
{
    const char *cut[3];
    const char *p = begin;
    for (const char *&c : cut) {
        c = static_cast<const char *>(memchr(p, ' ', static_cast<size_t>(end - p)));
        if (!c)
            return false;
        p = c + 1;
    }
    return read_id(begin, cut[0], entry->id) &&
           read_token(cut[0] + 1, cut[1], entry->mode, sizeof(entry->mode)) &&
           read_score(cut[1] + 1, cut[2], &entry->score) &&
           read_name(cut[2] + 1, end, entry->name, sizeof(entry->name));
}

// Every well-formed score of the file, oldest first; queue_lock held.
std::vector<QUEUED_SCORE> read_all()
{
    std::vector<QUEUED_SCORE> entries;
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
        printf("%s: larger than %zu bytes, only the scores before that read\n", path,
               SCORE_QUEUE_MAX_FILE_BYTES);

    int damaged = 0;
    size_t pos = 0;
    const char *data = text.data();
    while (pos < size) {
        const char *line_end = static_cast<const char *>(memchr(data + pos, '\n', size - pos));
        if (!line_end) {
            // A line cut off by the size limit is no entry; one cut off otherwise is damage.
            damaged += longer ? 0 : 1;
            break;
        }
        QUEUED_SCORE entry;
        if (static_cast<int>(entries.size()) < SCORE_QUEUE_MAX_SCORES &&
            parse_line(data + pos, line_end, &entry))
            entries.push_back(entry);
        else
            damaged++;
        pos = static_cast<size_t>(line_end - data) + 1;
    }
    if (damaged > 0)
        printf("%s: %d damaged or surplus lines skipped\n", path, damaged);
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

// Replaces the file by one holding exactly these scores: a new file beside it, flushed to disk,
// renamed over it, and the folder flushed, so that a crash at any point leaves one whole file.
bool write_all(const std::vector<QUEUED_SCORE> &entries)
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
        append_escaped(text, e.name);
        text += '\n';
    }
    std::string temp = queue_path + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        printf("%s: cannot be written (%s)\n", queue_path.c_str(), strerror(errno));
        return false;
    }
    bool written = write_fully(fd, text) && fsync(fd) == 0;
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
    if (size < IVRANET_SCORE_ID_DIGITS + 1)
        return false;
    unsigned char bytes[IVRANET_SCORE_ID_DIGITS / 2];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            printf("getrandom: %s, no score id made\n", strerror(errno));
            return false;
        }
        got += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < sizeof(bytes); i++) {
        id[2 * i] = HEX[bytes[i] >> 4];
        id[2 * i + 1] = HEX[bytes[i] & 15];
    }
    id[IVRANET_SCORE_ID_DIGITS] = '\0';
    return true;
}

bool score_queue_add(const QUEUED_SCORE *entry)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    std::vector<QUEUED_SCORE> entries = read_all();
    if (static_cast<int>(entries.size()) >= SCORE_QUEUE_MAX_SCORES) {
        printf("%s: already holds %d scores, the new one is not kept\n", queue_path.c_str(),
               SCORE_QUEUE_MAX_SCORES);
        return false;
    }
    entries.push_back(*entry);
    return write_all(entries);
}

bool score_queue_oldest(QUEUED_SCORE *entry)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    std::vector<QUEUED_SCORE> entries = read_all();
    if (entries.empty())
        return false;
    *entry = entries.front();
    return true;
}

bool score_queue_remove(const char *id)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    std::vector<QUEUED_SCORE> entries = read_all();
    std::vector<QUEUED_SCORE> kept;
    for (const QUEUED_SCORE &e : entries)
        if (strcmp(e.id, id) != 0)
            kept.push_back(e);
    return write_all(kept);
}

int score_queue_length()
{
    std::lock_guard<std::mutex> hold(queue_lock);
    return static_cast<int>(read_all().size());
}
