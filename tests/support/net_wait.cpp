/*
 * Waits out a leaderboard transfer by running leaderboard_logic() on the calling thread about
 * every 2 ms, until the shared front.leaderboard_status is neither uploading nor loading, or the
 * deadline passes.
 */
#include "support/net_wait.h"

#include "game/front/leaderboard.h"
#include "game/front/state.h"

#include <chrono>
#include <thread>

bool net_wait_for_leaderboard(double seconds)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::duration<double>(seconds);
    while (front.leaderboard_status == LEADERBOARD_UPLOADING ||
           front.leaderboard_status == LEADERBOARD_LOADING) {
        if (clock::now() > end)
            return false;
        leaderboard_logic();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
