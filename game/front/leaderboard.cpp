// The game's leaderboard view: the board of the shown mode over the title background, with the
// player's own entry blinking and their scores still waiting for a verdict marked; while the
// network worker has not answered, what it is doing, and when it could not reach the service, that
// and the address tried.
#include "game/front/leaderboard.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "game/front/daily.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/front/watch.h"
#include "game/net/netjob.h"
#include "game/net/score_queue.h"
#include "game/play/game.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "game/text.h"
#include "ivranet/score_code.h"
#include "ovx/file.h"
#include "ovx/gui.h"
#include "ovx/hold.h"
#include "ovx/ovx.h"

#include <cstdio>

IVRANET_LEADERBOARD *leaderboard = nullptr;

namespace
{

// The token of the issued game being played, or empty when it plays a seed of its own.
char game_token[IVRANET_TOKEN_DIGITS + 1] = "";

constexpr float PLACE_RIGHT = 160.0f; // the place number ends and the name begins here
constexpr float SCORE_RIGHT = 480.0f;
constexpr float VERDICT_LEFT = 496.0f; // a row's mark for a score still waiting for its verdict
constexpr float STATUS_X = 320.0f;
constexpr float STATUS_TOP = 200.0f;
constexpr float WATCH_RIGHT = 632.0f; // beside the Done item, right-aligned
constexpr float CHOOSE_LEFT = 8.0f;   // the other side of Done
constexpr float ROW_LEFT = 96.0f;     // a row is pointed at from here to ROW_RIGHT
constexpr float ROW_RIGHT = 544.0f;

// What the view shows in place of the board, by status.
constexpr const char *STATUS_TEXT[] = {nullptr, "Uploading score...", "Loading leaderboard...",
                                       "Leaderboard service unavailable", "Downloading replay..."};
static_assert(sizeof STATUS_TEXT / sizeof *STATUS_TEXT == LEADERBOARD_FETCHING_REPLAY + 1);

// The board that arrives is searched for the player's entry: it follows a game's end.
bool find_own = false;

// What the service said of each row of the shown board; only the player's own entries can be
// pending or unchecked on it.
IVRANET_VERDICT verdicts[LEADERBOARD_LIMIT];

// The replay of the player's entry on the shown board, when one is kept locally; playback reads it
// until it ends, so it lives here.
REPLAY own_replay;
bool own_replay_held = false;

// The view's keys act only on a press that began on it: W or Escape held through the last death
// (W moves up) or from the pause menu waits for its release. A press acts once, in its first tick:
// one the menu took (Up onto Done, say) is not taken again by the rows in the next.
struct VIEW_KEY {
    int key;
    bool stale = false;
    bool was_down = false;
    bool fresh = false; // pressed in this tick, and not taken yet
};
VIEW_KEY view_keys[] = {{ALLEGRO_KEY_W},     {ALLEGRO_KEY_ESCAPE},   {ALLEGRO_KEY_BACK},
                        {ALLEGRO_KEY_UP},    {ALLEGRO_KEY_DOWN},     {ALLEGRO_KEY_ENTER},
                        {ALLEGRO_KEY_SPACE}, {ALLEGRO_KEY_PAD_ENTER}};

// Once a tick, before any key is asked for.
void track_keys()
{
    for (VIEW_KEY &k : view_keys) {
        const bool down = ovx_key[k.key];
        k.stale = k.stale && down;
        k.fresh = down && !k.was_down && !k.stale;
        k.was_down = down;
    }
}

bool pressed_here(int key)
{
    for (VIEW_KEY &k : view_keys) {
        if (k.key == key && k.fresh && ovx_key[key]) {
            // Taken: the screen this press leads to, or the menu, must not see it as well.
            ovx_key[key] = false;
            k.fresh = false;
            return true;
        }
    }
    return false;
}

// Choosing an entry to watch: the row, the pointer as last seen (to tell a move from a rest), and
// whether the mouse button's press began elsewhere.
int chosen = -1;
float pointer_x = -1.0f, pointer_y = -1.0f;
bool button_stale = true;
// The entry whose replay is downloading, and the replay once it is watched (playback reads it).
uint64_t fetching_score = 0;
int fetching_place = 0;
REPLAY watched_replay;
char notice[96] = "";

int rows_shown()
{
    if (front.leaderboard_status != LEADERBOARD_SHOWN || !leaderboard)
        return 0;
    return leaderboard->entries < LEADERBOARD_LIMIT ? leaderboard->entries : LEADERBOARD_LIMIT;
}

int row_at(float x, float y)
{
    const float lh = font_line_height(font[FONT_MEDIUM]);
    for (int i = 0; i < rows_shown(); i++) {
        const float top = leaderboard_row_y(i);
        if (x >= ROW_LEFT && x < ROW_RIGHT && y >= top && y < top + lh)
            return i;
    }
    return -1;
}

// The game mode whose games a board holds: the daily board's are Eternal games.
int32_t board_game_mode(const char *mode)
{
    if (!strcmp(mode, LEADERBOARD_DAILY_MODE))
        return GAME_MODE_ETERNAL;
    for (int32_t m = 0; m < GAME_MODES; m++)
        if (!strcmp(mode, game_mode_text[m]))
            return m;
    return -1;
}

void fetch_chosen()
{
    const IVRANET_LEADERBOARD_ENTRY *entry = leaderboard->entry[chosen];
    notice[0] = '\0';
    fetching_score = ivranet_decode_score(entry->score);
    fetching_place = chosen + 1;
    netjob_post_replay(leaderboard->mode, leaderboard->option, entry->name);
    front.leaderboard_status = LEADERBOARD_FETCHING_REPLAY;
}

const char *refusal(IVRANET_FILE got)
{
    switch (got) {
    case IVRANET_FILE_MISSING:
        return "No replay of this entry is kept";
    case IVRANET_FILE_TOO_LARGE:
        return "Replay refused: larger than any replay";
    case IVRANET_FILE_TOO_SLOW:
        return "Replay refused: it came too slowly";
    case IVRANET_FILE_DAMAGED:
        return "Replay refused: damaged on the way";
    default:
        return STATUS_TEXT[LEADERBOARD_UNAVAILABLE];
    }
}

// Takes the downloaded replay once it is in: watched when it is this entry's game, else one line
// says why not.
void poll_replay()
{
    NETJOB_REPLAY got;
    if (front.leaderboard_status != LEADERBOARD_FETCHING_REPLAY || !netjob_take_replay(&got))
        return;
    front.leaderboard_status = LEADERBOARD_SHOWN;
    std::string why;
    if (got.got != IVRANET_FILE_RECEIVED)
        why = refusal(got.got);
    else if (!got.damage.empty())
        why = "Replay refused: " + got.damage;
    else if (!leaderboard || got.replay.mode != board_game_mode(leaderboard->mode))
        why = "Replay refused: not a game of this board";
    else if (static_cast<uint64_t>(got.replay.score) != fetching_score)
        // The service keeps a player's best game only; a lower entry of theirs has none.
        why = refusal(IVRANET_FILE_MISSING);
    if (why.empty()) {
        watched_replay = std::move(got.replay);
        printf("replay of place %d on the %s board: watched\n", fetching_place, leaderboard->mode);
        fflush(stdout);
        if (watch_replay(&watched_replay, SCREEN_REQUEST_LEADERBOARD))
            return;
        why = "Replay refused: its game could not start";
    }
    snprintf(notice, sizeof notice, "%s", why.c_str());
    printf("replay of place %d on the %s board: %s\n", fetching_place, leaderboard ? leaderboard->mode : "",
           notice);
    fflush(stdout);
}

// The pointer and the mouse button: pointing at a row chooses it, a click on it watches it.
void choose_by_pointer()
{
    const bool moved =
        std::fabs(ovx_mouse_x - pointer_x) >= 0.5f || std::fabs(ovx_mouse_y - pointer_y) >= 0.5f;
    pointer_x = ovx_mouse_x;
    pointer_y = ovx_mouse_y;
    const bool down = ovx_mouse_button[0];
    const bool click = down && !button_stale;
    button_stale = down;
    if (front.mouse_disabled && !click)
        return;
    const int row = row_at(ovx_mouse_x, ovx_mouse_y);
    if (moved || click)
        chosen = row;
    if (click && row >= 0)
        fetch_chosen();
}

// Up and Down walk from the mode through the rows to Done and back; Enter or Space on a row watches
// it. Keys are taken from the menu only when they act on a row.
void choose_by_keys()
{
    OVX_GUI *gui = menu[MENU_LEADERBOARD];
    const int rows = rows_shown();
    if (!gui || gui->elements < 2 || rows == 0) {
        chosen = -1;
        return;
    }
    const int done = gui->elements - 1;
    if (chosen >= 0 && (pressed_here(ALLEGRO_KEY_ENTER) || pressed_here(ALLEGRO_KEY_PAD_ENTER) ||
                        pressed_here(ALLEGRO_KEY_SPACE))) {
        fetch_chosen();
        return;
    }
    const bool into_rows_down = chosen < 0 && gui->selected >= 0 && gui->selected < done;
    const bool into_rows_up = chosen < 0 && gui->selected == done;
    if ((chosen >= 0 || into_rows_down) && pressed_here(ALLEGRO_KEY_DOWN)) {
        front.mouse_disabled = true;
        chosen = chosen + 1 < rows ? chosen + 1 : -1;
        gui->selected = chosen < 0 ? done : -1;
    } else if ((chosen >= 0 || into_rows_up) && pressed_here(ALLEGRO_KEY_UP)) {
        front.mouse_disabled = true;
        chosen = chosen < 0 ? rows - 1 : chosen - 1;
        gui->selected = -1;
        if (chosen < 0)
            ovx_select_next_gui_element(gui);
    }
}

// The board shown: a mode's, or the daily challenge's of shown_date.
bool showing_daily = false;
char shown_date[LEADERBOARD_DATE_SIZE] = "";
char daily_title[MENU_TEXT_SIZE] = "";

int32_t shown_board()
{
    return showing_daily ? LEADERBOARD_BOARD_DAILY : session.game_mode;
}

void find_own_replay()
{
    own_replay_held = false;
    const int32_t mode = showing_daily ? GAME_MODE_ETERNAL : session.game_mode;
    if (!leaderboard || mode < 0 || mode >= GAME_MODES)
        return;
    for (int i = 0; i < leaderboard->entries && !own_replay_held; i++) {
        const IVRANET_LEADERBOARD_ENTRY *entry = leaderboard->entry[i];
        uint64_t value = ivranet_decode_score(entry->score);
        if (!strcmp(entry->name, settings.network_id) && value <= INT32_MAX)
            own_replay_held = replay_find_kept(mode, static_cast<int32_t>(value), &own_replay);
    }
}

bool waiting()
{
    return front.leaderboard_status == LEADERBOARD_UPLOADING ||
           front.leaderboard_status == LEADERBOARD_LOADING ||
           front.leaderboard_status == LEADERBOARD_FETCHING_REPLAY;
}

// Takes the worker's answer once it is in.
void poll_download()
{
    if (front.leaderboard_status != LEADERBOARD_UPLOADING && front.leaderboard_status != LEADERBOARD_LOADING)
        return;
    IVRANET_LEADERBOARD *board;
    if (!netjob_take_board(&board, verdicts)) {
        front.leaderboard_status =
            netjob_phase() == NETJOB_UPLOADING ? LEADERBOARD_UPLOADING : LEADERBOARD_LOADING;
        return;
    }
    ivranet_destroy_leaderboard(leaderboard);
    leaderboard = board;
    front.leaderboard_status = board ? LEADERBOARD_SHOWN : LEADERBOARD_UNAVAILABLE;
    if (board && find_own)
        leaderboard_find_player_entry();
    find_own_replay();
}

// uploading: a score was just finished, so sending comes first; unkept, one the queue could not take.
void start_download(bool uploading, const QUEUED_SCORE *unkept = nullptr)
{
    ivranet_destroy_leaderboard(leaderboard);
    leaderboard = nullptr;
    own_replay_held = false;
    chosen = -1;
    notice[0] = '\0';
    if (showing_daily) {
        netjob_post(LEADERBOARD_DAILY_MODE, uploading, unkept, shown_date);
        front.leaderboard_status = uploading ? LEADERBOARD_UPLOADING : LEADERBOARD_LOADING;
    } else if (session.game_mode >= 0 && session.game_mode < GAME_MODES) {
        netjob_post(game_mode_text[session.game_mode], uploading, unkept);
        front.leaderboard_status = uploading ? LEADERBOARD_UPLOADING : LEADERBOARD_LOADING;
    } else {
        front.leaderboard_status = LEADERBOARD_UNAVAILABLE;
    }
    menu_fix_leaderboard_text();
}

void draw_status_line(const char *text, float y)
{
    al_draw_text(font[FONT_MEDIUM], al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), STATUS_X + 2.0f, y + 2.0f,
                 ALLEGRO_ALIGN_CENTRE, text);
    al_draw_text(font[FONT_MEDIUM], al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f), STATUS_X, y, ALLEGRO_ALIGN_CENTRE,
                 text);
}

