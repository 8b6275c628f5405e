/*
 * Holds a surface's colours, power and two-sided flag, passes them to the device in Bind(), and
 * stores them in a file as text or binary, as the file's open flags say. Both forms are read
 * purely by position: name, ambient, diffuse, emissive, specular, power, two-sided. A change to
 * Save() therefore needs the same change in LoadText() or LoadBinary().
 */
#include "render/Y3DMaterial.h"

#include <cstdio>
#include <cstring>

#include "base/YFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"

namespace {

// The text branch of Save() spells this prefix out in its format string, so the two must stay
// equal.
const char kPrefix[] = "MATERIAL: ";

bool ReadAll(YFile* file, void* buffer, DWORD length)
{
    DWORD got = 0;
    // A short read counts as a failure, even when the call itself succeeds.
    return file->Read(buffer, length, &got) && got == length;
}

bool WriteAll(YFile* file, const void* data, DWORD length)
{
    DWORD put = 0;
    return file->Write(data, length, &put) && put == length;
}

}  // namespace

Y3DMaterial::Y3DMaterial()
    : m_Diffuse(0, 0, 0, 0), m_Ambient(0, 0, 0, 0), m_Specular(0, 0, 0, 0),
      m_Emissive(0, 0, 0, 0), m_fPower(0), m_bTwoSided(false), m_pDevice(nullptr)
{
}

bool Y3DMaterial::Init(Y3DDevice* device)
{
    m_Diffuse = Y3DColorValue(1, 1, 1, 1);
    m_Ambient = Y3DColorValue(0.2f, 0.2f, 0.2f, 1);
    m_Specular = Y3DColorValue(0, 0, 0, 1);
    m_Emissive = Y3DColorValue(0, 0, 0, 0);
    m_fPower = 0;
    m_bTwoSided = false;
    m_pDevice = device;
    return true;
}

bool Y3DMaterial::SetValues(Y3DDevice* device, const D3DMATERIAL8* values)
{
    // The device is kept even when values is null. m_bTwoSided stays as it was, because
    // D3DMATERIAL8 has no such field.
    m_pDevice = device;
    if (!values) return false;
    m_Diffuse = values->Diffuse;
    m_Ambient = values->Ambient;
    m_Specular = values->Specular;
    m_Emissive = values->Emissive;
    m_fPower = values->Power;
    return true;
}

bool Y3DMaterial::Bind()
{
    if (!m_pDevice) return true;
    D3DMATERIAL8 values;
    values.Diffuse = m_Diffuse;
    values.Ambient = m_Ambient;
    values.Specular = m_Specular;
    values.Emissive = m_Emissive;
    values.Power = m_fPower;
    return m_pDevice->ApplyMaterial(&values, m_bTwoSided);
}

bool Y3DMaterial::Save(YFile* file)
{
    if (!file) return false;
    if (file->m_dwOpenFlags & YFILE_BINARY) {
        const Y3DColorValue* colours[4] = {&m_Ambient, &m_Diffuse, &m_Emissive, &m_Specular};
        // The prefix goes out without its terminating zero and the name with it, so the two form
        // one string. The name "rock" makes 10 + 5 = 15 bytes, which LoadBinary() takes back with
        // a single ReadString().
        if (!WriteAll(file, kPrefix, sizeof kPrefix - 1) ||
            !WriteAll(file, m_szName, (DWORD)strlen(m_szName) + 1))
            return false;
        for (const Y3DColorValue* c : colours) {
            // The local array fixes the stored order as r, g, b, a, 16 bytes for each colour.
            float rgba[4] = {c->r, c->g, c->b, c->a};
            if (!WriteAll(file, rgba, sizeof rgba)) return false;
        }
        BYTE twoSided = m_bTwoSided ? 1 : 0;
        return WriteAll(file, &m_fPower, sizeof m_fPower) && WriteAll(file, &twoSided, 1);
    }
    char line[2048];
    // The newline inside the string puts the brace on a line of its own, where LoadText() expects
    // it.
    snprintf(line, sizeof line, "MATERIAL: %s\n{", m_szName);
    if (!file->WriteLine(line)) return false;
    const struct {
        const char* label;
        const Y3DColorValue* value;
    } colours[4] = {{"Ambient", &m_Ambient},
                    {"Diffuse", &m_Diffuse},
                    {"Emissive", &m_Emissive},
                    {"Specular", &m_Specular}};
    for (const auto& c : colours) {
        // %f keeps six decimals, so 0.1234567 comes back as 0.123457; the binary form keeps the
        // exact float.
        snprintf(line, sizeof line, "%s:(%f, %f, %f, %f)", c.label, c.value->r, c.value->g,
                 c.value->b, c.value->a);
        if (!file->WriteLine(line)) return false;
    }
    snprintf(line, sizeof line, "Power:(%f)", m_fPower);
    if (!file->WriteLine(line)) return false;
    snprintf(line, sizeof line, "2Sided:(%d)", m_bTwoSided ? 1 : 0);
    return file->WriteLine(line) && file->WriteLine("}");
}

