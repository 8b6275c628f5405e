// Reads string values of the product's key HKEY_CURRENT_USER\Software\Quillmark\<key name>.
#pragma once
#include <cstddef>

#include "base/YObject.h"

class YReg : public YControl {
public:
    explicit YReg(const char* name = nullptr);
    ~YReg() override;

    bool SetKeyName(const char* name);
    // out receives at most outSize - 1 characters.
    bool ReadString(const char* valueName, char* out, size_t outSize);
    bool Release() override;

    template <size_t N>
    bool ReadString(const char* valueName, char (&out)[N])
    {
        return ReadString(valueName, out, N);
    }

    char m_szKeyName[64];
};
