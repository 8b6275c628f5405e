// espbuild: writes a collision world file from a text description of boxes, slabs and ground.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/espbuild/EspWorld.h"

// Appends to the text rather than replacing it. fread returns 0 both at the end and on an error,
// so ferror tells them apart, and it has to be asked before fclose.
static bool ReadText(const char* path, std::string* text)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        text->append(buffer, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: espbuild WORLD.txt OUT.esp\n", stderr);
        return 2;
    }
    std::string text, error;
    if (!ReadText(argv[1], &text)) {
        fprintf(stderr, "espbuild: cannot read %s\n", argv[1]);
        return 1;
    }
    EspWorld world;
    EspFileData data;
    // The stages run left to right and stop at the first failure, which leaves its message in
    // error. The output file is opened only after parsing and building succeed, so a bad
    // description does not touch an existing one.
    if (!EspParseWorld(text, &world, &error) || !EspBuildFile(world, &data, &error) ||
        !EspWriteFile(argv[2], data, &error)) {
        fprintf(stderr, "espbuild: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    printf("%s: %d clusters, %d sides, %d leaves, %d planes\n", argv[2], (int)data.Clusters.size(),
           (int)data.Sides.size(), (int)data.Leaves.size(), (int)data.Planes.size());
    return 0;
}