bool Y3DMaterial::Load(Y3DDevice* device, YFile* file)
{
    // Defaults go in first, so whatever is not read afterwards keeps a defined value. A load that
    // fails midway keeps what it had read by then.
    Init(device);
    if (!file) return false;
    return (file->m_dwOpenFlags & YFILE_BINARY) ? LoadBinary(file) : LoadText(file);
}

bool Y3DMaterial::LoadText(YFile* file)
{
    char line[2048];
    if (!file->ReadLine(line, sizeof line, nullptr)) return false;
    // A first line without the prefix gives an empty name and does not fail the load.
    if (!file->GetStringAfter(line, kPrefix, m_szName)) m_szName[0] = 0;
    if (!file->ReadLine(line, sizeof line, nullptr) || strcmp(line, "{") != 0) return false;

    Y3DColorValue* colours[4] = {&m_Ambient, &m_Diffuse, &m_Emissive, &m_Specular};
    const char* formats[4] = {"Ambient:(%f, %f, %f, %f)", "Diffuse:(%f, %f, %f, %f)",
                              "Emissive:(%f, %f, %f, %f)", "Specular:(%f, %f, %f, %f)"};
    for (int i = 0; i < 4; i++) {
        if (!file->ReadLine(line, sizeof line, nullptr)) return false;
        // The result is not tested: a line with another label leaves this colour at its default
        // and loading goes on. Swapping the Ambient and Diffuse lines would thus lose both.
        sscanf(line, formats[i], &colours[i]->r, &colours[i]->g, &colours[i]->b, &colours[i]->a);
    }
    if (!file->ReadLine(line, sizeof line, nullptr)) return false;
    sscanf(line, "Power:(%f)", &m_fPower);
    if (!file->ReadLine(line, sizeof line, nullptr)) return false;
    int twoSided = 0;
    sscanf(line, "2Sided:(%d)", &twoSided);
    m_bTwoSided = twoSided != 0;
    return file->ReadLine(line, sizeof line, nullptr) && strcmp(line, "}") == 0;
}

bool Y3DMaterial::LoadBinary(YFile* file)
{
    char text[2048];
    if (!file->ReadString(text, sizeof text, nullptr)) return false;
    // A string without the prefix yields an empty name, as in the text form.
    const char* name = strncmp(text, kPrefix, sizeof kPrefix - 1) == 0 ? text + sizeof kPrefix - 1
                                                                       : "";
    // A name that does not fit with its terminator is refused, not cut short.
    if (strlen(name) > sizeof m_szName - 1) return false;
    SafeStrCopy(m_szName, name);
    Y3DColorValue* colours[4] = {&m_Ambient, &m_Diffuse, &m_Emissive, &m_Specular};
    for (Y3DColorValue* c : colours) {
        float rgba[4];
        if (!ReadAll(file, rgba, sizeof rgba)) return false;
        *c = Y3DColorValue(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // The flag is stored as one byte, and any nonzero value reads as true.
    BYTE twoSided = 0;
    if (!ReadAll(file, &m_fPower, sizeof m_fPower) || !ReadAll(file, &twoSided, 1)) return false;
    m_bTwoSided = twoSided != 0;
    return true;
}
