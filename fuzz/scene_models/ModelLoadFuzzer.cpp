// A ".mod" file through the model cache, beside two frame files and a child model of its own;
// what loads is duplicated, plays its actions and groups, ticks and goes back to the pool.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/YFile.h"
#include "fuzz/scene_models/ModelFuzzUtil.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DMoxMan.h"

namespace {

// Makes the parent folders first, so callers can name nested paths; a file that can't be opened
// ends the process.
void Write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    FILE* f = fopen(path.string().c_str(), "wb");
    if (!f) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// Builds a text frame file with one matrix per frame: an identity whose last row moves x by the
// frame number, so 20 frames run from x 0 to x 19. Whatever the arguments, the frame gets one
// child named tip with a single unmoved frame.
std::string Frame(const char* name, int frames, bool box)
{
    std::string s = std::string("MOXTFRAME: ") + name + "\n{\nFRAMECOUNT: " +
                    std::to_string(frames) + "\n{\n";
    for (int i = 0; i < frames; i++)
        s += "\t(" + std::to_string(i) + "):\n\t\t[1, 0, 0, 0]\n\t\t[0, 1, 0, 0]\n"
             "\t\t[0, 0, 1, 0]\n\t\t[" + std::to_string(i) + ", 0, 0, 1]\n";
    s += "}\nBOUNDINGBOXNUM: ";
    s += box ? "1\n{\nhull\n(0, 0, 0)\n(1, 0, 0)\n(0, 1, 0)\n(0, 0, 1)\n(1, 1, 1)\n}\n"
             : "0\n{\n}\n";
    s += "MESHCOUNT: 0\n{\n}\nCHILDCOUNT: 1\n{\nFRAME: tip\n{\nFRAMECOUNT: 1\n{\n\t(0):\n"
         "\t\t[1, 0, 0, 0]\n\t\t[0, 1, 0, 0]\n\t\t[0, 0, 1, 0]\n\t\t[0, 0, 0, 1]\n}\n"
         "BOUNDINGBOXNUM: 0\n{\n}\nMESHCOUNT: 0\n{\n}\nCHILDCOUNT: 0\n{\n}\n}\n}\n}\n";
    return s;
}

const std::filesystem::path& Folder()
{
    // The static initialiser runs on the first call only, so the fixed files are written once per
    // process and just fuzz.mod changes between inputs.
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() /
                                  ("sr_fuzz_models_" + std::to_string(std::random_device()()));
        Write(d / "Models" / "a.mox", Frame("a", 20, false));
        Write(d / "Models" / "Parts" / "b.mox", Frame("b", 20, true));
        Write(d / "Models" / "one.mox", Frame("one", 1, true));
        Write(d / "Models" / "child.mod",
              "MODEL: child\n{\nCHILDFRAME: 1\n{\none.mox\n}\nCHILDMODEL: 0\nACTIONS: 1\n{\n"
              "spin\n0, 0, 1\n}\nGROUPACTIONS: 0\n}\n");
        SetWorkDir(d.string().c_str());
        // The exit handler is a plain function and can't capture d, so the path is copied to
        // static storage. It can't use dir either: dir is finished after the handler is
        // registered, so it is destroyed before the handler runs.
        static char folder[4096];
        snprintf(folder, sizeof folder, "%s", d.string().c_str());
        std::atexit([] { std::filesystem::remove_all(folder); });
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzzEnv& env = FuzzEnv();
    Write(Folder() / "Models" / "Parts" / "fuzz.mod", std::string((const char*)data, size));
    Y3DMoxMan mox;
    Y3DModelMan models;
    mox.Init(&env.device);
    models.Init(&env.device);
    // The engine outlives this call but both managers are locals, so these pointers are set before
    // the first load and cleared again before returning.
    env.engine.m_pY3DMoxMan = &mox;
    env.engine.m_pY3DModelMan = &models;
    Y3DModel* m = nullptr;
    if (models.LoadModelFile("Parts\\fuzz.mod", &m, false) && m) {
        // Action and group names are read from the model found under the file's name, while the
        // playing is done on the copy handed out by the load.
        Y3DModel* master = models.FindModel("Parts\\fuzz.mod");
        for (YLinkedListNode* n = master->m_pActions->First(); n != master->m_pActions->End();
             n = n->m_pNext)
            m->PlayActionByName(((Y3DModelAction*)n->m_pData)->Name, false, true);
        for (YLinkedListNode* n = master->m_pGroupActions->First();
             n != master->m_pGroupActions->End(); n = n->m_pNext)
            m->PlayActionByName(((Y3DModelGroupAction*)n->m_pData)->Name, false, true);
        for (int i = 0; i < 40; i++) m->TickAnimation();
        master->TickAnimation();
        m->SetPos(Y3DVector3(1, 2, 3));
        m->UpdateModelAABB();
        models.ReleaseModel(&m);
        // The same file is asked for again after its copy went back, which takes the load through
        // the state the first round left in the manager.
        models.LoadModelFile("Parts\\fuzz.mod", &m, false);
        models.ReleaseModel(&m);
    }
    models.Release();
    mox.Release();
    env.engine.m_pY3DMoxMan = nullptr;
    env.engine.m_pY3DModelMan = nullptr;
    return 0;
}
