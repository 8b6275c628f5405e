// The common base of the engine's persistent objects: a kind id, a name and the two virtual
// operations through which an object writes itself to a file and reads itself back.
#pragma once
#include "platform/core/WinTypes.h"

class Y3DDevice;
class YFile;

class Y3DNamedObject {
public:
    Y3DNamedObject();
    // Virtual so that an object deleted through a base pointer is destroyed whole.
    virtual ~Y3DNamedObject();

    // Defaults: succeed without touching the file.
    virtual bool Save(YFile* file);
    virtual bool Load(Y3DDevice* device, YFile* file);

    // Copies at most 259 characters; null empties the name.
    void SetName(const char* name);
    const char* GetName() const { return m_szName; }

    int m_nKindID;  // not set here; effect elements tell their kind by it
    char m_szName[MAX_PATH];
};
