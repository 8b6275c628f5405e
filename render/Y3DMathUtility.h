// The engine's sine and cosine tables, indexed by angle in degrees.
#pragma once

class Y3DMathUtility {
public:
    Y3DMathUtility();

    bool Init(int count);
    bool Release();

    // The entry that an angle in degrees reads: trunc(degrees / step) modulo count, wrapped into
    // the table. The quotient is taken in double precision from the stored float step, so with
    // 3600 entries 90 degrees reads entry 899 and -90 degrees entry 2701.
    int TableIndex(float degrees) const;
    float Sin(float degrees) const { return m_pSinTable[TableIndex(degrees)]; }
    float Cos(float degrees) const { return m_pCosTable[TableIndex(degrees)]; }

    int m_nCount;
    float m_fStep;  // degrees per entry
    float* m_pSinTable;
    float* m_pCosTable;
};

extern Y3DMathUtility* g_pY3DMathUtility;
