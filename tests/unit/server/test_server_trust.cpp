// Cheats against the real service, over SQLite and PostgreSQL, with the real verifier: each row
// tries one, and ends with its verdict and off the default page, query and API, or refused with
// nothing stored; the honest row (an issued seed, a short real game sent after its length) ends
// verified and listed. Then the replays the service keeps: each player's best verified one only,
// served as uploaded.
#include "game/play/game.h"
#include "game/record/bot.h"
#include "game/record/headless.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "ivranet/ivranet.h"
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"
#include "support/net_db.h"
#include "support/net_server.h"
#include "support/play_sim.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int TICKS = 300; // five seconds of play
// The bot's first minute can be any player's (standing in the middle, shooting straight at what
// comes); by a minute and a half it has dodged and led its shots.
constexpr int BOT_TICKS = 5400;
const std::string ETERNAL = "game=vexmoor&version=1.1&mode=Eternal&option=0";
const std::string STORY = "game=vexmoor&version=1.1&mode=Story&option=0";

std::string key_of(char c)
{
    return std::string(64, c);
}

std::string id_of(int n)
{
    char id[33];
    snprintf(id, sizeof id, "%032x", n);
    return id;
}

struct ISSUED {
    uint64_t seed = 0;
    std::string token;
    std::string counts; // a daily challenge's: "1" while the key has sent no score that day
};

ISSUED issue(int port, const std::string &board, const std::string &key, const std::string &name)
{
    NetResponse r =
        net_get(port, "/ivranet2/leaderboards/seed.php?" + board + "&name=" + name + "&key=" + key);
    ISSUED g;
    char token[64] = "";
    const char *at = strstr(r.body.c_str(), " seed: ");
    const char *tok = strstr(r.body.c_str(), " token: ");
    EXPECT_TRUE(at && tok && r.status == 200) << r.body;
    if (at && tok && sscanf(at, " seed: %" SCNu64, &g.seed) == 1 && sscanf(tok, " token: %40s", token) == 1)
        g.token = token;
    if (const char *counts = strstr(r.body.c_str(), " counts: "))
        g.counts = std::string(counts + 9, strcspn(counts + 9, "\r"));
    EXPECT_EQ(g.token.size(), 32u) << r.body;
    return g;
}

std::string insert(int port, const std::string &board, const std::string &name, uint64_t points,
                   const std::string &id, const std::string &key, const std::string &token)
{
    std::string target = "/ivranet2/leaderboards/insert.php?" + board + "&name=" + name +
                         "&score=" + std::to_string(ivranet_encode_score(points)) + "&id=" + id;
    if (!key.empty())
        target += "&key=" + key;
    if (!token.empty())
        target += "&token=" + token;
    return net_get(port, target).body;
}

std::string upload(const NetServer &server, const char *mode, const std::string &id,
                   const std::string &replay, const std::string &option = "0")
{
    std::string url = server.base() + IVRANET_REPLAY_PATH;
    IVRANET_UPLOAD sent = ivranet_send_replay(url.c_str(), "vexmoor", "1.1", mode, option.c_str(), id.c_str(),
                                              replay.data(), replay.size());
    return sent == IVRANET_UPLOAD_STORED ? "ack" : sent == IVRANET_UPLOAD_REFUSED ? "refused" : "other";
}

// A player at a human's pace: the bot's answer taken every sixth tick and held, a random move on
// one tick in four, the aim off by up to 0.4 rad.
std::mt19937 hands(5);
PLAYER_INPUT held{};
void human(PLAYER_INPUT *input)
{
    if (player[0].tick % 6 == 0)
        bot_input(&held);
    *input = held;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    if (unit(hands) < 0.25f)
        input->held = static_cast<uint8_t>(hands() & 15);
    float turn = (2.0f * unit(hands) - 1.0f) * 0.4f;
    float cx = player[0].x + 16.0f, cy = player[0].y + 16.0f, dx = input->x - cx, dy = input->y - cy;
    input->x = cx + dx * std::cos(turn) - dy * std::sin(turn);
    input->y = cy + dx * std::sin(turn) + dy * std::cos(turn);
}

struct GAME {
    uint64_t seed;
    int32_t mode;
    bool bot;
    int32_t ticks;
    std::string replay; // filled by play_games
    int32_t score;
};

// Plays the games in a child process (the framework starts once per process) and keeps their replays.
bool play_games(std::vector<GAME> *games)
{
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        if (!play_sim_start())
            _exit(2);
        replay_keep_files = false;
        for (GAME &g : *games) {
            // The same hands on the same seed play the same game, however long it goes on.
            hands.seed(5);
            held = PLAYER_INPUT{};
            player_input_source = g.bot ? bot_input : human;
            headless_play(g.mode, g.seed, CONTROLLER_TYPE_MOUSE, g.ticks);
            player_input_source = nullptr;
            const REPLAY *r = nullptr;
            std::vector<uint8_t> bytes;
            if (!replay_recorded(&r) || !replay_encode(*r, &bytes))
                _exit(3);
            uint32_t n = static_cast<uint32_t>(bytes.size());
            int32_t score = r->score;
            if (write(fd[1], &n, 4) != 4 || write(fd[1], &score, 4) != 4 ||
                write(fd[1], bytes.data(), n) != static_cast<ssize_t>(n))
                _exit(4);
        }
        _exit(0);
    }
    close(fd[1]);
    bool ok = true;
    for (GAME &g : *games) {
        uint32_t n = 0;
        ok = ok && read(fd[0], &n, 4) == 4 && read(fd[0], &g.score, 4) == 4;
        g.replay.resize(ok ? n : 0);
        for (size_t got = 0; ok && got < n;) {
            ssize_t r = read(fd[0], &g.replay[got], n - got);
            ok = r > 0;
            got += ok ? static_cast<size_t>(r) : 0;
        }
    }
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Cheats : public NetStoreTest
{
};

