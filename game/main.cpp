// Vexmoor's entry point.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "-v")) {
        printf("Vexmoor 0.1.0\n");
        return 0;
    }
    return 0;
}
