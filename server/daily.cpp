/*
 * Decides which UTC day a daily board belongs to, whether it may be played or scored now, and
 * which seed it gets. Days are compared as YYYYMMDD text made by daily_day, and the current time
 * comes from the service's clock, so its offset moves these checks too. The seed depends only on
 * the secret and the board, so nothing is stored per day.
 */
#include "server/daily.h"

#include "server/clock.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <ctime>

namespace
{

constexpr int64_t DAY_MS = 24 * 3600 * 1000;

bool is_date(const std::string &text)
{
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    tm day{};
    day.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    day.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    day.tm_mday = std::stoi(text.substr(6, 2));
    // 20230230 comes back as 20230302, so it is refused.
    time_t t = timegm(&day);
    // timegm carries a day past its month's end into the next; a real date comes back as it went.
    return t != static_cast<time_t>(-1) && daily_day(static_cast<int64_t>(t) * 1000) == text;
}

} // namespace

bool daily_is(const BOARD_KEY &board)
{
    return board.mode == DAILY_MODE;
}

std::string daily_day(int64_t ms)
{
    // Rounds down before the epoch too: -1 ms becomes second -1, which is in the previous day, not
    // second 0.
    time_t t = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    tm day;
    char text[40] = "";
    if (gmtime_r(&t, &day))
        snprintf(text, sizeof text, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return text;
}

std::string daily_today()
{
    return daily_day(clock_now_ms());
}

int64_t daily_seconds_left()
{
    int64_t now = clock_now_ms();
    // The second remainder keeps this in 0 to DAY_MS - 1 even when the time is negative.
    int64_t into = ((now % DAY_MS) + DAY_MS) % DAY_MS;
    // Rounded up, so the result runs from 86400 at midnight to 1 in the last millisecond, never 0.
    return (DAY_MS - into + 999) / 1000;
}

uint64_t daily_seed(const std::string &secret, const BOARD_KEY &board)
{
    // The NULs keep the fields apart, so "a" with "bc" hashes differently from "ab" with "c".
    const std::string text = board.game + '\0' + board.version + '\0' + board.option;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest, &size);
    uint64_t seed = 0;
    for (unsigned int i = 0; i < 8 && i < size; i++)
        seed = seed << 8 | digest[i];
    return seed;
}

std::string daily_check_seed(const BOARD_KEY &board)
{
    std::string today = daily_today();
    return board.option == today ? std::string()
                                 : "the daily challenge is the one of today, " + today + " (UTC)";
}

std::string daily_check_insert(const BOARD_KEY &board)
{
    if (!is_date(board.option))
        return "a daily challenge's option is its UTC date, YYYYMMDD";
    int64_t now = clock_now_ms();
    // Yesterday's date passes while less than DAILY_LATE_SECONDS of today has gone.
    if (board.option == daily_day(now) || board.option == daily_day(now - DAILY_LATE_SECONDS * 1000))
        return std::string();
    // Fixed-width dates sort as text in calendar order.
    return board.option > daily_day(now) ? "that day's challenge has not begun"
                                         : "that day's challenge is over";
}