// The verdict of the entry of that name on the board as the API lists every entry, or "absent".
std::string verdict(int port, const std::string &board, const std::string &name)
{
    std::string body = net_get(port, "/api/v1/leaderboard?" + board + "&limit=100&include=all").body;
    size_t at = body.find("\"name\":\"" + name + "\"");
    if (at == std::string::npos)
        return "absent";
    size_t v = body.find("\"verdict\":\"", at);
    return v == std::string::npos ? "?" : body.substr(v + 11, body.find('"', v + 11) - v - 11);
}

// Whether the name shows on the default page, query and API.
bool listed(int port, const std::string &board, const std::string &name)
{
    std::string api = net_get(port, "/api/v1/leaderboard?" + board + "&limit=100").body;
    std::string query = net_get(port, "/ivranet2/leaderboards/query.php?" + board + "&limit=100").body;
    std::string page = net_get(port, "/").body;
    bool in_api = api.find("\"name\":\"" + name + "\"") != std::string::npos;
    bool in_query = query.find(" name: " + name + "\r\n") != std::string::npos;
    bool in_page = page.find("<bdi>" + name + "</bdi>") != std::string::npos;
    EXPECT_TRUE(in_api == in_query && in_query == in_page)
        << name << ": api " << in_api << ", query " << in_query << ", page " << in_page;
    return in_api;
}

// An answer as it came over the wire: its status, header fields (names in lower case) and body.
struct WIRE {
    int status = 0;
    std::map<std::string, std::string> fields;
    std::string body;
};
WIRE fetch(int port, const std::string &target, const std::string &more_fields = "")
{
    std::string raw = net_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more_fields +
                                             "Connection: close\r\n\r\n");
    WIRE w;
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos || sscanf(raw.c_str(), "HTTP/1.%*d %d", &w.status) != 1)
        return w;
    for (size_t at = raw.find("\r\n") + 2; at < end;) {
        size_t eol = raw.find("\r\n", at);
        std::string line = raw.substr(at, eol - at);
        size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char &c : name)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        w.fields[name] =
            colon == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', colon + 1));
        at = eol + 2;
    }
    w.body = raw.substr(end + 4);
    return w;
}

