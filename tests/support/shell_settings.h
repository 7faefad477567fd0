// Settings files of framework tests: where the framework keeps them for an application name, and
// small file readers and writers.
#pragma once

#include <string>

// The organisation whose folder holds every test's settings: the game's, which the framework tests
// give at start-up too.
constexpr char SHELL_ORGANIZATION[] = "ivra";

// $XDG_CONFIG_HOME/ivra/<app>/settings.ini, as the framework's settings path resolves it.
std::string shell_settings_file(const char *app);
// Replaces (or with an empty text, creates empty) the settings file of `app`.
void shell_write_settings(const char *app, const std::string &text);
void shell_remove_settings(const char *app);
void shell_write_file(const std::string &path, const std::string &bytes);
std::string shell_read_file(const std::string &path);
