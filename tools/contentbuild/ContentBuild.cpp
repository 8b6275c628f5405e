/*
 * Gathers package entries and loose files in memory, refusing bad ones as they arrive, and then
 * writes them to a program folder. Refusals collect in one error list, which Write does not
 * consult, so the caller has to look at it first. Write makes the package, then the loose files,
 * and last the list of loose files, from which the next build learns what to remove. The name
 * table is read on first use and serves both single names and the ${id} places in texts.
 * WritePreviews walks the same package map and turns its images into PNG files.
 */
#include "tools/contentbuild/ContentBuild.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/d3dx/ImageDecoder.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/Image.h"
#include "tools/pcktool/PckWriter.h"

namespace fs = std::filesystem;

namespace content {

const char kPackageName[] = "Pellowick_EN_1.pck";
const char kLooseListName[] = "content.files";

namespace {

// Gives the form in which keys are compared: "models/A.MOD" and "Models\a.mod" both fold to
// "models\a.mod".
std::string Fold(const std::string& key)
{
    return Lower(BackslashPath(key));
}

// The bytes go to a ".part" neighbour that is then renamed onto the path, so an existing target is
// replaced in one step and not overwritten piece by piece.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& data, std::string* error)
{
    std::error_code ec;
    // The code is not tested here: without the folder the stream below fails to open, and that is
    // reported.
    fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".part";
    {
        // The enclosing block ends the stream before the rename, which flushes its buffer and
        // closes the file.
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write((const char*)data.data(), (std::streamsize)data.size());
        if (!f) {
            *error = "can not write [" + path.string() + "]";
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        *error = "can not rename [" + temp.string() + "]: " + ec.message();
        return false;
    }
    return true;
}

} // namespace

ContentOutput::ContentOutput(std::string sourceDir) : m_sourceDir(std::move(sourceDir)) {}

// A refused entry records an error and stores nothing. Empty and overlong entries are turned away
// before m_folded is touched, so they do not count as a first use of the key.
void ContentOutput::Add(const std::string& key, std::vector<uint8_t> data)
{
    std::string k = BackslashPath(key);
    if (data.empty()) {
        Error("package entry [" + k + "] is empty");
        return;
    }
    // The limit counts bytes, so a two-byte GBK character uses up two of the 259.
    if (k.size() >= 260) {
        Error("package key [" + k + "] is longer than 259 bytes");
        return;
    }
    auto [it, fresh] = m_folded.emplace(Fold(k), k);
    if (!fresh) {
        Error("package key [" + k + "] made twice (also as [" + it->second + "])");
        return;
    }
    m_package[k] = std::move(data);
}

void ContentOutput::AddText(const std::string& key, const std::string& text)
{
    Add(key, std::vector<uint8_t>(text.begin(), text.end()));
}

void ContentOutput::AddLoose(const std::string& path, std::vector<uint8_t> data)
{
    if (!m_loose.emplace(path, std::move(data)).second)
        Error("loose file [" + path + "] made twice");
}

// A missing file yields an empty string so that the recipe can go on; the recorded error tells it
// from a file that is really empty.
std::string ContentOutput::Source(const std::string& path)
{
    std::ifstream f(fs::path(m_sourceDir) / path, std::ios::binary);
    if (!f) {
        Error("missing source [content/" + path + "]");
        return "";
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool ContentOutput::LoadNames()
{
    if (m_namesLoaded)
        return true;
    // Set before reading, so a missing names.txt is reported once and not again at each lookup.
    m_namesLoaded = true;
    std::istringstream in(Source("names.txt"));
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        lineNo++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        size_t gap = line.find_first_of(" \t", start);
        // For "wolf  Big Wolf" start is 0, gap 4 and value 6, giving the id "wolf" and the name
        // "Big Wolf"; blanks inside a name stay.
        size_t value = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        if (value == std::string::npos) {
            Error(Format("content/names.txt:%d: an id without a name", lineNo));
            continue;
        }
        std::string id = line.substr(start, gap - start);
        std::string name = line.substr(value);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (!m_names.emplace(id, name).second)
            Error(Format("content/names.txt:%d: [%s] given twice", lineNo, id.c_str()));
    }
    return true;
}

std::string ContentOutput::Name(const std::string& id)
{
    LoadNames();
    auto it = m_names.find(id);
    if (it == m_names.end()) {
        Error("no name [" + id + "] in content/names.txt");
        return id;
    }
    std::string gbk, error;
    if (!Utf8ToGbk(it->second, &gbk, &error))
        Error("name [" + id + "]: " + error);
    return gbk;
}

std::string ContentOutput::Expand(const std::string& utf8)
{
    LoadNames();
    std::string text;
    for (size_t i = 0; i < utf8.size();) {
        if (utf8.compare(i, 2, "${") == 0) {
            // In "a${x}b" i is 1 and end is 4, so the id is the one byte at 3 and copying resumes
            // at 5. Inserted names are not scanned again, and a "${" without a closing brace is
            // copied as plain text.
            size_t end = utf8.find('}', i);
            if (end != std::string::npos) {
                std::string id = utf8.substr(i + 2, end - i - 2);
                auto it = m_names.find(id);
                if (it == m_names.end())
                    Error("no name [" + id + "] in content/names.txt");
                else
                    text += it->second;
                i = end + 1;
                continue;
            }
        }
        text += utf8[i++];
    }
    std::string gbk, error;
    if (!Utf8ToGbk(text, &gbk, &error))
        Error(error);
    return gbk;
}

void ContentOutput::Error(const std::string& message)
{
    m_errors.push_back(message);
}

bool ContentOutput::Write(const std::string& dir, std::string* error) const
{
    fs::path root(dir);
    std::error_code ec;
    fs::create_directories(root, ec);
    fs::path package = root / kPackageName;
    fs::path temp = package;
    temp += ".part";
    PckWriter writer;
    if (!writer.Create(temp.c_str())) {
        *error = writer.Error();
        return false;
    }
    // The map hands entries over in key order, whatever order the recipes added them in, so equal
    // content reaches the writer in an equal sequence.
    for (const auto& [key, data] : m_package)
        if (!writer.AddFile(key.c_str(), data.data(), data.size())) {
            *error = writer.Error();
            return false;
        }
    if (!writer.Close()) {
        *error = writer.Error();
        return false;
    }
    fs::rename(temp, package, ec);
    if (ec) {
        *error = "can not rename [" + temp.string() + "]";
        return false;
    }
    std::set<std::string> made;
    for (const auto& [path, data] : m_loose) {
        if (!WriteFile(root / path, data, error))
            return false;
        made.insert(path);
    }
    // On a first build there is no list and the loop does nothing. Files that are not on the old
    // list are left alone, whoever put them there.
    std::ifstream old(root / kLooseListName);
    std::string line;
    while (std::getline(old, line))
        if (!line.empty() && !made.count(line))
            fs::remove(root / line, ec);
    std::string list;
    for (const std::string& path : made)
        list += path + "\n";
    return WriteFile(root / kLooseListName, std::vector<uint8_t>(list.begin(), list.end()), error);
}

bool WritePreviews(const ContentOutput& output, const std::string& dir, std::string* error)
{
    for (const auto& [key, data] : output.Package()) {
        std::string lower = Fold(key);
        // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
        // key.
        if (lower.size() < 4 || (lower.compare(lower.size() - 4, 4, ".bmp") != 0 &&
                                 lower.compare(lower.size() - 4, 4, ".tga") != 0))
            continue;
        d3dximage::Image image;
        std::string why;
        if (!d3dximage::DecodeImage(data.data(), data.size(), image, why)) {
            *error = "[" + key + "] does not decode: " + why;
            return false;
        }
        // The suffix is appended, not exchanged, so a.bmp and a.tga in one folder do not overwrite
        // each other's preview.
        std::string path = SlashPath(key);
        std::vector<uint8_t> png = EncodePng((int)image.width, (int)image.height, image.argb);
        if (!WriteFile(fs::path(dir) / (path + ".png"), png, error))
            return false;
    }
    return true;
}

} // namespace content
