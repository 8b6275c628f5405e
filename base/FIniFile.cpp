/*
 * Answers lookups of strings and integers by section and key, either through
 * GetPrivateProfileString on a separate INI file or from a package held in memory as a tree of
 * files, sections and keys. Init takes the mode from the command line, stores the paths and, for a
 * package, runs a loader and requires the INI's title to be in the tree. GetString and GetInt
 * branch on that same mode, and the package side goes through FindKey. The loaders attach and
 * count a node before going on to its contents, so FreeFiles can release a load that stopped
 * halfway.
 */
#include "base/FIniFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/YFile.h"
#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"

namespace {

// Copies s into a fixed field, cut to the field's width.
template <size_t N>
void CopyField(char (&dst)[N], const char* s, size_t n)
{
    // One byte is kept for the terminator: 100 characters into an 80-byte field leave 79.
    if (n > N - 1)
        n = N - 1;
    memcpy(dst, s, n);
    dst[n] = 0;
}

// A string without c stays as it is, so callers can try several possible end characters in turn.
void CutAt(char* s, char c)
{
    if (char* p = strchr(s, c))
        *p = 0;
}

// The rest of the current line, without its line end; false at the end of the file.
bool ReadWholeLine(FILE* f, std::string& line)
{
    line.clear();
    int c;
    // Tells an empty line from the end of the file: a lone '\n' gives true with an empty line,
    // while EOF at once gives false. A last line without '\n' still counts as a line.
    bool any = false;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += (char)c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

// Little-endian and signed: FE FF FF FF gives -2, so callers must expect negative counts and
// lengths.
bool ReadInt32(FILE* f, int32_t* v)
{
    unsigned char b[4];
    if (fread(b, 1, 4, f) != 4)
        return false;
    *v = (int32_t)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) |
                   ((uint32_t)b[3] << 24));
    return true;
}

// n bytes of text into a field of N bytes, cut to its width; n must lie within the file.
template <size_t N>
bool ReadText(FILE* f, long fileLength, int32_t n, char (&dst)[N])
{
    // The bound is what remains after the current position: at byte 90 of a 100-byte file, n = 11
    // is refused. fseek can move past the end without failing, so the skip below would not notice
    // a text that is cut short.
    if (n < 0 || (long)n > fileLength - ftell(f))
        return false;
    // With N = 40 and n = 50, 39 bytes are stored and the other 11 skipped, which leaves the
    // stream at the start of the next item.
    size_t keep = (size_t)n < N - 1 ? (size_t)n : N - 1;
    if (fread(dst, 1, keep, f) != keep)
        return false;
    dst[keep] = 0;
    if ((size_t)n > keep && fseek(f, (long)((size_t)n - keep), SEEK_CUR) != 0)
        return false;
    return true;
}

} // namespace

// Mode 2 with no files makes lookups before Init search an empty tree and fail, instead of asking
// GetPrivateProfileString with an empty path.
FIniFile::FIniFile(const char* name) : YData(name), m_nMode(2), m_nNumFiles(0)
{
    SetClassName("FIniFile");
    m_szPackagePath[0] = 0;
    m_szIniPath[0] = 0;
    memset(m_pFiles, 0, sizeof(m_pFiles));
}

FIniFile::~FIniFile()
{
    while (m_nInitCount > 0)
        Release();
    // The public loaders fill the tree without touching m_nInitCount, so there may be records left
    // even when the count was zero from the start.
    FreeFiles();
}

// Works from the keys upwards, because the records are plain structs whose deletion does not free
// what they point to. The counts bound the loops, so a node has to be counted to be freed.
void FIniFile::FreeFiles()
{
    for (int i = 0; i < m_nNumFiles; i++) {
        FIniFileRecord* file = m_pFiles[i];
        if (!file)
            continue;
        for (int s = 0; s < file->nNumSecs; s++) {
            FIniSection* section = file->pSecs[s];
            if (!section)
                continue;
            for (int k = 0; k < section->nNumKeys; k++)
                delete section->pKeys[k];
            delete section;
        }
        delete file;
        m_pFiles[i] = nullptr;
    }
    m_nNumFiles = 0;
}

// The first call drops the whole tree, even after several successful Inits; the count just goes
// down by one. Mode and paths are kept.
bool FIniFile::Release()
{
    FreeFiles();
    if (m_nInitCount > 0)
        m_nInitCount--;
    return true;
}

