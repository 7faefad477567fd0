// Plain files of the data directory.
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace
{

const char *const FONT_SOURCE = "/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf";
const char *const FONT_COPYRIGHT = "/usr/share/doc/fonts-blankenburg/copyright";

bool read_file(const char *path, std::string *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

bool write_file(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    out.close();
    if (out)
        return true;
    fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return false;
}

// The font's own stanza of the package's copyright file, turned back into plain licence text:
// its copyright line followed by the licence, without the one-space indent and the "." lines.
std::string licence_text(const std::string &copyright)
{
    std::istringstream in(copyright);
    std::string line, out;
    bool in_font = false;
    while (std::getline(in, line)) {
        if (line.rfind("Files:", 0) == 0) {
            in_font = line == "Files: *";
            continue;
        }
        if (!in_font)
            continue;
        if (line.rfind("Copyright:", 0) == 0)
            out += "Copyright (c) " + line.substr(line.find_first_not_of(' ', 10)) + "\n\n";
        else if (line == " .")
            out += "\n";
        else if (!line.empty() && line[0] == ' ')
            out += line.substr(1) + "\n";
    }
    return out;
}

// Every regular file below dir, as paths relative to it.
void list_files(const std::string &dir, const std::string &prefix, std::vector<std::string> *out)
{
    DIR *d = opendir((dir + "/" + prefix).c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        std::string rel = prefix + name;
        if (stat((dir + "/" + rel).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            list_files(dir, rel + "/", out);
        else if (S_ISREG(st.st_mode))
            out->push_back(rel);
    }
    closedir(d);
}

} // namespace

bool files_make_dir(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    fprintf(stderr, "assetgen: cannot create %s\n", path.c_str());
    return false;
}

bool files_write_font(const std::string &fonts_dir)
{
    std::string font, copyright;
    if (!read_file(FONT_SOURCE, &font) || !read_file(FONT_COPYRIGHT, &copyright)) {
        fprintf(stderr, "assetgen: the game font needs the fonts-blankenburg package (%s)\n", FONT_SOURCE);
        return false;
    }
    std::string licence = licence_text(copyright);
    if (licence.find("SIL OPEN FONT LICENSE Version 1.1") == std::string::npos) {
        fprintf(stderr, "assetgen: no font licence found in %s\n", FONT_COPYRIGHT);
        return false;
    }
    return write_file(fonts_dir + "/isle_of_the_dead.ttf", font) &&
           write_file(fonts_dir + "/isle_of_the_dead.LICENSE.txt",
                      "isle_of_the_dead.ttf is the Blankenburg typeface, unmodified.\n\n" + licence);
}

bool files_write_marker(const std::string &data_dir)
{
    std::vector<std::string> names;
    list_files(data_dir, "", &names);
    std::sort(names.begin(), names.end());
    std::string text = "Vexmoor data\n";
    for (const std::string &name : names)
        if (name != "ovx.dat")
            text += name + "\n";
    return write_file(data_dir + "/ovx.dat", text);
}
