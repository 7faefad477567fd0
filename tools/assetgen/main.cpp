// assetgen: writes every file of the game's data directory from code kept in this folder.
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

bool make_dir(const std::string &path)
{
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

} // namespace

int main(int argc, char **argv)
{
    std::string out = "data";
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
    }
    if (!make_dir(out)) {
        fprintf(stderr, "assetgen: cannot create %s\n", out.c_str());
        return 1;
    }
    // The marker tells the framework where the data directory is.
    FILE *marker = fopen((out + "/ovx.dat").c_str(), "wb");
    if (!marker) {
        fprintf(stderr, "assetgen: cannot write %s/ovx.dat\n", out.c_str());
        return 1;
    }
    fputs("Vexmoor data\n", marker);
    fclose(marker);
    return 0;
}