std::string sha256_hex(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr), 1);
    std::string out;
    char two[3];
    for (unsigned int i = 0; i < size; i++) {
        snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

const std::string REPLAY_OF = "/api/v1/replay?game=vexmoor&mode=Eternal&name=";

// The replays the store keeps, counted in the database itself.
int64_t kept_replays(const std::string &db)
{
    int64_t n = -1;
    std::string error;
    EXPECT_TRUE(net_db_number(db, "SELECT count(*) FROM kept_replays", &n, &error)) << error;
    return n;
}

// Waits (at most a minute) until no replay waits for its verdict.
void wait_judged(const std::string &db)
{
    int64_t waiting = -1;
    std::string error;
    for (int i = 0; i < 600 && waiting != 0; i++) {
        if (i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(net_db_number(db, "SELECT count(*) FROM replays", &waiting, &error)) << error;
    }
    EXPECT_EQ(waiting, 0);
}

// The names on a board's default listing, best first.
std::vector<std::string> names_on(int port, const std::string &board)
{
    std::string body = net_get(port, "/api/v1/leaderboard?" + board + "&limit=100").body;
    std::vector<std::string> names;
    for (size_t at = body.find("\"name\":\""); at != std::string::npos; at = body.find("\"name\":\"", at + 1))
        names.push_back(body.substr(at + 8, body.find('"', at + 8) - at - 8));
    return names;
}

// The --clock-offset that puts the service at noon UTC days from today, so no midnight passes
// while a test runs; and the service's date then, YYYYMMDD.
int64_t noon_offset(int days)
{
    int64_t now = time(nullptr);
    return now / 86400 * 86400 + 43200 + days * 86400 - now;
}
std::string date_at(int64_t offset)
{
    time_t t = time(nullptr) + offset;
    tm day;
    gmtime_r(&t, &day);
    char text[40];
    snprintf(text, sizeof text, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return text;
}

} // namespace

TEST_P(Cheats, EachCheatEndsWithItsVerdictOffTheBoardsAndTheHonestGameIsVerified)
{
    NetServer server(db, {"--verifiers", "2", "--require-verified"});
    ASSERT_TRUE(server.start()) << server.log();
    const int port = server.port();

    // Issued first; every game is played on the seed its row needs.
    ISSUED honest = issue(port, ETERNAL, key_of('a'), "honest");
    ISSUED twice = issue(port, ETERNAL, key_of('c'), "twice");
    ISSUED other_key = issue(port, ETERNAL, key_of('d'), "lender");
    ISSUED other_board = issue(port, ETERNAL, key_of('f'), "boarder");
    ISSUED soon = issue(port, ETERNAL, key_of('7'), "hasty");
    ISSUED second = issue(port, ETERNAL, key_of('8'), "copier");
    ISSUED old = issue(port, ETERNAL, key_of('9'), "oldrules");
    ISSUED bot = issue(port, ETERNAL, key_of('b'), "pilot");
    auto issued_at = std::chrono::steady_clock::now();
    // The hasty game lasts a minute, and is sent seconds after its issue.
    std::vector<GAME> games = {{honest.seed, GAME_MODE_ETERNAL, false, TICKS, "", 0},
                               {12345, GAME_MODE_ETERNAL, false, TICKS, "", 0},
                               {twice.seed, GAME_MODE_ETERNAL, false, TICKS, "", 0},
                               {soon.seed, GAME_MODE_ETERNAL, false, 3600, "", 0},
                               {old.seed, GAME_MODE_ETERNAL, false, TICKS, "", 0},
                               {bot.seed, GAME_MODE_ETERNAL, true, BOT_TICKS, "", 0},
                               {honest.seed, GAME_MODE_STORY, false, TICKS, "", 0}};
    ASSERT_TRUE(play_games(&games));
    const GAME &h = games[0], &unissued = games[1], &t = games[2], &s = games[3], &o = games[4],
               &b = games[5], &story = games[6];
    for (const GAME &g : games)
        ASSERT_GT(g.replay.size(), static_cast<size_t>(REPLAY_HEADER_SIZE));

    // Sent too soon: the game claims a minute, and far less has passed since its issue.
    ASSERT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - issued_at).count(), 50.0);
    EXPECT_EQ(
        insert(port, ETERNAL, "hasty", static_cast<uint64_t>(s.score), id_of(7), key_of('7'), soon.token),
        "ack");
    EXPECT_EQ(upload(server, "Eternal", id_of(7), s.replay), "ack");
    std::this_thread::sleep_until(issued_at + std::chrono::milliseconds(TICKS * 1000 / 60 + 500));

    // Honest: an issued seed, a real game, sent after its length.
    EXPECT_EQ(
        insert(port, ETERNAL, "honest", static_cast<uint64_t>(h.score), id_of(1), key_of('a'), honest.token),
        "ack");
    EXPECT_EQ(upload(server, "Eternal", id_of(1), h.replay), "ack");
    // A seed never issued: no token (stored, unchecked) or a made-up one (refused).
    EXPECT_EQ(
        insert(port, ETERNAL, "unissued", static_cast<uint64_t>(unissued.score), id_of(2), key_of('e'), ""),
        "ack");
    EXPECT_EQ(upload(server, "Eternal", id_of(2), unissued.replay), "ack");
    EXPECT_EQ(
        insert(port, ETERNAL, "madeup", 1, id_of(20), key_of('e'), std::string(32, '5')).rfind("Error: ", 0),
        0u);
    // A token used twice: the second entry is refused.
    EXPECT_EQ(
        insert(port, ETERNAL, "twice", static_cast<uint64_t>(t.score), id_of(3), key_of('c'), twice.token),
        "ack");
    EXPECT_EQ(upload(server, "Eternal", id_of(3), t.replay), "ack");
    EXPECT_EQ(insert(port, ETERNAL, "twice", 999999, id_of(30), key_of('c'), twice.token).rfind("Error: ", 0),
              0u);
    // Another key's token, and a token of another board.
    EXPECT_EQ(
        insert(port, ETERNAL, "borrower", 999999, id_of(4), key_of('0'), other_key.token).rfind("Error: ", 0),
        0u);
    EXPECT_EQ(
        insert(port, STORY, "boarder", 999999, id_of(5), key_of('f'), other_board.token).rfind("Error: ", 0),
        0u);
    // One game sent for two entries: the honest game's replay for an entry of its own issued game.
    EXPECT_EQ(
        insert(port, ETERNAL, "copier", static_cast<uint64_t>(h.score), id_of(8), key_of('8'), second.token),
        "ack");
    EXPECT_EQ(upload(server, "Eternal", id_of(8), h.replay), "ack");
    // A replay of other rules.
    std::string old_rules = o.replay;
    memcpy(&old_rules[REPLAY_GAME_VERSION_AT], "1.0", 3);
    EXPECT_EQ(
        insert(port, ETERNAL, "oldrules", static_cast<uint64_t>(o.score), id_of(9), key_of('9'), old.token),
        "ack");
    EXPECT_EQ(upload(server, "Eternal", id_of(9), old_rules), "ack");
    // The stock bot on an issued seed, its game issued as long ago as it lasts.
    std::string error;
    ASSERT_TRUE(net_db_run(server.db(),
                           "UPDATE issued SET issued_ms = issued_ms - " +
                               std::to_string(BOT_TICKS * 1000 / 60) + " WHERE token = '" + bot.token + "'",
                           &error))
        << error;
    EXPECT_EQ(
        insert(port, ETERNAL, "pilot", static_cast<uint64_t>(b.score), id_of(10), key_of('b'), bot.token),
        "ack");
    EXPECT_EQ(upload(server, "Eternal", id_of(10), b.replay), "ack");
    // A name owned by another key.
    EXPECT_EQ(insert(port, ETERNAL, "honest", 999999, id_of(11), key_of('1'), "").rfind("Error: ", 0), 0u);

    const std::map<std::string, std::string> expected = {
        {"honest", "verified"}, {"unissued", "unchecked"},     {"twice", "verified"}, {"hasty", "refuted"},
        {"copier", "refuted"},  {"oldrules", "other-version"}, {"pilot", "bot"},      {"madeup", "absent"},
        {"borrower", "absent"}, {"boarder", "absent"},
    };
    for (int i = 0; i < 300; i++) {
        bool judged = true;
        for (const auto &e : expected)
            judged = judged && verdict(port, ETERNAL, e.first) != "pending";
        if (judged)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const auto &e : expected) {
        std::string got = verdict(port, ETERNAL, e.first);
        bool shown = listed(port, ETERNAL, e.first);
        printf("%-9s %-14s %s\n", e.first.c_str(), got.c_str(), shown ? "listed" : "not listed");
        EXPECT_EQ(got, e.second) << e.first << "\n" << server.log();
        EXPECT_EQ(shown, e.second == "verified") << e.first;
    }
    EXPECT_NE(server.log().find(": refuted (the score came sooner after the issue than the game lasts)"),
              std::string::npos)
        << server.log();
    EXPECT_NE(server.log().find(": refuted (the replay is not of the issued seed)"), std::string::npos);
    // The twice-used token's one entry is the first; nothing of the refused one is stored.
    EXPECT_EQ(net_get(port, "/api/v1/leaderboard?" + ETERNAL + "&limit=100&include=all")
                  .body.find("\"points\":\"999999\""),
              std::string::npos);
    EXPECT_EQ(verdict(port, STORY, "boarder"), "absent");

    // Junk, or a replay of another mode, sent to a judged entry changes nothing.
    EXPECT_EQ(upload(server, "Eternal", id_of(1), std::string(200, 'x')), "refused");
    EXPECT_EQ(upload(server, "Eternal", id_of(1), story.replay), "refused");
    EXPECT_EQ(upload(server, "Eternal", id_of(7), h.replay), "refused");
    EXPECT_EQ(verdict(port, ETERNAL, "honest"), "verified");
    EXPECT_EQ(verdict(port, ETERNAL, "hasty"), "refuted");

    // The player's best is the verified one, ranked among the verified.
    std::string best = net_get(port, "/api/v1/player?" + ETERNAL + "&name=honest").body;
    EXPECT_NE(best.find("\"verdict\":\"verified\""), std::string::npos) << best;
    EXPECT_NE(best.find("\"rank\":"), std::string::npos) << best;
    std::string none = net_get(port, "/api/v1/player?" + ETERNAL + "&name=pilot").body;
    EXPECT_NE(none.find("\"best\":null"), std::string::npos) << none;

    // Of all the replays judged, the verified ones are kept (each its player's only entry), served as
    // they were uploaded; every other was dropped.
    EXPECT_EQ(kept_replays(server.db()), 2);
    WIRE honest_replay = fetch(port, REPLAY_OF + "honest");
    EXPECT_EQ(honest_replay.status, 200);
    EXPECT_TRUE(honest_replay.body == h.replay) << honest_replay.body.size() << " bytes";
    EXPECT_EQ(honest_replay.fields["etag"], "\"" + sha256_hex(h.replay) + "\"");
    EXPECT_EQ(fetch(port, REPLAY_OF + "twice").body, t.replay);
    for (const char *judged : {"hasty", "copier", "oldrules", "pilot", "unissued", "madeup"}) {
        WIRE refused = fetch(port, REPLAY_OF + judged);
        EXPECT_EQ(refused.status, 404) << judged;
        EXPECT_EQ(refused.body, "{\"error\":\"no replay of that player's best verified entry\"}\n") << judged;
    }
    std::string board = net_get(port, "/api/v1/leaderboard?" + ETERNAL + "&limit=100&include=all").body;
    for (const auto &e : expected) {
        size_t at = board.find("\"name\":\"" + e.first + "\"");
        if (at == std::string::npos)
            continue;
        EXPECT_EQ(board.compare(board.find("\"replay\":", at), 13, "\"replay\":true") == 0,
                  e.second == "verified")
            << e.first << ": " << board;
    }
    EXPECT_EQ(server.stop(), 0);
}

