// An X server of a test's own (Xvfb, 1920 x 1080) with openbox managing it, for what needs a window
// manager: full screen, focus moving between windows, a window resized from outside. A window
// manager on the shared server would take over other tests' windows.
#pragma once

#include <map>
#include <string>
#include <vector>

class ShellWm
{
  public:
    static constexpr int SCREEN_W = 1920, SCREEN_H = 1080;
    ShellWm() = default;
    ShellWm(const ShellWm &) = delete;
    ShellWm &operator=(const ShellWm &) = delete;
    // Stops what start started.
    ~ShellWm();
    // The server up and the manager managing its screen; false when either did not come.
    bool start();
    // Runs a program on this server and returns its exit status.
    int x(const std::vector<std::string> &args) const;
    // Starts a program on this server (as shell_spawn), its output to `stdout_path`, with the
    // environment variables in `changes` set as well.
    int spawn(const std::vector<std::string> &args, const char *stdout_path = nullptr,
              const char *cwd = nullptr, const std::map<std::string, std::string> &changes = {}) const;

    std::string display;          // ":N"
    std::vector<std::string> env; // this process's environment with DISPLAY set to the server

  private:
    int xvfb = -1, wm = -1;
};
