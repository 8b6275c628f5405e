/*
 * Reads text settings from the current user's registry. SetKeyName picks the subkey, and
 * ReadString opens it, queries one value and closes it again.
 */
#include "base/YReg.h"

#include <climits>
#include <cstdio>

#include "platform/core/Crt.h"
#include "platform/core/Registry.h"

YReg::YReg(const char* name) : YControl(name)
{
    SetClassName("YReg");
    m_szKeyName[0] = 0;
}

YReg::~YReg()
{
    // Release stops at zero, so this ends once the count is used up.
    while (m_nInitCount > 0)
        Release();
}

bool YReg::Release()
{
    if (m_nInitCount > 0)
        m_nInitCount--;
    return true;
}

bool YReg::SetKeyName(const char* name)
{
    SafeStrCopy(m_szKeyName, name);
    return true;
}

bool YReg::ReadString(const char* valueName, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    char subKey[MAX_PATH];
    snprintf(subKey, sizeof(subKey), "Software\\%s\\%s", "Quillmark", m_szKeyName);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    BYTE value[256];
    DWORD size = sizeof(value);
    DWORD type = 0;
    LONG r = RegQueryValueEx(key, valueName, nullptr, &type, value, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return false;
    // Registry data may lack a NUL, so one is added: 5 bytes read puts it at index 5, and a full
    // buffer gives up its last byte.
    value[sizeof(value) - 1] = 0;
    if (size < sizeof(value))
        value[size] = 0;
    lstrcpyn(out, (const char*)value, (int)(outSize > INT_MAX ? INT_MAX : outSize));
    return true;
}
