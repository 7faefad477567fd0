// Plain files of the data directory.
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{

// The faces copied into data/fonts: the blackletter of the title word and large headings, and the
// face every other text is read in, chosen by how well Tesseract reads the menus drawn in it.
struct FontCopy {
    const char *package, *source, *name, *note;
};
constexpr FontCopy FONTS[] = {
    {"fonts-blankenburg", "/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf",
     "isle_of_the_dead.ttf", "isle_of_the_dead.ttf is the Blankenburg typeface, unmodified."},
    {"fonts-linuxlibertine", "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", "moor_text.otf",
     "moor_text.otf is the Linux Libertine typeface (regular), unmodified, used under the SIL Open Font "
     "License, Version 1.1 (it is also offered under the GNU GPL with a font exception)."},
};

// On an open failure *out keeps its old content. An empty file counts as success and gives an
// empty string.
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
    // Closing flushes the buffered bytes, so a full disk may show up only here; the stream is
    // tested afterwards for that reason.
    out.close();
    if (out)
        return true;
    fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return false;
}

// One paragraph of a machine-readable copyright file: its fields, each with the text after the
// colon and the continuation lines below it (one-space indent and "." lines undone).
struct Paragraph {
    std::vector<std::pair<std::string, std::string>> fields;
    const std::string *get(const char *name) const
    {
        for (const auto &f : fields)
            if (f.first == name)
                return &f.second;
        return nullptr;
    }
};

std::vector<Paragraph> paragraphs(const std::string &copyright)
{
    std::istringstream in(copyright);
    // Starting with one empty paragraph keeps out.back() valid from the first line on. The result
    // therefore has at least one entry, and trailing blank lines can leave an empty one at the
    // end.
    std::vector<Paragraph> out(1);
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            // A run of blank lines opens one new paragraph, not one for each line.
            if (!out.back().fields.empty())
                out.emplace_back();
        } else if (line[0] == ' ' || line[0] == '\t') {
            if (out.back().fields.empty())
                continue;
            // The blank-line test above has already run, so a non-blank character is sure to be
            // found here. A line " ." adds just a newline, which keeps the gaps between licence
            // paragraphs.
            std::string text = line.substr(line.find_first_not_of(" \t"));
            out.back().fields.back().second += (text == "." ? "" : text) + "\n";
        } else if (size_t colon = line.find(':'); colon != std::string::npos) {
            // "Files: *" is stored as "*\n", the form licence_text compares with. A field with
            // nothing after its colon is stored as "" without a newline, so its first continuation
            // line becomes the first line of the value.
            size_t start = line.find_first_not_of(' ', colon + 1);
            out.back().fields.emplace_back(line.substr(0, colon),
                                           start == std::string::npos ? "" : line.substr(start) + "\n");
        }
    }
    return out;
}

// The licence of the package's own files ("Files: *") as plain text: its copyright lines and the
// Open Font License, written in that stanza or in a stand-alone licence paragraph. Empty when the
// stanza does not offer the OFL.
std::string licence_text(const std::string &copyright)
{
    // The pointers below point into ps, so it must stay alive and unchanged until the text is
    // built.
    std::vector<Paragraph> ps = paragraphs(copyright);
    const Paragraph *files = nullptr;
    for (const Paragraph &p : ps)
        if (const std::string *f = p.get("Files"); f && *f == "*\n")
            files = &p;
    const std::string *holders = files ? files->get("Copyright") : nullptr;
    const std::string *licence = files ? files->get("License") : nullptr;
    if (!holders || !licence || licence->find("OFL-1.1") == std::string::npos)
        return "";
    // Drops the first line, which holds the licence's short name. If the stanza gives only that
    // name, text is empty and the loop below takes the body from the first stand-alone paragraph
    // whose first line is exactly "OFL-1.1".
    std::string text = licence->substr(licence->find('\n') + 1);
    for (const Paragraph &p : ps)
        if (const std::string *l = p.get("License");
            text.empty() && !p.get("Files") && l && l->rfind("OFL-1.1\n", 0) == 0)
            text = l->substr(l->find('\n') + 1);
    std::string out;
    std::istringstream lines(*holders);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            out += (line.rfind("Copyright", 0) == 0 ? ""
                    : line.rfind("\u00a9", 0) == 0  ? "Copyright "
                                                    : "Copyright (c) ") +
                   line + "\n";
    return out + "\n" + text;
}

// Every regular file below dir, as paths relative to it.
void list_files(const std::string &dir, const std::string &prefix, std::vector<std::string> *out)
{
    // The prefix is either empty or ends in a slash, so that prefix + name is a valid relative
    // path at every depth. A folder that cannot be opened adds nothing.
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
    // EEXIST counts as success so that the generator can run again over an earlier output
    // directory.
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    fprintf(stderr, "assetgen: cannot create %s\n", path.c_str());
    return false;
}

bool files_write_fonts(const std::string &fonts_dir)
{
    for (const FontCopy &f : FONTS) {
        std::string font, copyright, doc = std::string("/usr/share/doc/") + f.package + "/copyright";
        // Both inputs are read before this font is written, so a missing package leaves no font
        // without its licence.
        if (!read_file(f.source, &font) || !read_file(doc.c_str(), &copyright)) {
            fprintf(stderr, "assetgen: the game fonts need the %s package (%s)\n", f.package, f.source);
            return false;
        }
        std::string licence = licence_text(copyright);
        if (licence.find("Open Font License (OFL)") == std::string::npos) {
            fprintf(stderr, "assetgen: no Open Font License found in %s\n", doc.c_str());
            return false;
        }
        std::string base = fonts_dir + "/" + f.name;
        if (!write_file(base, font) || !write_file(base.substr(0, base.rfind('.')) + ".LICENSE.txt",
                                                   std::string(f.note) + "\n\n" + licence))
            return false;
    }
    return true;
}

bool files_write_marker(const std::string &data_dir, const std::string &title)
{
    std::vector<std::string> names;
    list_files(data_dir, "", &names);
    std::sort(names.begin(), names.end());
    std::string text = title + "\n";
    // The fonts' licence notes are for people, not for the game: a package may keep them elsewhere.
    const std::string note = ".LICENSE.txt";
    for (const std::string &name : names)
        if (name != "ovx.dat" &&
            !(name.size() > note.size() && name.compare(name.size() - note.size(), note.size(), note) == 0))
            text += name + "\n";
    return write_file(data_dir + "/ovx.dat", text);
}