// The line that says why a replay is not watched: above the mode, where nothing else is drawn.
float notice_y()
{
    const OVX_GUI *gui = menu[MENU_LEADERBOARD];
    const float lh = font_line_height(font[FONT_MEDIUM]);
    if (!gui || gui->elements < 1)
        return 0.0f;
    return static_cast<float>(gui->oy + gui->element[0].oy) - std::trunc(lh * 1.25f);
}

void draw_left_line(const char *text, float y)
{
    al_draw_text(font[FONT_MEDIUM], al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), CHOOSE_LEFT + 2.0f, y + 2.0f,
                 ALLEGRO_ALIGN_LEFT, text);
    al_draw_text(font[FONT_MEDIUM], al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f), CHOOSE_LEFT, y, ALLEGRO_ALIGN_LEFT,
                 text);
}

void draw_row(const IVRANET_LEADERBOARD_ENTRY *entry, int place, ALLEGRO_COLOR colour, float x, float y)
{
    al_draw_textf(font[FONT_MEDIUM], colour, x, y, ALLEGRO_ALIGN_RIGHT, "%2d.", place);
    if (!entry)
        return;
    al_draw_textf(font[FONT_MEDIUM], colour, x, y, ALLEGRO_ALIGN_LEFT, " %s", entry->name);
    al_draw_textf(font[FONT_MEDIUM], colour, x + (SCORE_RIGHT - PLACE_RIGHT), y, ALLEGRO_ALIGN_RIGHT,
                  "%" PRIu64, ivranet_decode_score(entry->score));
}

