// The game's 256 text-string slots; they own their strings.
#pragma once

class Y3DDevice;
class Y3DString;

#define STRINGMAN_SLOTS 256

class CStringMan {
public:
    CStringMan();
    virtual ~CStringMan();

    bool Init(Y3DDevice* device);
    void Release();

    Y3DDevice* m_pDevice;
    Y3DString* m_pSlots[STRINGMAN_SLOTS];
};