bool FIniFile::Init(const char* packagePath, const char* iniPath)
{
    FreeFiles();
    m_nMode = 0;
    // The command line is lowered first, so the switches match in any letter case. "-sepini" wins
    // when both are given, and with neither the mode stays 0.
    std::string cmd = GetCommandLine();
    _strlwr(cmd.data());
    if (cmd.find("-sepini") == std::string::npos && cmd.find("-txtini") != std::string::npos)
        m_nMode = 1;

    if (!packagePath)
        packagePath = "";
    if (!iniPath)
        iniPath = "";
    SetName(iniPath);
    // Modes 1 and 2 keep only the file title of the INI path, which must fit itself.
    bool ok = strlen(packagePath) < sizeof(m_szPackagePath) &&
            (m_nMode != 0 || strlen(iniPath) < sizeof(m_szIniPath));
    SafeStrCopy(m_szPackagePath, packagePath);
    if (m_nMode == 0)
        SafeStrCopy(m_szIniPath, iniPath);
    else if (!GetFileTitleFromPath(iniPath, m_szIniPath))
        ok = false;

    // Opened just to prove that the file can be read: GetPrivateProfileString answers a missing
    // file with the default value, which would look like a missing key later.
    if (ok && m_nMode == 0) {
        FILE* f = PlatformFopen(m_szIniPath, "r");
        ok = f != nullptr;
        if (f)
            fclose(f);
    } else if (ok) {
        if (m_nMode == 1)
            LoadTxtPackageFile(m_szPackagePath);
        else
            LoadBinPackageFile(m_szPackagePath);
        // In the package modes m_szIniPath holds a bare title, which is what the records are named
        // by.
        ok = FindFile(m_szIniPath);
    }
    if (!ok) {
        g_bMsgLogError = 1;
        LogMessage(this, "Init(): Error occurs.");
        return false;
    }
    m_nInitCount++;
    return true;
}

bool FIniFile::GetString(const char* section, const char* key, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    if (m_nMode == 0) {
        char value[256];
        // The default "N/A" serves as the mark of a missing key, so a key that really holds N/A is
        // reported as missing too.
        GetPrivateProfileString(section, key, "N/A", value, sizeof(value), m_szIniPath);
        if (strcmp(value, "N/A") == 0)
            return false;
        // lstrcpyn takes an int, and a larger size_t could turn negative in the cast, so it is
        // capped first.
        lstrcpyn(out, value, (int)(outSize > INT_MAX ? INT_MAX : outSize));
        return true;
    }
    FIniKey record;
    if (!FindKey(m_szIniPath, section, key, &record))
        return false;
    lstrcpyn(out, record.szValue, (int)(outSize > INT_MAX ? INT_MAX : outSize));
    return true;
}

// The modes differ in what they accept. Mode 0 returns true for any value present and leaves *out
// alone when it has no leading number, so callers should set *out beforehand. The package modes
// return false unless the key was stored as an integer.
bool FIniFile::GetInt(const char* section, const char* key, int* out)
{
    if (m_nMode == 0) {
        char value[256];
        if (!GetString(section, key, value))
            return false;
        // As "%d" reads it, but a number beyond 32 bits saturates.
        char* end = value;
        long long v = strtoll(value, &end, 10);
        // end moves only when digits were read: "12abc" gives 12, "3000000000" gives 2147483647,
        // and "abc" leaves *out unchanged.
        if (out && end != value)
            *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
        return true;
    }
    FIniKey record;
    if (!FindKey(m_szIniPath, section, key, &record) || record.nType != FINI_KEY_INTEGER)
        return false;
    long v = strtol(record.szValue, nullptr, 10);
    // These limits matter where long has 64 bits; with a 32-bit long, strtol has already
    // saturated.
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    if (out)
        *out = (int)v;
    return true;
}

bool FIniFile::FindFile(const char* title)
{
    if (!title)
        return false;
    for (int i = 0; i < m_nNumFiles; i++)
        if (m_pFiles[i] && _stricmp(m_pFiles[i]->szName, title) == 0)
            return true;
    return false;
}

// Names compare without regard to case. The search ends at the first file with the title and the
// first section with the name, so keys in a later duplicate are not reached. *out gets a full copy
// that stays valid after FreeFiles; a null out just tests whether the key exists.
bool FIniFile::FindKey(const char* title, const char* section, const char* key, FIniKey* out)
{
    if (!title || !section || !key)
        return false;
    for (int i = 0; i < m_nNumFiles; i++) {
        FIniFileRecord* file = m_pFiles[i];
        if (!file || _stricmp(file->szName, title) != 0)
            continue;
        for (int s = 0; s < file->nNumSecs; s++) {
            FIniSection* sec = file->pSecs[s];
            if (!sec || _stricmp(sec->szName, section) != 0)
                continue;
            for (int k = 0; k < sec->nNumKeys; k++) {
                if (sec->pKeys[k] && _stricmp(sec->pKeys[k]->szName, key) == 0) {
                    if (out)
                        *out = *sec->pKeys[k];
                    return true;
                }
            }
            return false;
        }
        return false;
    }
    return false;
}