// One player's three verified games: a first (kept), a lower one (dropped: the first stays the
// best), a higher one (kept, and the first's dropped). The file as uploaded, its tag its SHA-256,
// and a file name of safe bytes whatever the player's name.
TEST_P(Cheats, APlayersBestVerifiedReplayIsKeptUntilABetterOneTakesItsPlace)
{
    NetServer server(db, {"--verifiers", "2", "--require-verified"});
    ASSERT_TRUE(server.start()) << server.log();
    const int port = server.port();
    const std::string name = "Zo%C3%AB%2F..%20%22x%22"; // Zoë/.. "x"
    const std::string key = key_of('a');
    int sent = 0;
    // Issues a game, plays it to each length on its seed, and sends the one choose picks once its
    // length has passed since the issue; its score, or -1 when none was picked.
    auto play = [&](std::vector<int32_t> lengths, std::function<bool(int32_t)> choose, GAME *chosen) {
        ISSUED g = issue(port, ETERNAL, key, name);
        auto issued_at = std::chrono::steady_clock::now();
        std::vector<GAME> games;
        for (int32_t ticks : lengths)
            games.push_back({g.seed, GAME_MODE_ETERNAL, false, ticks, "", 0});
        EXPECT_TRUE(play_games(&games));
        for (const GAME &game : games) {
            if (!choose(game.score))
                continue;
            *chosen = game;
            std::this_thread::sleep_until(issued_at +
                                          std::chrono::milliseconds(game.ticks * 1000 / 60 + 500));
            sent++;
            EXPECT_EQ(
                insert(port, ETERNAL, name, static_cast<uint64_t>(game.score), id_of(sent), key, g.token),
                "ack");
            EXPECT_EQ(upload(server, "Eternal", id_of(sent), game.replay), "ack");
            wait_judged(server.db());
            return game.score;
        }
        return -1;
    };
    // How many of the player's listed entries offer a replay, and whether the first (the best) does.
    auto offered = [&](bool *best_offers) {
        std::string board = net_get(port, "/api/v1/leaderboard?" + ETERNAL + "&limit=100").body;
        size_t first = board.find("\"replay\":");
        *best_offers = first != std::string::npos && board.compare(first, 13, "\"replay\":true") == 0;
        int n = 0;
        for (size_t at = board.find("\"replay\":true"); at != std::string::npos;
             at = board.find("\"replay\":true", at + 1))
            n++;
        return n;
    };
    auto served = [&](const GAME &game) {
        WIRE got = fetch(port, REPLAY_OF + name);
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(got.body == game.replay) << got.body.size() << " bytes, uploaded " << game.replay.size();
        EXPECT_EQ(got.fields["etag"], "\"" + sha256_hex(game.replay) + "\"");
        EXPECT_EQ(got.fields["content-type"], "application/octet-stream");
        EXPECT_TRUE(std::regex_match(got.fields["content-disposition"],
                                     std::regex("attachment; filename=\"[A-Za-z0-9._-]+\\.vxr\"")))
            << got.fields["content-disposition"];
        EXPECT_EQ(got.fields["content-disposition"].find(".."), std::string::npos);
        // Asked again with its tag: not sent again.
        WIRE again = fetch(port, REPLAY_OF + name, "If-None-Match: " + got.fields["etag"] + "\r\n");
        EXPECT_EQ(again.status, 304);
        EXPECT_EQ(again.body, "");
    };
    bool best_offers = false;

    GAME first, lower, higher;
    const int32_t s1 = play(
        {300}, [](int32_t) { return true; }, &first);
    ASSERT_GE(s1, 0);
    EXPECT_EQ(kept_replays(server.db()), 1);
    served(first);
    EXPECT_EQ(offered(&best_offers), 1);
    EXPECT_TRUE(best_offers);

    // Not better (an equal score comes later, so it is not the best either).
    ASSERT_GE(play(
                  {30, 60, 120}, [&](int32_t s) { return s <= s1; }, &lower),
              0)
        << "no short game scored <= " << s1;
    EXPECT_EQ(kept_replays(server.db()), 1);
    served(first);
    EXPECT_EQ(offered(&best_offers), 1);
    EXPECT_TRUE(best_offers);

    ASSERT_GT(play(
                  {600, 1200, 2400}, [&](int32_t s) { return s > s1; }, &higher),
              s1)
        << "no longer game scored more than " << s1;
    EXPECT_EQ(kept_replays(server.db()), 1);
    served(higher);
    EXPECT_EQ(offered(&best_offers), 1);
    EXPECT_TRUE(best_offers);
    // The page links the best's replay, and only it.
    std::string page = net_get(port, "/").body;
    const std::string link =
        "/api/v1/replay?game=vexmoor&amp;version=1.1&amp;mode=Eternal&amp;option=0&amp;name=" + name;
    EXPECT_NE(page.find("<a href=\"" + link + "\">download</a>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<a href="), page.rfind("<a href="));
    EXPECT_EQ(fetch(port, std::regex_replace(link, std::regex("&amp;"), "&")).body, higher.replay);
    std::string all = net_get(port, "/api/v1/leaderboard?" + ETERNAL + "&limit=100").body;
    EXPECT_EQ(std::count(all.begin(), all.end(), '{') - 1, 3) << all; // three entries, all verified
    EXPECT_EQ(server.stop(), 0);
}

