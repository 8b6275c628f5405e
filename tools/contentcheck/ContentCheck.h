// Checks a program folder the way the game loads it: the files the game names, the tuning
// script, the scene list, the effect list, the window descriptions, the images and the sounds.
#pragma once
#include <string>
#include <vector>

class Y3DDevice;

namespace content {

struct ContentProblem {
    std::string File;  // package key or loose path
    std::string What;
    std::string Why;
};

struct ContentCheckOptions {
    std::string Root;     // the program folder (loose files, the work directory)
    std::string Package;  // empty: Root/Pellowick_EN_1.pck
    // A file the game names but the content does not have yet is a note, not a problem.
    bool AllowMissing = false;
};

class ContentChecker {
public:
    explicit ContentChecker(ContentCheckOptions options);
    // True when nothing is wrong. Never crashes on a damaged package or file.
    bool Run();
    const std::vector<ContentProblem>& Problems() const { return m_problems; }
    const std::vector<ContentProblem>& Notes() const { return m_notes; }
    // Faults a player may meet that do not stop the game (the run stays true).
    const std::vector<ContentProblem>& Warnings() const { return m_warnings; }

private:
    void Problem(const std::string& file, const std::string& what, const std::string& why);
    void Warning(const std::string& file, const std::string& what, const std::string& why);
    void Missing(const std::string& file, const std::string& what);
    bool HasEntry(const std::string& key);
    bool ReadEntry(const std::string& key, std::string* data);
    bool ReadLoose(const std::string& path, std::string* data);

    void CheckRequiredFiles();
    void CheckTuning();
    void CheckScenes();
    void CheckGround(const std::string& key);
    void CheckEffectList();
    void CheckWindows();
    void CheckImages();
    void CheckSounds();
    void CheckModels();
    void CheckBoxes();
    void CheckEffects(Y3DDevice* device);

    ContentCheckOptions m_options;
    std::vector<std::string> m_keys;
    int m_levels = 0;
    std::vector<ContentProblem> m_problems;
    std::vector<ContentProblem> m_notes;
    std::vector<ContentProblem> m_warnings;
};

} // namespace content
