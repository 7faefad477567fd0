// Checking an uploaded replay: the game's verifier plays it again in a child process that has a
// CPU, memory, file and process budget, no network where the system allows, no way to gain
// privileges (and an unprivileged user when the service runs as root), and a deadline that grows
// with the ticks the replay claims. Nothing of the upload reaches the child but the file's bytes.
#pragma once

#include "game/record/replay_format.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Files larger than any replay, or claiming more ticks than any game lasts, are refused unplayed.
constexpr size_t VERIFY_MAX_REPLAY_SIZE = REPLAY_MAX_SIZE;
constexpr uint32_t VERIFY_MAX_TICKS = REPLAY_MAX_TICKS;

struct VERIFY_LIMITS {
    std::string program;       // the verifier's path, set by the service's operator
    std::string launcher;      // a program whose main runs verify_launcher_main on VERIFY_LAUNCHER_FLAG
    double base_seconds;       // deadline for a replay of no ticks
    double seconds_per_tick;   // and for each tick it claims
    uint64_t address_space;    // bytes
    bool require_isolated_net; // refuse to run when no network namespace can be made
};

// The defaults: two seconds plus 50 microseconds a tick (a replay of the longest game gets 24 s,
// twenty times what it needs), 1 GiB of address space, this very program as the launcher.
VERIFY_LIMITS verify_default_limits(const std::string &program);

struct VERIFY_RESULT {
    bool played;           // the verifier judged the replay: false when it could not be run, or was cancelled
    bool reproduced;       // the verifier played the claimed score, level and length
    uint64_t score;        // the score it played, when reproduced
    std::string outcome;   // one line for the log: "reproduced", "mismatch", "damaged", "timed out", ...
    bool network_isolated; // the child ran in a network namespace of its own
    bool other_version;    // the replay is of a logic version the verifier does not play
    int32_t bot_agreed;    // when reproduced: ticks on which the controls did what the bot would
    int32_t bot_ticks;     // of the ticks compared
};

// The ticks the replay's header claims; false when the bytes cannot be a replay.
bool verify_claimed_ticks(std::string_view replay, uint32_t *ticks);
// The seconds the verifier gets for a replay claiming that many ticks.
double verify_deadline(const VERIFY_LIMITS &limits, uint32_t ticks);
// Plays the replay in the limited child; a verifier that fails in any way refutes it. Once *cancel
// is true the child is killed and the result is not played.
VERIFY_RESULT verify_replay(const VERIFY_LIMITS &limits, std::string_view replay,
                            const std::atomic<bool> *cancel = nullptr);

// The child is started with posix_spawn, which copies nothing of a large threaded service, as its
// launcher program with this first argument; the launcher limits itself and becomes the verifier.
constexpr char VERIFY_LAUNCHER_FLAG[] = "--verifier-launcher";
// The launcher's work (argv from verify_replay); returns only when it failed, with the status.
int verify_launcher_main(int argc, char **argv);