// The replay endpoint's arguments are outside input: each bad one is refused in one line of JSON.
TEST_P(Cheats, BadReplayRequestsAreRefusedInJson)
{
    NetServer server(db, {"--verifiers", "0", "--require-verified"});
    ASSERT_TRUE(server.start()) << server.log();
    const int port = server.port();
    const std::string base = "/api/v1/replay?";
    const struct {
        std::string target;
        int status;
    } cases[] = {
        {base + "game=vexmoor&mode=Eternal", 400},
        {base + "mode=Eternal&name=n", 400},
        {base + "game=vexmoor&name=n", 400},
        {base + "game=vexmoor&mode=Eternal&name=", 400},
        {base + "game=vexmoor&mode=Eternal&name=a%00b", 400},
        {base + "game=vexmoor&mode=Eternal&name=%ff%fe", 400},
        {base + "game=vexmoor&mode=Eternal&name=a%0d%0aSet-Cookie:%20x", 400},
        {base + "game=vexmoor&mode=Eternal&name=a%zz", 400},
        {base + "game=vexmoor&mode=Eternal&name=" + std::string(256, 'n'), 400},
        {base + "game=vexmoor&mode=Eternal&name=n&name=m", 400},
        {base + "game=vexmoor&mode=Eternal&name=n&include=all", 400},
        {base + "game=vexmoor&mode=Eternal&name=n&id=" + id_of(1), 400},
        {base + "game=vexmoor&mode=Eternal&option=" + std::string(64, '0') + "&name=n", 400},
        {base + "game=vexmoor&mode=Eternal&name=" + std::string(10000, 'n'), 414},
        {base + "game=vexmoor&mode=Eternal&name=nobody", 404},
        {base + "game=vexmoor&version=1.0&mode=Eternal&name=nobody", 404},
        {base + "game=vexmoor&mode=Daily&option=20270105&name=%e2%80%ae%f0%9f%98%80", 404},
    };
    for (const auto &c : cases) {
        WIRE got = fetch(port, c.target);
        EXPECT_EQ(got.status, c.status) << c.target.substr(0, 120);
        EXPECT_EQ(got.fields["content-type"], "application/json; charset=utf-8") << c.target.substr(0, 120);
        EXPECT_EQ(got.body.rfind("{\"error\":\"", 0), 0u) << got.body;
        EXPECT_EQ(got.body.find('\n'), got.body.size() - 1) << got.body;
        EXPECT_EQ(got.fields.count("content-disposition"), 0u);
    }
    // Past what the HTTP library holds it refuses by itself; the service goes on.
    WIRE huge = fetch(port, base + "game=vexmoor&mode=Eternal&name=" + std::string(1 << 20, 'n'));
    EXPECT_GE(huge.status, 400);
    EXPECT_LT(huge.status, 500);
    EXPECT_EQ(net_get(port, "/healthz").status, 200);
    EXPECT_EQ(server.stop(), 0);
}

