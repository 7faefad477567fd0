// The data-directory search: an explicit override, the development tree, the install relative to
// the executable (so any prefix works without rebuilding), then the configured install location.
#include "ovx/data.h"

#include "ovx/file.h"

#include <allegro5/allegro.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Finds the directory that holds the game data by looking for a marker file, checks that the files
// it lists are present, and makes that directory the working directory. The first candidate with a
// marker decides the outcome: if its data is incomplete the search fails there and does not go on
// to the next place. Custom locations must be set through ovx_set_data_directories before
// ovx_find_data_directory runs, and the reason for a failure is kept for ovx_data_error.
constexpr const char *MARKER = "data/ovx.dat";

std::string data_error;
bool data_failed = false;
// Set by the application; empty: the defaults for its package.
std::string data_from_executable, data_installed;

// An empty directory leaves the name relative, and an existing trailing slash is not doubled.
std::string join(const std::string &directory, const std::string &name)
{
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// Regular files only: a marker that is a FIFO or a directory would hang or fool the reader.
bool is_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string current_directory()
{
    char *cwd = al_get_current_directory();
    // Falls back to "." so the first candidate is never empty.
    std::string result = cwd ? cwd : ".";
    al_free(cwd);
    return result;
}

std::string executable_directory()
{
    ALLEGRO_PATH *exe = al_get_standard_path(ALLEGRO_EXENAME_PATH);
    if (!exe)
        return "";
    // Removing the file name leaves the directory. The text from al_path_cstr belongs to the path
    // object, so it is copied before that is destroyed.
    al_set_path_filename(exe, nullptr);
    std::string result = al_path_cstr(exe, '/');
    al_destroy_path(exe);
    return result;
}

// After its first line the marker lists every file of data/, one a line. Returns the number of
// listed files that are absent and the first of them.
int count_missing(const std::string &place, std::string *first)
{
    std::string name = join(place, MARKER);
    ALLEGRO_FILE *marker = ovx_is_data_file(name.c_str()) ? al_fopen(name.c_str(), "r") : nullptr;
    if (!marker)
        return 0;
    int missing = 0;
    char line[1024];
    bool header = true;
    while (al_fgets(marker, line, sizeof line)) {
        // Cuts at either character, so listings with Windows line ends work too.
        line[strcspn(line, "\r\n")] = '\0';
        // Besides the header, blank lines, absolute paths and names containing ".." are skipped,
        // which keeps the lookups below data/.
        if (header || !line[0] || line[0] == '/' || strstr(line, "..")) {
            header = false;
            continue;
        }
        // The increment runs just for absent files, and its old value is 0 once, so `first` keeps
        // the earliest name.
        if (!is_file(join(place, std::string("data/") + line)) && missing++ == 0)
            *first = line;
    }
    al_fclose(marker);
    return missing;
}

void fail(const std::string &line)
{
    data_error = line;
    data_failed = true;
}

} // namespace

bool ovx_find_data_directory(const char *package)
{
    data_error.clear();
    data_failed = false;
    std::string variable;
    // "vexmoor" gives VEXMOOR_DATA. The cast matters because toupper is undefined for negative
    // char values.
    for (const char *c = package; *c; c++)
        variable += static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    variable += "_DATA";
    const char *value = getenv(variable.c_str());
    // A variable that is set but empty counts as unset.
    const char *forced = value && *value ? value : nullptr;

    std::vector<std::string> places;
    if (forced) {
        places.push_back(forced);
    } else {
        std::string exe = executable_directory();
        // The order is the priority. Empty entries and exact repeats are dropped, so the error
        // message names each place once.
        for (const std::string &place :
             {current_directory(), exe, exe.empty() ? "" : join(exe, ovx_data_relative_directory(package)),
              std::string(ovx_data_install_directory(package))}) {
            bool seen = false;
            for (const std::string &p : places)
                seen = seen || p == place;
            if (!place.empty() && !seen)
                places.push_back(place);
        }
    }

    for (const std::string &candidate : places) {
        if (!is_file(join(candidate, MARKER)))
            continue;
        // "bin/../share/vexmoor" is said, and kept as the working directory, as the plain path.
        char *resolved = realpath(candidate.c_str(), nullptr);
        // If realpath fails, the candidate is used as written. Its buffer comes from malloc, hence
        // free and not al_free.
        const std::string place = resolved ? resolved : candidate;
        free(resolved);
        std::string first;
        int missing = count_missing(place, &first);
        if (missing) {
            // Three missing files read as the first name followed by " (and 2 more)".
            std::string more = missing > 1 ? " (and " + std::to_string(missing - 1) + " more)" : "";
            fail(std::string(package) + ": the game data in " + join(place, "data") +
                 " is incomplete: " + first + " is missing" + more);
            return false;
        }
        // Without an override the front place is already the current directory, so no change is
        // needed; a forced place is also at the front but may be elsewhere.
        if (candidate != places.front() || forced)
            al_change_directory(place.c_str());
        return true;
    }

    if (forced) {
        fail(std::string(package) + ": no game data in " + variable + "=" + forced + " (" +
             join(forced, MARKER) + " not found)");
        return false;
    }
    std::string tried;
    for (const std::string &place : places)
        tried += (tried.empty() ? "" : ", ") + place;
    fail(std::string(package) + ": no game data found: looked for " + MARKER + " in " + tried + "; set " +
         variable + " to the directory that holds data/");
    return false;
}

const char *ovx_data_error()
{
    // The pointer holds until the next search, which clears the text.
    return data_failed ? data_error.c_str() : nullptr;
}

void ovx_set_data_directories(const char *from_executable, const char *installed)
{
    data_from_executable = from_executable ? from_executable : "";
    data_installed = installed ? installed : "";
}

const char *ovx_data_relative_directory(const char *package)
{
    // Static so the returned pointer outlives the call; the next call overwrites it.
    static std::string place;
    place = data_from_executable.empty() ? std::string("../share/") + package : data_from_executable;
    return place.c_str();
}

const char *ovx_data_install_directory(const char *package)
{
    static std::string place;
    // The macro must expand to a string literal, as it is joined to "/" at compile time.
    place = data_installed.empty() ? std::string(OVX_INSTALL_DATADIR "/") + package : data_installed;
    return place.c_str();
}
