// Bot agreement: the controls of each tick reduced to what they make the player do (a move of nine,
// whether it fires and where), for the controls fed and for the bot's answer to the same world,
// set side by side on the ticks where the bot's answer is its own.
#include "game/record/agreement.h"

#include "game/play/game.h"
#include "game/record/bot.h"
#include "game/settings.h"

#include <cmath>

namespace
{

constexpr unsigned UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8;
// Shots count as aimed alike within half of the keys layout's step between directions.
constexpr float AIM_TOLERANCE = static_cast<float>(PI / 8.0);

struct INTENT {
    unsigned move; // UP, DOWN, LEFT, RIGHT bits
    bool fires;
    float angle;
};

// The keys layout's directions, the last matching one winning, as the player's logic reads them.
bool key_angle(unsigned bits, float *angle)
{
    constexpr struct {
        unsigned first, second;
        double angle;
    } rules[] = {{LEFT, 0, PI},
                 {UP, 0, 3 * PI / 2},
                 {RIGHT, 0, 0},
                 {DOWN, 0, PI / 2},
                 {LEFT, UP, 5 * PI / 4},
                 {UP, RIGHT, 7 * PI / 4},
                 {LEFT, DOWN, 3 * PI / 4},
                 {RIGHT, DOWN, PI / 4}};
    bool found = false;
    for (const auto &r : rules) {
        if ((bits & r.first) && (!r.second || (bits & r.second))) {
            *angle = static_cast<float>(r.angle);
            found = true;
        }
    }
    return found;
}

// An analog stick's deflection as the nearest of the eight moves, or none inside the dead zone.
unsigned stick_move(float dx, float dy)
{
    constexpr unsigned octant[8] = {RIGHT, DOWN | RIGHT, DOWN, DOWN | LEFT, LEFT, UP | LEFT, UP, UP | RIGHT};
    if (std::min(1.0f, 1.5f * std::hypot(dx, dy)) <= 0.1f)
        return 0;
    int k = static_cast<int>(std::lround(std::atan2(dy, dx) / (PI / 4.0)));
    return octant[(k % 8 + 8) % 8];
}

// The direction from the player's middle to a point.
float angle_to(float x, float y)
{
    const ENTITY &p = player[0];
    return static_cast<float>(std::atan2(p.y + 16.0f - y, p.x + 16.0f - x) + PI);
}

INTENT intent(const PLAYER_INPUT &in, int32_t layout)
{
    INTENT i{in.held & 15u, false, 0.0f};
    if (layout == CONTROLLER_TYPE_MOUSE) {
        i.fires = in.button;
        i.angle = angle_to(in.x, in.y);
    } else if (layout == CONTROLLER_TYPE_ANALOG) {
        i.move = stick_move(in.axis[1], in.axis[0]);
        i.fires = std::fabs(in.axis[2]) > 0.2f || std::fabs(in.axis[3]) > 0.2f;
        i.angle = std::atan2(in.axis[2], in.axis[3]);
    } else {
        i.fires = key_angle(in.held >> 4 & 15u, &i.angle);
    }
    return i;
}

bool same_aim(float a, float b)
{
    float d = std::fmod(std::fabs(a - b), static_cast<float>(2.0 * PI));
    return std::min(d, static_cast<float>(2.0 * PI) - d) <= AIM_TOLERANCE;
}

BOT_AGREEMENT *counting = nullptr;
PLAYER_INPUT_PROC fed = nullptr;

void compare(PLAYER_INPUT *in)
{
    if (fed)
        fed(in);
    PLAYER_INPUT bot{};
    BOT_CHOICE choice{};
    bot_choose(&bot, &choice);
    INTENT played = intent(*in, settings.controller_type), wanted = intent(bot, CONTROLLER_TYPE_MOUSE);
    // Only the bot's choices that anyone's hands would not make as well tell a bot: a move the
    // threats decided, and a shot that leads its target too far for a shot straight at it to pass
    // for it (when the weapon can fire: the logic reads none while it cools down). Standing in
    // the middle, holding fire and pointing at the nearest enemy are not the bot's alone.
    bool dodging = choice.dodges;
    bool aiming = player[0].timer == 0 && wanted.fires &&
                  !same_aim(wanted.angle, angle_to(choice.target_x, choice.target_y));
    if (!dodging && !aiming)
        return;
    bool agrees = (!dodging || played.move == wanted.move) &&
                  (!aiming || (played.fires && same_aim(played.angle, wanted.angle)));
    counting->ticks++;
    counting->agreed += agrees ? 1 : 0;
}

} // namespace

double agreement_share(const BOT_AGREEMENT &agreement)
{
    return agreement.ticks > 0 ? static_cast<double>(agreement.agreed) / agreement.ticks : 0.0;
}

void agreement_count(BOT_AGREEMENT *agreement)
{
    if (agreement && !counting) {
        fed = player_input_source;
        player_input_source = compare;
    } else if (!agreement && counting) {
        player_input_source = fed;
        fed = nullptr;
    }
    counting = agreement;
    if (agreement)
        *agreement = BOT_AGREEMENT{0, 0};
}