// Keys, tokens and names are outside input: each bad one is refused with one line, nothing stored.
TEST_P(Cheats, BadKeysAndTokensAreRefusedWithOneLineAndChangeNothing)
{
    NetServer server(db, {"--verifiers", "0", "--require-verified"});
    ASSERT_TRUE(server.start()) << server.log();
    const int port = server.port();
    const std::string seed = "/ivranet2/leaderboards/seed.php?" + ETERNAL + "&name=n";
    for (const std::string &target :
         {seed, seed + "&key=" + std::string(63, 'a'), seed + "&key=" + std::string(65, 'a'),
          seed + "&key=" + std::string(63, 'a') + "g",
          seed + "&key=" + key_of('a') + "&token=" + std::string(32, 'a')}) {
        NetResponse r = net_get(port, target);
        EXPECT_EQ(r.status, 400) << target;
        EXPECT_EQ(r.body.rfind("Error: ", 0), 0u) << r.body;
        EXPECT_EQ(r.body.find('\n'), std::string::npos) << r.body;
    }
    ISSUED g = issue(port, ETERNAL, key_of('a'), "n");
    for (const std::string &bad :
         {insert(port, ETERNAL, "n", 5, id_of(1), "", g.token),
          insert(port, ETERNAL, "n", 5, id_of(1), std::string(63, 'a'), g.token),
          insert(port, ETERNAL, "n", 5, id_of(1), key_of('a'), g.token.substr(1)),
          insert(port, ETERNAL, "n", 5, id_of(1), key_of('a'), std::string(31, 'a') + "x"),
          insert(port, ETERNAL, "n", 5, "", key_of('a'), g.token)})
        EXPECT_EQ(bad.rfind("Error: ", 0), 0u) << bad;
    // Asking again closes the game asked before.
    ISSUED again = issue(port, ETERNAL, key_of('a'), "n");
    EXPECT_EQ(insert(port, ETERNAL, "n", 5, id_of(1), key_of('a'), g.token).rfind("Error: ", 0), 0u);
    EXPECT_EQ(verdict(port, ETERNAL, "n"), "absent");
    EXPECT_EQ(insert(port, ETERNAL, "n", 5, id_of(1), key_of('a'), again.token), "ack");
    // A retry of the same insert is the same entry, once.
    EXPECT_EQ(insert(port, ETERNAL, "n", 5, id_of(1), key_of('a'), again.token), "ack");
    std::string all = net_get(port, "/api/v1/leaderboard?" + ETERNAL + "&limit=100&include=all").body;
    EXPECT_EQ(all.find("\"name\":\"n\""), all.rfind("\"name\":\"n\""));
    EXPECT_EQ(verdict(port, ETERNAL, "n"), "pending");
    // A key may own several names, and no other key may post them.
    EXPECT_EQ(insert(port, ETERNAL, "n2", 5, id_of(2), key_of('a'), ""), "ack");
    EXPECT_EQ(insert(port, ETERNAL, "n2", 5, id_of(3), key_of('b'), ""),
              "Error: this name belongs to another player");
    EXPECT_EQ(insert(port, ETERNAL, "n2", 5, id_of(4), "", ""), "Error: this name belongs to another player");
    EXPECT_EQ(server.stop(), 0);
}

// An issued game counts for its lifetime only: a score sent later with its token is refused with
// one line and nothing stored, while a retry of a score stored in time is acknowledged again.
TEST_P(Cheats, AnExpiredTokenIsRefusedWithOneLineAndStoresNothing)
{
    NetServer server(db, {"--verifiers", "0", "--require-verified", "--token-lifetime", "1"});
    ASSERT_TRUE(server.start()) << server.log();
    const int port = server.port();
    NetResponse answer =
        net_get(port, "/ivranet2/leaderboards/seed.php?" + ETERNAL + "&name=late&key=" + key_of('a'));
    EXPECT_NE(answer.body.find("\r\n lifetime: 1\r\n"), std::string::npos) << answer.body;
    ISSUED late = issue(port, ETERNAL, key_of('a'), "late");
    ISSUED kept = issue(port, STORY, key_of('a'), "late");
    EXPECT_EQ(insert(port, STORY, "late", 5, id_of(2), key_of('a'), kept.token), "ack");
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(insert(port, ETERNAL, "later", 5, id_of(1), key_of('a'), late.token),
              "Error: the game of that token was issued too long ago to count");
    EXPECT_EQ(verdict(port, ETERNAL, "later"), "absent");
    EXPECT_EQ(insert(port, STORY, "late", 5, id_of(2), key_of('a'), kept.token), "ack");
    EXPECT_EQ(verdict(port, STORY, "late"), "pending");
    std::vector<uint64_t> scores;
    std::string error;
    ASSERT_TRUE(net_db_scores(server.db(), &scores, &error)) << error;
    EXPECT_EQ(scores.size(), 1u);
    // Nothing of the refused insert was kept: the name it would have claimed is still free.
    EXPECT_EQ(insert(port, ETERNAL, "later", 5, id_of(3), key_of('b'), ""), "ack");
    EXPECT_EQ(server.stop(), 0);
}

