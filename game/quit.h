// The signals a desktop ends a program with (SIGTERM at logout, SIGINT from a terminal, SIGHUP when
// the terminal goes): the game takes them as a request to end as "Exit to OS" does, at its next tick.
#pragma once

// From now on the three signals are noted rather than ending the process at once.
void quit_watch_signals();
// One of them arrived since start-up.
bool quit_signalled();
