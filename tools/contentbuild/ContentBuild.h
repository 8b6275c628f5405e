// The content build: recipes (content/) put package entries and loose files into a
// ContentOutput, which writes the program folder: the package, then the loose files.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace content {

class ContentOutput {
public:
    // sourceDir: the content/ folder the recipes read their text sources from.
    explicit ContentOutput(std::string sourceDir);

    // A package entry under its key (GBK, '\' or '/' between components); a key given twice
    // (without regard to ASCII case) is an error.
    void Add(const std::string& key, std::vector<uint8_t> data);
    void AddText(const std::string& key, const std::string& text);
    // A loose file of the program folder, '/' between components.
    void AddLoose(const std::string& path, std::vector<uint8_t> data);

    // A source file of content/ (relative path, '/'), whole; an error when missing.
    std::string Source(const std::string& path);
    // A name of the table content/names.txt, in GBK.
    std::string Name(const std::string& id);
    // Text with every "${id}" replaced by the table's name (UTF-8), converted to GBK.
    std::string Expand(const std::string& utf8);

    // Records a failure; the build goes on, so every problem is reported at once.
    void Error(const std::string& message);
    const std::vector<std::string>& Errors() const { return m_errors; }

    const std::map<std::string, std::vector<uint8_t>>& Package() const { return m_package; }
    const std::map<std::string, std::vector<uint8_t>>& Loose() const { return m_loose; }

    // Writes the package and the loose files into dir; loose files of an earlier build that
    // are no longer made are removed (the folder keeps a list of what it wrote).
    bool Write(const std::string& dir, std::string* error) const;

private:
    bool LoadNames();
    std::string m_sourceDir;
    bool m_namesLoaded = false;
    std::map<std::string, std::string> m_names;  // id -> UTF-8
    std::map<std::string, std::vector<uint8_t>> m_package;
    std::map<std::string, std::string> m_folded;  // case-folded key -> key
    std::map<std::string, std::vector<uint8_t>> m_loose;
    std::vector<std::string> m_errors;
};

// The package file name and the list of loose files the build keeps in the program folder.
extern const char kPackageName[];
extern const char kLooseListName[];

// Every image entry of the package decoded by the platform's image decoder and written as a
// PNG under dir (key path with '/', ".png" appended).
bool WritePreviews(const ContentOutput& output, const std::string& dir, std::string* error);

// Every recipe of the game's content (content/).
void BuildGameContent(ContentOutput& out);

} // namespace content