// The board the game downloads: a key sees its own names' entries waiting beside the verified ones,
// each with its verdict; no other key does, and without a key the answer is the old table.
TEST_P(Cheats, OnlyTheKeyThatOwnsANameSeesItsUnverifiedEntriesOnTheQuery)
{
    NetServer server(db, {"--verifiers", "0", "--require-verified"});
    ASSERT_TRUE(server.start()) << server.log();
    const int port = server.port();
    ISSUED g = issue(port, ETERNAL, key_of('a'), "mine");
    EXPECT_EQ(insert(port, ETERNAL, "mine", 30, id_of(1), key_of('a'), g.token), "ack");
    EXPECT_EQ(insert(port, ETERNAL, "mine2", 10, id_of(2), key_of('a'), ""), "ack");
    EXPECT_EQ(insert(port, ETERNAL, "mine2", 50, id_of(3), key_of('a'), ""), "ack");
    EXPECT_EQ(insert(port, ETERNAL, "theirs", 40, id_of(4), key_of('b'), ""), "ack");
    EXPECT_EQ(insert(port, ETERNAL, "best", 60, id_of(5), key_of('b'), ""), "ack");
    EXPECT_EQ(insert(port, ETERNAL, "best", 20, id_of(6), key_of('b'), ""), "ack");
    // One entry verified and one of the key's refuted, as the verifier would leave them.
    std::string error;
    ASSERT_TRUE(net_db_run(server.db(),
                           "UPDATE entries SET verified = 1 WHERE insert_id = '" + id_of(6) + "'", &error))
        << error;
    ASSERT_TRUE(net_db_run(server.db(),
                           "UPDATE entries SET verified = 0 WHERE insert_id = '" + id_of(3) + "'", &error))
        << error;
    auto row = [](const char *name, uint64_t points, const char *verdict) {
        std::string r = std::string(" name: ") + name +
                        "\r\n score: " + std::to_string(ivranet_encode_score(points)) + "\r\n extra: \r\n";
        return r + (verdict ? std::string(" verdict: ") + verdict + "\r\n" : "") + "\r\n";
    };
    const std::string query = "/ivranet2/leaderboards/query.php?" + ETERNAL;
    const std::string head = "Leaderboard\r\n\r\n";
    EXPECT_EQ(net_get(port, query + "&limit=10").body, head + row("best", 20, nullptr));
    EXPECT_EQ(net_get(port, query + "&limit=10&key=" + key_of('a')).body, head + row("mine", 30, "pending") +
                                                                              row("best", 20, "verified") +
                                                                              row("mine2", 10, "unchecked"));
    EXPECT_EQ(net_get(port, query + "&limit=10&key=" + key_of('b')).body,
              head + row("best", 60, "unchecked") + row("theirs", 40, "unchecked") +
                  row("best", 20, "verified"));
    EXPECT_EQ(net_get(port, query + "&limit=10&key=" + key_of('c')).body, head + row("best", 20, "verified"));
    EXPECT_EQ(net_get(port, query + "&key=" + key_of('a') + "&ascend=true&limit=2").body,
              head + row("mine2", 10, "unchecked") + row("best", 20, "verified"));
    for (const std::string &bad : {std::string(63, 'a'), std::string(63, 'a') + "G", std::string(64, 'g')}) {
        NetResponse r = net_get(port, query + "&limit=10&key=" + bad);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.body.rfind("Error: ", 0), 0u) << r.body;
        EXPECT_EQ(r.body.find('\n'), std::string::npos) << r.body;
    }
    EXPECT_EQ(server.stop(), 0);
}