// The word after a score that is the player's own and not verified yet, or null.
const char *verdict_mark(int row)
{
    switch (verdicts[row]) {
    case IVRANET_VERDICT_PENDING:
        return "pending";
    case IVRANET_VERDICT_UNCHECKED:
        return "unchecked";
    default:
        return nullptr;
    }
}

} // namespace

void leaderboard_reset()
{
    find_own = false;
    own_replay_held = false;
    game_token[0] = '\0';
    showing_daily = false;
    chosen = -1;
    notice[0] = '\0';
}

void leaderboard_take_game(int32_t mode)
{
    uint64_t seed;
    game_token[0] = '\0';
    if (daily_take_game(mode, &seed, game_token, sizeof game_token) ||
        netjob_take_game(mode, &seed, game_token, sizeof game_token))
        session.rng_state = seed;
}

void leaderboard_start()
{
    char path[1024] = "";
    if (ovx_data_path)
        ovx_get_filename(ovx_data_path, SCORE_QUEUE_FILE, path, sizeof(path));
    score_queue_set_file(path[0] ? path : nullptr);
    // The first game's seed is asked for now, so that starting it never waits.
    if (settings.upload_scores)
        netjob_post(nullptr, true);
}

void leaderboard_stop()
{
    netjob_stop();
    ivranet_destroy_leaderboard(leaderboard);
    leaderboard = nullptr;
    front.leaderboard_status = LEADERBOARD_SHOWN;
    own_replay_held = false;
}

