// The daily challenge: the request for the day's game, the item's text while it is out or when it
// fails, the game's start on the day's seed, and the line that tells whether the attempt counts.
#include "game/front/daily.h"

#include "game/assets.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/net/netjob.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/settings.h"

#include <allegro5/allegro_font.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{

constexpr const char *ITEM_TEXT = "Daily Challenge";
constexpr int32_t NOTICE_TICKS = 4 * 60; // the line shows this long at the game's start
constexpr int32_t FADE_TICKS = 60;

struct DAILY {
    bool asked = false;   // the request is out
    bool armed = false;   // the day's game came in: the next Eternal game plays it
    bool playing = false; // the game being played, or just ended, is the day's
    bool counts = true;
    uint64_t seed = 0;
    char token[IVRANET_TOKEN_DIGITS + 1] = "";
    char date[LEADERBOARD_DATE_SIZE] = "";
};

DAILY daily;

void set_item_text(const char *text)
{
    snprintf(menu_text[MENU_TEXT_DAILY], MENU_TEXT_SIZE, "%s", text);
}

} // namespace

void daily_reset()
{
    daily = DAILY{};
    set_item_text(ITEM_TEXT);
}

void daily_today(char *date, size_t size)
{
    const time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    strftime(date, size, "%Y%m%d", &utc);
}

void daily_request()
{
    if (daily.asked)
        return;
    // Only a score the service sees can count, and the day's game is asked for with the key.
    if (!settings.upload_scores) {
        set_item_text("Daily: uploads are off");
        return;
    }
    daily_today(daily.date, sizeof daily.date);
    netjob_post_daily(daily.date);
    daily.asked = true;
    set_item_text("Daily Challenge...");
}

void daily_logic()
{
    if (!daily.asked) {
        // Back on the item later, it offers the game again.
        if (front.current_menu != MENU_PLAY)
            set_item_text(ITEM_TEXT);
        return;
    }
    NETJOB_DAILY got;
    if (!netjob_take_daily(&got))
        return;
    daily.asked = false;
    if (front.current_menu != MENU_PLAY || front.state != STATE_TITLE) {
        set_item_text(ITEM_TEXT);
        return;
    }
    if (got.got == IVRANET_SEED_UNANSWERED) {
        set_item_text("Daily: no service");
        return;
    }
    if (got.got != IVRANET_SEED_ISSUED) {
        set_item_text("Daily: not offered");
        return;
    }
    set_item_text(ITEM_TEXT);
    daily.armed = true;
    daily.seed = got.seed;
    daily.counts = got.counts;
    snprintf(daily.token, sizeof daily.token, "%s", got.token);
    printf("daily challenge of %s: %s\n", daily.date,
           daily.counts ? "the counted attempt" : "played before, this one will not count");
    fflush(stdout);
    menu_start_game(enemy_spawn_logic_normal, GAME_MODE_ETERNAL);
}

bool daily_take_game(int32_t mode, uint64_t *seed, char *token, size_t size)
{
    daily.playing = daily.armed && mode == GAME_MODE_ETERNAL;
    daily.armed = false;
    if (!daily.playing)
        return false;
    *seed = daily.seed;
    snprintf(token, size, "%s", daily.token);
    return true;
}

bool daily_playing(char *date, size_t size)
{
    if (daily.playing)
        snprintf(date, size, "%s", daily.date);
    return daily.playing;
}

bool daily_counts()
{
    return daily.counts;
}

void daily_render()
{
    ALLEGRO_FONT *f = font[FONT_MEDIUM];
    if (!daily.playing || !f || session.ticks_played >= NOTICE_TICKS)
        return;
    const float alpha = std::min(1.0f, static_cast<float>(NOTICE_TICKS - session.ticks_played) / FADE_TICKS);
    const char *line = daily.counts ? "Daily Challenge: this attempt counts"
                                    : "Daily Challenge: played today, this one will not count";
    // Above the player's starting place, clear of the status line.
    const float y = 120.0f;
    al_draw_text(f, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.6f * alpha), 322.0f, y + 2.0f, ALLEGRO_ALIGN_CENTRE,
                 line);
    al_draw_text(f, al_map_rgba_f(alpha, alpha, alpha, alpha), 320.0f, y, ALLEGRO_ALIGN_CENTRE, line);
}