// Returns false so that a loader can log and fail in one return statement. The "%s" keeps percent
// signs in the message from being read as formats.
bool FIniFile::LoadError(const char* message)
{
    g_bMsgLogError = 1;
    LogMessage(this, "%s", message);
    return false;
}

// Expects "nNumFiles=" with a count, then for each file a title line closed by '}', "nNumSecs="
// and its sections. A section is a name line closed by ']', "nNumKeys=" and one line per key: a
// type column of 19 characters, then name=value. Files are added to those already in the tree.
bool FIniFile::LoadTxtPackageFile(const char* path)
{
    const char* kError = "LoadTxtPackageFile(): Error occurs.";
    FILE* f = PlatformFopen(path ? path : "", "rt");
    if (!f)
        return LoadError(kError);

    bool ok = false;
    char buffer[64];
    std::string line;
    int numFiles = 0;
    // The loop runs once; it lets every failure break out to the single fclose below.
    do {
        if (fscanf(f, "nNumFiles=%d\n", &numFiles) != 1)
            break;
        // A package without files is valid and leaves the tree unchanged.
        if (numFiles <= 0) {
            ok = true;
            break;
        }
        // Counts the slots still free: with 30 of 40 taken, 11 more files are refused. Subtracting
        // on this side also avoids the overflow that adding to a huge numFiles would risk.
        if (numFiles > FINI_MAX_FILES - m_nNumFiles)
            break;
        bool bad = false;
        for (int i = 0; i < numFiles && !bad; i++) {
            FIniFileRecord* file = new (std::nothrow) FIniFileRecord();
            // fgetc drops the opening bracket, without checking which character it is, and fgets
            // takes up to 39 characters. The record is not in the tree yet, so it must be deleted
            // here on failure.
            if (!file || fgetc(f) == EOF || !fgets(buffer, 40, f)) {
                delete file;
                bad = true;
                break;
            }
            m_pFiles[m_nNumFiles++] = file;
            // "main.ini}" followed by a line end becomes "main.ini"; the two line-end cuts serve a
            // title that has no '}'.
            CutAt(buffer, '}');
            CutAt(buffer, '\r');
            CutAt(buffer, '\n');
            SafeStrCopy(file->szName, buffer);
            int numSecs = 0;
            // A count above the limit would run past pSecs. Zero or a negative count skips the
            // loop and leaves a file with no sections.
            if (fscanf(f, "nNumSecs=%d\n", &numSecs) != 1 || numSecs > FINI_MAX_SECTIONS) {
                bad = true;
                break;
            }
            for (int s = 0; s < numSecs && !bad; s++) {
                FIniSection* section = new (std::nothrow) FIniSection();
                if (!section || fgetc(f) == EOF || !fgets(buffer, 40, f)) {
                    delete section;
                    bad = true;
                    break;
                }
                file->pSecs[file->nNumSecs++] = section;
                CutAt(buffer, ']');
                CutAt(buffer, '\r');
                CutAt(buffer, '\n');
                SafeStrCopy(section->szName, buffer);
                int numKeys = 0;
                if (fscanf(f, "nNumKeys=%d\n", &numKeys) != 1 || numKeys > FINI_MAX_KEYS) {
                    bad = true;
                    break;
                }
                for (int k = 0; k < numKeys; k++) {
                    // Size 20 reads the 19 characters of the type column and leaves the stream at
                    // the key's name.
                    if (!fgets(buffer, 20, f)) {
                        bad = true;
                        break;
                    }
                    // Searching for the word inside the column makes the padding around it
                    // irrelevant. A column with none of the three words fails the load.
                    int type = strstr(buffer, "String")    ? FINI_KEY_STRING
                               : strstr(buffer, "Integer") ? FINI_KEY_INTEGER
                               : strstr(buffer, "Float")   ? FINI_KEY_FLOAT
                                                           : 0;
                    size_t eq = std::string::npos;
                    if (type == 0 || !ReadWholeLine(f, line) ||
                            (eq = line.find('=')) == std::string::npos) {
                        bad = true;
                        break;
                    }
                    FIniKey* key = new (std::nothrow) FIniKey();
                    if (!key) {
                        bad = true;
                        break;
                    }
                    section->pKeys[section->nNumKeys++] = key;
                    key->nType = type;
                    // The first '=' divides the line, so a value may contain more of them. For
                    // "Left=120" eq is 4: the name takes 4 bytes, and the value starts at index 5
                    // with 8 - 4 - 1 = 3 bytes.
                    CopyField(key->szName, line.data(), eq);
                    CopyField(key->szValue, line.data() + eq + 1, line.size() - eq - 1);
                }
            }
        }
        ok = !bad;
    } while (false);
    fclose(f);
    return ok ? true : LoadError(kError);
}

