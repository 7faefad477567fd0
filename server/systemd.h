// Start-up and liveness reports to systemd for a Type=notify unit; without systemd (no
// $NOTIFY_SOCKET) every call does nothing.
#pragma once

#include <ctime>
#include <string>

struct SYSTEMD_WATCHDOG {
    bool enabled = false; // the unit sets WatchdogSec
    long period_usec = 0; // between checks: half the unit's interval
    std::string host;     // where the service's own /healthz answers
    int port = 0;
};

// Tells systemd the service is ready; the watchdog, when the unit asks for one, checks the service
// listening at bind:port (port 0: a process without HTTP, which the watchdog only sees alive).
SYSTEMD_WATCHDOG systemd_ready(const std::string &bind, int port);
timespec systemd_period(const SYSTEMD_WATCHDOG &watchdog);
// Asks the service's /healthz, as a client would, and tells systemd it lives only when it answers:
// a process whose event threads hang is then restarted.
void systemd_check(const SYSTEMD_WATCHDOG &watchdog);
void systemd_stopping();