void leaderboard_download()
{
    start_download(false);
}

void leaderboard_open()
{
    find_own = false;
    showing_daily = false;
    front.leaderboard_place = -1;
    leaderboard_download();
    request_screen(SCREEN_REQUEST_LEADERBOARD);
}

void leaderboard_submit_score()
{
    showing_daily = daily_playing(shown_date, sizeof shown_date);
    front.leaderboard_place = -1;
    if (showing_daily && !daily_counts()) {
        // The key's counted score of the day is in: the service would refuse this one.
        game_token[0] = '\0';
        find_own = false;
        start_download(false);
        return;
    }
    QUEUED_SCORE entry = {};
    if (showing_daily)
        snprintf(entry.mode, sizeof(entry.mode), "%s/%s", LEADERBOARD_DAILY_MODE, shown_date);
    else
        snprintf(entry.mode, sizeof(entry.mode), "%s", game_mode_text[session.game_mode]);
    snprintf(entry.name, sizeof(entry.name), "%s", settings.network_id);
    entry.score = ivranet_encode_score(static_cast<uint64_t>(session.score));
    snprintf(entry.token, sizeof(entry.token), "%s", game_token);
    game_token[0] = '\0';
    bool kept = score_queue_make_id(entry.id, sizeof(entry.id)) && score_queue_add(&entry);
    if (kept)
        replay_keep_pending(entry.id);
    if (!kept)
        printf("the score of %" PRId32 " could not be kept, so it is sent only once\n", session.score);
    find_own = true;
    front.leaderboard_mode = shown_board();
    start_download(true, kept ? nullptr : &entry);
}

