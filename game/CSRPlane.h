// The aircraft: transports and helicopters that drop wolves, airliners that drop boxes.
#pragma once
#include "game/CSRObject.h"

class CSRPlane : public CSRObject {
public:
    explicit CSRPlane(int typeId) : CSRObject(typeId) {}
    // Lowers the life by power; true when this destroys the aircraft.
    virtual bool ApplyDamage(int power)
    {
        if (m_bDestroyed)
            return false;
        m_nLife -= power;
        if (m_nLife > 0)
            return false;
        m_bDestroyed = true;
        return true;
    }

    bool m_bDropBox = false;
    bool m_bDestroyed = false;
};
