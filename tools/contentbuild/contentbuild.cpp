// contentbuild --source DIR --out DIR [--preview DIR]: turns content/ into the program folder;
// with --preview also writes every image of the package as a PNG, decoded as the game does.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/contentbuild/ContentBuild.h"

int main(int argc, char** argv)
{
    std::string source, out, preview;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--source"))
            source = argv[i + 1];
        else if (!strcmp(argv[i], "--out"))
            out = argv[i + 1];
        else if (!strcmp(argv[i], "--preview"))
            preview = argv[i + 1];
    }
    if (source.empty() || out.empty()) {
        fprintf(stderr, "usage: contentbuild --source CONTENT_DIR --out PROGRAM_DIR\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    content::ContentOutput output(source);
    content::BuildGameContent(output);
    for (const std::string& e : output.Errors())
        fprintf(stderr, "contentbuild: %s\n", e.c_str());
    if (!output.Errors().empty())
        return 1;
    std::string error;
    if (!output.Write(out, &error)) {
        fprintf(stderr, "contentbuild: %s\n", error.c_str());
        return 1;
    }
    if (!preview.empty() && !content::WritePreviews(output, preview, &error)) {
        fprintf(stderr, "contentbuild: %s\n", error.c_str());
        return 1;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("contentbuild: %zu package entries, %zu loose files in %.1f s\n",
           output.Package().size(), output.Loose().size(), seconds);
    return 0;
}