void leaderboard_after_ending()
{
    if (!waiting()) {
        find_own = true;
        leaderboard_download();
    }
    request_screen(SCREEN_REQUEST_LEADERBOARD);
}

void leaderboard_find_player_entry()
{
    front.leaderboard_place = -1;
    if (!leaderboard)
        return;
    uint64_t code = ivranet_encode_score(static_cast<uint64_t>(session.score));
    for (int i = 0; i < leaderboard->entries; i++) {
        const IVRANET_LEADERBOARD_ENTRY *entry = leaderboard->entry[i];
        if (entry->score == code && !strcmp(entry->name, settings.network_id)) {
            front.leaderboard_place = i;
            return;
        }
    }
}

bool leaderboard_can_watch()
{
    return front.leaderboard_status == LEADERBOARD_SHOWN && own_replay_held;
}

void leaderboard_logic()
{
    session.state_ticks++;
    title_bg_logic();
    track_keys();
    poll_download();
    poll_replay();
    if (front.state != STATE_LEADERBOARD)
        return;
    if (pressed_here(ALLEGRO_KEY_W) && leaderboard_can_watch() &&
        watch_replay(&own_replay, SCREEN_REQUEST_LEADERBOARD))
        return;
    if (rows_shown() > 0) {
        choose_by_pointer();
        if (front.leaderboard_status == LEADERBOARD_SHOWN)
            choose_by_keys();
    } else {
        chosen = -1;
    }
    const bool back = pressed_here(ALLEGRO_KEY_BACK);
    if (pressed_here(ALLEGRO_KEY_ESCAPE) || back) {
        request_screen(SCREEN_REQUEST_TITLE);
        select_menu(MENU_MAIN);
    }
    menu_process(menu[MENU_LEADERBOARD]);
    // A menu item chosen by any other input takes the choice from the rows.
    if (menu[MENU_LEADERBOARD] && menu[MENU_LEADERBOARD]->selected >= 0)
        chosen = -1;
}

void leaderboard_enter()
{
    for (VIEW_KEY &k : view_keys) {
        k.stale = ovx_key[k.key];
        k.was_down = k.stale;
        k.fresh = false;
    }
    button_stale = ovx_mouse_button[0];
    pointer_x = ovx_mouse_x;
    pointer_y = ovx_mouse_y;
}

void leaderboard_step(int step)
{
    constexpr int32_t boards = LEADERBOARD_BOARD_DAILY + 1;
    const int32_t next = ((shown_board() + step) % boards + boards) % boards;
    showing_daily = next == LEADERBOARD_BOARD_DAILY;
    if (showing_daily)
        daily_today(shown_date, sizeof shown_date);
    else
        session.game_mode = next;
    leaderboard_download();
}

const char *leaderboard_title()
{
    if (!showing_daily)
        return nullptr;
    snprintf(daily_title, sizeof daily_title, "Daily %.4s-%.2s-%.2s", shown_date, shown_date + 4,
             shown_date + 6);
    return daily_title;
}

int leaderboard_chosen_row()
{
    return chosen;
}

const char *leaderboard_notice()
{
    return notice;
}

void leaderboard_leave()
{
    // However the view was left, nothing it waited for is wanted any more.
    if (waiting()) {
        netjob_cancel();
        front.leaderboard_status = LEADERBOARD_SHOWN;
    }
}

