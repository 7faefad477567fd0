// Settings files of framework tests.
#include "support/shell_settings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

// XDG_CONFIG_HOME must be set: a std::string cannot be built from a null pointer.
std::string shell_settings_file(const char *app)
{
    return std::string(getenv("XDG_CONFIG_HOME")) + "/" + SHELL_ORGANIZATION + "/" + app + "/settings.ini";
}

void shell_write_settings(const char *app, const std::string &text)
{
    // mkdir makes one level at a time, so the organisation's folder comes before the
    // application's. A folder that already exists just makes the call fail, which does no harm
    // here.
    std::string dir = std::string(getenv("XDG_CONFIG_HOME")) + "/" + SHELL_ORGANIZATION;
    mkdir(dir.c_str(), 0700);
    dir += std::string("/") + app;
    mkdir(dir.c_str(), 0700);
    shell_write_file(shell_settings_file(app), text);
}

void shell_remove_settings(const char *app)
{
    remove(shell_settings_file(app).c_str());
}

void shell_write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as empty text, so callers can poll for one not written yet.
std::string shell_read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