// Counts, lengths, types and numbers are 32-bit values, and a text is its length followed by its
// bytes, with the terminator added by ReadText. Each key holds its type, its name and then a value
// whose form depends on the type. As in the text loader, files are appended to the tree.
bool FIniFile::LoadBinPackageFile(const char* path)
{
    const char* kError = "LoadBinPackageFile(): Error occurs.";
    FILE* f = PlatformFopen(path ? path : "", "rb");
    if (!f)
        return LoadError(kError);
    // ReadText needs the file's length to judge the stored text lengths. It stays -1 when the end
    // cannot be reached, and the load then stops.
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    bool ok = false;
    do {
        if (length < 0 || fseek(f, 0, SEEK_SET) != 0)
            break;
        int32_t numFiles = 0;
        if (!ReadInt32(f, &numFiles))
            break;
        if (numFiles <= 0) {
            ok = true;
            break;
        }
        if (numFiles > FINI_MAX_FILES - m_nNumFiles)
            break;
        bool bad = false;
        for (int i = 0; i < numFiles && !bad; i++) {
            FIniFileRecord* file = new (std::nothrow) FIniFileRecord();
            if (!file) {
                bad = true;
                break;
            }
            m_pFiles[m_nNumFiles++] = file;
            int32_t n = 0, numSecs = 0;
            if (!ReadInt32(f, &n) || !ReadText(f, length, n, file->szName) ||
                    !ReadInt32(f, &numSecs) || numSecs > FINI_MAX_SECTIONS) {
                bad = true;
                break;
            }
            for (int s = 0; s < numSecs && !bad; s++) {
                FIniSection* section = new (std::nothrow) FIniSection();
                if (!section) {
                    bad = true;
                    break;
                }
                file->pSecs[file->nNumSecs++] = section;
                int32_t numKeys = 0;
                if (!ReadInt32(f, &n) || !ReadText(f, length, n, section->szName) ||
                        !ReadInt32(f, &numKeys) || numKeys > FINI_MAX_KEYS) {
                    bad = true;
                    break;
                }
                for (int k = 0; k < numKeys; k++) {
                    FIniKey* key = new (std::nothrow) FIniKey();
                    if (!key) {
                        bad = true;
                        break;
                    }
                    section->pKeys[section->nNumKeys++] = key;
                    int32_t type = 0;
                    if (!ReadInt32(f, &type) || !ReadInt32(f, &n) ||
                            !ReadText(f, length, n, key->szName)) {
                        bad = true;
                        break;
                    }
                    key->nType = type;
                    int32_t v = 0;
                    if (type == FINI_KEY_STRING) {
                        bad = !ReadInt32(f, &n) || !ReadText(f, length, n, key->szValue);
                    } else if (type == FINI_KEY_INTEGER) {
                        bad = !ReadInt32(f, &v);
                        // Numbers are kept as text, as the text loader keeps them, so that
                        // GetString and GetInt need not know which loader ran.
                        if (!bad)
                            snprintf(key->szValue, sizeof(key->szValue), "%d", (int)v);
                    } else if (type == FINI_KEY_FLOAT) {
                        bad = !ReadInt32(f, &v);
                        float value;
                        // Copies the bits, where a cast would convert the integer: 0x3F800000
                        // becomes 1.0 and is stored as "1.00000". Even the largest float has 39
                        // digits before the point and fits the 80 bytes.
                        memcpy(&value, &v, sizeof(value));
                        if (!bad)
                            snprintf(key->szValue, sizeof(key->szValue), "%5.5f", (double)value);
                    } else {
                        // The size of an unknown type's value is not known either, so it cannot be
                        // skipped and the load has to end.
                        bad = true;
                    }
                    // Leaves the key loop only; the section and file loops stop through their own
                    // tests of bad.
                    if (bad)
                        break;
                }
            }
        }
        ok = !bad;
    } while (false);
    fclose(f);
    return ok ? true : LoadError(kError);
}
