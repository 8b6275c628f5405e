/*
 * Writes the line-based content scripts and both writes and parses INI text. The script writers
 * feed TextLines straight from their lists, in list order. An IniDocument is built through Section
 * and Set, which find or append, and is turned into text by WriteIni; ParseIni fills one through
 * the same two calls, so repeated sections and keys merge in both directions.
 */
#include "tools/contentkit/ScriptFormats.h"

#include "tools/contentkit/ContentText.h"

namespace content {

std::string WriteTuningScript(const std::vector<std::pair<std::string, std::string>>& lines)
{
    TextLines out;
    for (const auto& [keyword, value] : lines)
        out.Line(keyword + " " + value);
    return out.Text();
}

std::string WriteSceneList(const std::vector<SceneSection>& sections)
{
    TextLines out;
    for (const SceneSection& s : sections) {
        out.Line(s.Name);
        out.Open();
        for (const SceneCommand& c : s.Commands) {
            std::string line = c.Keyword;
            for (const std::string& v : c.Values)
                line += " " + v;
            out.Line(line);
        }
        out.Close();
    }
    return out.Text();
}

// An existing key keeps its place and only its value changes, so rewriting a value does not
// reorder the file.
void IniSection::Set(const std::string& key, const std::string& value)
{
    for (auto& kv : Keys)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    Keys.emplace_back(key, value);
}

// The pointer leads into Keys: a later Set of a new key may move the storage and leave it
// dangling. Null means the key is absent, which differs from an empty value.
const std::string* IniSection::Get(const std::string& key) const
{
    for (const auto& kv : Keys)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

// The reference is good only until another section is appended, since the vector may then move its
// elements.
IniSection& IniDocument::Section(const std::string& name)
{
    for (IniSection& s : Sections)
        if (s.Name == name)
            return s;
    Sections.push_back(IniSection{name, {}});
    return Sections.back();
}

const IniSection* IniDocument::Find(const std::string& name) const
{
    for (const IniSection& s : Sections)
        if (s.Name == name)
            return &s;
    return nullptr;
}

std::string WriteIni(const IniDocument& ini)
{
    TextLines out;
    for (size_t i = 0; i < ini.Sections.size(); i++) {
        if (i)
            out.Line("");
        out.Line("[" + ini.Sections[i].Name + "]");
        for (const auto& [key, value] : ini.Sections[i].Keys) {
            bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
            out.Line(key + "=" + (quote ? "\"" + value + "\"" : value));
        }
    }
    return out.Text();
}

namespace {

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        b--;
    return s.substr(a, b - a);
}

} // namespace

// On failure the document keeps the sections and keys read so far. The error text is optional.
bool ParseIni(const std::string& text, IniDocument* ini, std::string* error)
{
    ini->Sections.clear();
    IniSection* current = nullptr;
    size_t pos = 0;
    int lineNo = 0;
    // The test includes the end position, so a last line without a newline is still read. After a
    // final newline it yields one empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        lineNo++;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                if (error)
                    *error = Format("line %d: section without ']'", lineNo);
                return false;
            }
            // Each header replaces this pointer, so growth of the section list never leaves an old
            // one in use.
            current = &ini->Section(line.substr(1, line.size() - 2));
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: a=b=c gives key a and
        // value b=c.
        size_t eq = line.find('=');
        if (!current || eq == std::string::npos) {
            if (error)
                *error = Format("line %d: not a key of a section", lineNo);
            return false;
        }
        // Trimmed before the quotes come off, so blanks inside the quotes survive.
        std::string value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        current->Set(Trim(line.substr(0, eq)), value);
    }
    return true;
}

} // namespace content