// The daily challenge: one seed a day for every player, a key's first score the one that counts,
// no game issued or score taken for another day, and each day's board its own; the next day by the
// service's clock (moved by its flag) has another seed. A game on yesterday's seed is refuted.
TEST_P(Cheats, TheDailyChallengeIsOneSeedADayOneCountedScoreAKeyAndABoardADay)
{
    const int64_t offset = noon_offset(0);
    const std::string today = date_at(offset), tomorrow = date_at(offset + 86400),
                      yesterday = date_at(offset - 86400);
    const std::string first_day = "game=vexmoor&version=1.1&mode=Daily&option=" + today,
                      next_day = "game=vexmoor&version=1.1&mode=Daily&option=" + tomorrow,
                      last_day = "game=vexmoor&version=1.1&mode=Daily&option=" + yesterday;
    auto service = [&](int64_t moved) {
        return std::make_unique<NetServer>(db,
                                           std::vector<std::string>{"--verifiers", "2", "--require-verified",
                                                                    "--clock-offset", std::to_string(moved)});
    };
    std::unique_ptr<NetServer> server = service(offset);
    ASSERT_TRUE(server->start()) << server->log();
    if (db.empty())
        db = server->db(); // the next day's service opens the same file
    int port = server->port();
    // A game's score inserted with its issued game on a day's board, and its replay uploaded.
    auto send = [&](const std::string &day, const char *name, const GAME &game, int n, char key,
                    const ISSUED &g) {
        EXPECT_EQ(insert(port, "game=vexmoor&version=1.1&mode=Daily&option=" + day, name,
                         static_cast<uint64_t>(game.score), id_of(n), key_of(key), g.token),
                  "ack");
        EXPECT_EQ(upload(*server, "Daily", id_of(n), game.replay, day), "ack");
    };

    ISSUED dana = issue(port, first_day, key_of('a'), "dana"),
           bert = issue(port, first_day, key_of('b'), "bert");
    auto issued_at = std::chrono::steady_clock::now();
    EXPECT_EQ(dana.seed, bert.seed);
    EXPECT_EQ(dana.counts, "1");
    EXPECT_EQ(bert.counts, "1");
    for (const std::string &option :
         {yesterday, tomorrow, std::string("0"), today + "0", today.substr(0, 4) + "-01-01"}) {
        NetResponse r = net_get(
            port, "/ivranet2/leaderboards/seed.php?game=vexmoor&version=1.1&mode=Daily&option=" + option +
                      "&name=dana&key=" + key_of('a'));
        EXPECT_EQ(r.status, 400) << option;
        EXPECT_EQ(r.body, "Error: the daily challenge is the one of today, " + today + " (UTC)") << option;
    }
    std::vector<GAME> games = {{dana.seed, GAME_MODE_ETERNAL, false, TICKS, "", 0},
                               {bert.seed, GAME_MODE_ETERNAL, false, TICKS + 60, "", 0}};
    ASSERT_TRUE(play_games(&games));
    std::this_thread::sleep_until(issued_at + std::chrono::milliseconds((TICKS + 60) * 1000 / 60 + 500));
    send(today, "dana", games[0], 1, 'a', dana);
    send(today, "bert", games[1], 2, 'b', bert);
    // Without its issued game, or on another day's board.
    EXPECT_EQ(insert(port, first_day, "dora", 5, id_of(9), key_of('d'), ""),
              "Error: a daily challenge's score needs the game issued for it");
    EXPECT_EQ(insert(port, next_day, "dana", 5, id_of(9), key_of('a'), dana.token),
              "Error: that day's challenge has not begun");
    EXPECT_EQ(insert(port, last_day, "dana", 5, id_of(9), key_of('a'), dana.token),
              "Error: that day's challenge is over");
    wait_judged(db);
    EXPECT_EQ(verdict(port, first_day, "dana"), "verified") << server->log();
    EXPECT_EQ(verdict(port, first_day, "bert"), "verified");
    // Playing again that day is allowed and does not count; a retry of the counted score is the same.
    ISSUED again = issue(port, first_day, key_of('a'), "dana");
    EXPECT_EQ(again.seed, dana.seed);
    EXPECT_EQ(again.counts, "0");
    EXPECT_EQ(insert(port, first_day, "dana", 5, id_of(3), key_of('a'), again.token),
              "Error: this key's score of that day's challenge was sent already");
    EXPECT_EQ(insert(port, first_day, "dana", static_cast<uint64_t>(games[0].score), id_of(1), key_of('a'),
                     dana.token),
              "ack");
    EXPECT_EQ(server->stop(), 0);

    server = service(offset + 86400);
    ASSERT_TRUE(server->start()) << server->log();
    port = server->port();
    ISSUED dana2 = issue(port, next_day, key_of('a'), "dana"),
           bert2 = issue(port, next_day, key_of('b'), "bert");
    issued_at = std::chrono::steady_clock::now();
    EXPECT_NE(dana2.seed, dana.seed);
    EXPECT_EQ(dana2.seed, bert2.seed);
    EXPECT_EQ(dana2.counts, "1");
    EXPECT_EQ(net_get(port, "/ivranet2/leaderboards/seed.php?" + first_day + "&name=dana&key=" + key_of('a'))
                  .status,
              400);
    // Yesterday's game, still open, is stale now.
    EXPECT_EQ(insert(port, first_day, "dana", 5, id_of(3), key_of('a'), again.token),
              "Error: that day's challenge is over");
    std::vector<GAME> next = {{dana2.seed, GAME_MODE_ETERNAL, false, TICKS, "", 0}};
    ASSERT_TRUE(play_games(&next));
    std::this_thread::sleep_until(issued_at + std::chrono::milliseconds((TICKS + 60) * 1000 / 60 + 500));
    send(tomorrow, "dana", next[0], 4, 'a', dana2);
    // Yesterday's game sent for today's: not of the day's seed.
    send(tomorrow, "bert", games[1], 5, 'b', bert2);
    wait_judged(db);
    EXPECT_EQ(verdict(port, next_day, "dana"), "verified") << server->log();
    EXPECT_EQ(verdict(port, next_day, "bert"), "refuted");
    EXPECT_NE(server->log().find(": refuted (the replay is not of the issued seed)"), std::string::npos);

    std::vector<std::string> first_names = names_on(port, first_day), next_names = names_on(port, next_day);
    std::sort(first_names.begin(), first_names.end());
    EXPECT_EQ(first_names, (std::vector<std::string>{"bert", "dana"}));
    EXPECT_EQ(next_names, std::vector<std::string>{"dana"});
    // The page shows today's board (the service's today) and the time left, about half a day.
    std::string page = net_get(port, "/").body;
    const std::string heading = "<h2>Daily Challenge, " + tomorrow.substr(0, 4) + "-" +
                                tomorrow.substr(4, 2) + "-" + tomorrow.substr(6, 2) + "</h2>";
    ASSERT_NE(page.find(heading), std::string::npos) << page;
    std::string daily = page.substr(page.find(heading));
    EXPECT_TRUE(std::regex_search(
        daily, std::regex("^[^\\n]*\\n<p class=\"daily\">The next challenge begins in 11 h [0-5][0-9] "
                          "min \\(midnight UTC\\)\\.</p>")))
        << daily.substr(0, 200);
    EXPECT_NE(daily.find("<bdi>dana</bdi>"), std::string::npos);
    EXPECT_EQ(daily.find("<bdi>bert</bdi>"), std::string::npos);
    EXPECT_EQ(server->stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, Cheats, testing::Values(false, true), net_store_name);
