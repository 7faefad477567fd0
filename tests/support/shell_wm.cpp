// An X server of a test's own with openbox managing it.
#include "support/shell_wm.h"

#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <csignal>
#include <unistd.h>

extern char **environ;

ShellWm::~ShellWm()
{
    // The manager is a client of the server, so it goes first. A pid still at -1 was never started
    // and is skipped.
    for (int pid : {wm, xvfb}) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            shell_wait(pid, 10.0);
        }
    }
}

bool ShellWm::start()
{
    // With -displayfd 1 Xvfb picks a free display number itself and writes it to its standard
    // output, which is sent to this file.
    std::string number = test_env_make_dir("xvfb") + "/display.txt";
    xvfb = shell_spawn({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                        std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24"},
                       number.c_str());
    if (xvfb <= 0)
        return false;
    // Polls for about 5 seconds. The closing newline shows that the number is complete: "12\n"
    // becomes ":12", while a bare "1" is read again later.
    for (int i = 0; i < 500 && display.empty(); i++) {
        usleep(10000);
        std::string text = shell_read_file(number);
        if (!text.empty() && text.back() == '\n')
            display = ":" + text.substr(0, text.size() - 1);
    }
    if (display.empty())
        return false;
    // The inherited DISPLAY is left out, so the entry added below is the one programs find.
    for (char **e = environ; *e; e++)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            env.push_back(*e);
    env.push_back("DISPLAY=" + display);
    wm = shell_spawn({"openbox"}, nullptr, nullptr, nullptr, &env);
    if (wm <= 0)
        return false;
    // The manager must be up before a window opens, or it may never take that window over: it names
    // its check window on the root once it manages the screen.
    std::string check = number + ".wm";
    // Each try overwrites the check file, so the text searched comes from the latest xprop run.
    for (int i = 0; i < 100; i++) {
        shell_wait(shell_spawn({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, check.c_str(), nullptr,
                               nullptr, &env),
                   5.0);
        if (shell_read_file(check).find("window id") != std::string::npos)
            return true;
        usleep(50000);
    }
    return false;
}

int ShellWm::x(const std::vector<std::string> &args) const
{
    std::vector<std::string> argv = {"env", "DISPLAY=" + display};
    argv.insert(argv.end(), args.begin(), args.end());
    return shell_run(argv);
}

int ShellWm::spawn(const std::vector<std::string> &args, const char *stdout_path, const char *cwd,
                   const std::map<std::string, std::string> &changes) const
{
    std::vector<std::string> with;
    // Inherited entries named in changes are dropped first, so no name appears twice. An empty
    // value here sets the variable to empty, whereas shell_environment removes it.
    for (const std::string &e : env)
        if (!changes.count(e.substr(0, e.find('='))))
            with.push_back(e);
    for (const auto &[name, value] : changes)
        with.push_back(name + "=" + value);
    return shell_spawn(args, stdout_path, cwd, nullptr, &with);
}
