// contentcheck [--root DIR] [--package FILE] [--allow-missing]: checks a program folder the way
// the game loads it; one line per problem and per warning, exit status 1 when there is a problem.
#include <cstdio>
#include <cstring>

#include "tools/contentcheck/ContentCheck.h"

int main(int argc, char** argv)
{
    content::ContentCheckOptions options;
    options.Root = ".";
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--root") && i + 1 < argc)
            options.Root = argv[++i];
        else if (!strcmp(argv[i], "--package") && i + 1 < argc)
            options.Package = argv[++i];
        else if (!strcmp(argv[i], "--allow-missing"))
            options.AllowMissing = true;
        else {
            fprintf(stderr,
                    "usage: contentcheck [--root DIR] [--package FILE] [--allow-missing]\n");
            return 2;
        }
    }
    content::ContentChecker checker(options);
    bool ok = checker.Run();
    for (const auto& p : checker.Problems())
        printf("%s: %s: %s\n", p.File.c_str(), p.What.c_str(), p.Why.c_str());
    for (const auto& w : checker.Warnings())
        printf("warning: %s: %s: %s\n", w.File.c_str(), w.What.c_str(), w.Why.c_str());
    if (!checker.Notes().empty())
        printf("contentcheck: %zu files the game names are not made yet (allowed)\n",
               checker.Notes().size());
    printf("contentcheck: %zu problems\n", checker.Problems().size());
    return ok ? 0 : 1;
}
