// The tokenized scripts (tuning script, scene list) and the INI files of window descriptions.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace content {

// "keyword value" lines; keywords and values are written as given (GBK).
std::string WriteTuningScript(const std::vector<std::pair<std::string, std::string>>& lines);

struct SceneCommand {
    std::string Keyword;              // GBK
    std::vector<std::string> Values;  // written separated by blanks
};

struct SceneSection {
    std::string Name;  // "Scene_0", "Scene_Bonus"
    std::vector<SceneCommand> Commands;
};

std::string WriteSceneList(const std::vector<SceneSection>& sections);

// An INI file with its sections and keys in the order given.
struct IniSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Keys;
    void Set(const std::string& key, const std::string& value);
    const std::string* Get(const std::string& key) const;
};

struct IniDocument {
    std::vector<IniSection> Sections;
    IniSection& Section(const std::string& name);  // found or appended
    const IniSection* Find(const std::string& name) const;
};

// "[section]" and "key=value" lines, a blank line between sections. A value that starts or
// ends with a blank is written in double quotes, so the reader keeps it.
std::string WriteIni(const IniDocument& ini);
// Reads what WriteIni writes (and plain hand-written INI text: ';' comments, blank lines).
bool ParseIni(const std::string& text, IniDocument* ini, std::string* error);

} // namespace content
