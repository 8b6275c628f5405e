// pcktool: writes and reads the game's package files.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/pcktool/PckWriter.h"

// Goes to stderr so that list and cat leave only data on stdout. The result 2 marks a bad command
// line, where main returns 1 for a command that ran and failed.
static int Usage()
{
    fputs("usage: pcktool create OUT.pck DIR\n"
          "       pcktool list PCK\n"
          "       pcktool extract PCK DIR\n"
          "       pcktool cat PCK NAME\n",
          stderr);
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    std::string error;
    bool ok;
    // argc counts the program and command names too, so create needs 4; a known command with a
    // wrong count falls through to the usage text.
    if (command == "create" && argc == 4)
        ok = PackFolder(argv[2], argv[3], error);
    else if (command == "list" && argc == 3)
        ok = ListPackage(argv[2], stdout, error);
    else if (command == "extract" && argc == 4)
        ok = ExtractPackage(argv[2], argv[3], error);
    else if (command == "cat" && argc == 4)
        ok = CatEntry(argv[2], argv[3], stdout, error);
    else
        return Usage();
    if (!ok) {
        fprintf(stderr, "pcktool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