float leaderboard_row_y(int place)
{
    const OVX_GUI *gui = menu[MENU_LEADERBOARD];
    const float lh1 = font_line_height(font[FONT_MEDIUM]);
    // A quarter line under the mode's line, which is the menu's first.
    const float top = gui && gui->elements > 0
                          ? static_cast<float>(gui->oy + gui->element[0].oy) +
                                font_line_height(font[FONT_LARGE]) + std::trunc(lh1 / 4.0f)
                          : 0.0f;
    return top + std::trunc(lh1 * static_cast<float>(place));
}

float leaderboard_watch_y()
{
    const OVX_GUI *gui = menu[MENU_LEADERBOARD];
    if (!gui || gui->elements < 1)
        return 0.0f;
    const OVX_GUI_ELEMENT &done = gui->element[gui->elements - 1];
    const float lift = (font_line_height(font[FONT_LARGE]) - font_line_height(font[FONT_MEDIUM])) / 2.0f;
    return static_cast<float>(gui->oy + done.oy) + std::trunc(lift);
}

void leaderboard_render()
{
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
    const ALLEGRO_COLOR shadow = al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f);
    const ALLEGRO_COLOR white = al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f);
    const ALLEGRO_COLOR yellow = al_map_rgba(255, 255, 0, 255);
    const ALLEGRO_COLOR grey = al_map_rgba(150, 160, 176, 255);
    const int lh = al_get_font_line_height(font[FONT_MEDIUM]);
    if (front.leaderboard_status != LEADERBOARD_SHOWN) {
        draw_status_line(STATUS_TEXT[front.leaderboard_status], STATUS_TOP);
        if (front.leaderboard_status == LEADERBOARD_UNAVAILABLE)
            draw_status_line(ivranet_server, STATUS_TOP + static_cast<float>(lh));
        ovx_render_gui(menu[MENU_LEADERBOARD]);
        state_render_mouse();
        return;
    }
    const int entries = leaderboard ? leaderboard->entries : 0;
    if (chosen >= 0) {
        const float top = leaderboard_row_y(chosen);
        OVX_DRAWING_HOLD pause(false);
        al_draw_filled_rectangle(ROW_LEFT, top, ROW_RIGHT, top + static_cast<float>(lh),
                                 al_map_rgba_f(0.36f, 0.03f, 0.02f, 0.75f));
        draw_left_line(front.mouse_disabled ? "Enter: watch" : "Click: watch", leaderboard_watch_y());
    }
    for (int i = 0; i < LEADERBOARD_LIMIT; i++) {
        const float y = leaderboard_row_y(i);
        const IVRANET_LEADERBOARD_ENTRY *entry = i < entries ? leaderboard->entry[i] : nullptr;
        const bool own = entry && shown_board() == front.leaderboard_mode && i == front.leaderboard_place;
        const float lift = own ? 2.0f : 0.0f;
        // The player's entry changes colour every 2 ticks.
        const ALLEGRO_COLOR colour = own && session.state_ticks % 4 < 2 ? yellow : white;
        draw_row(entry, i + 1, shadow, PLACE_RIGHT + 2.0f, y + 2.0f);
        draw_row(entry, i + 1, colour, PLACE_RIGHT - lift, y - lift);
        if (const char *mark = entry ? verdict_mark(i) : nullptr) {
            al_draw_text(font[FONT_MEDIUM], shadow, VERDICT_LEFT + 2.0f, y + 2.0f, ALLEGRO_ALIGN_LEFT, mark);
            al_draw_text(font[FONT_MEDIUM], grey, VERDICT_LEFT - lift, y - lift, ALLEGRO_ALIGN_LEFT, mark);
        }
    }
    if (leaderboard_can_watch()) {
        const char *watch = "W: watch your replay";
        const float y = leaderboard_watch_y();
        al_draw_text(font[FONT_MEDIUM], shadow, WATCH_RIGHT + 2.0f, y + 2.0f, ALLEGRO_ALIGN_RIGHT, watch);
        al_draw_text(font[FONT_MEDIUM], white, WATCH_RIGHT, y, ALLEGRO_ALIGN_RIGHT, watch);
    }
    if (notice[0])
        draw_status_line(notice, notice_y());
    ovx_render_gui(menu[MENU_LEADERBOARD]);
    state_render_mouse();
}
