/*
 * Builds sine and cosine tables that span one full turn and maps angles in degrees to their
 * entries. Init must succeed before Sin or Cos is called, because they index the tables without
 * checking them.
 */
#include "render/Y3DMathUtility.h"

#include <cmath>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DMath.h"

Y3DMathUtility* g_pY3DMathUtility = nullptr;

Y3DMathUtility::Y3DMathUtility()
    : m_nCount(0), m_fStep(0.0f), m_pSinTable(nullptr), m_pCosTable(nullptr)
{
}

bool Y3DMathUtility::Init(int count)
{
    // Frees earlier tables, so Init can be repeated with another size.
    Release();
    m_nCount = 0;
    m_fStep = 0.0f;
    if (count <= 0) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DMathUtility::Init Invalid table size %d!", count);
        return false;
    }
    m_nCount = count;
    m_fStep = 360.0f / (float)count;
    m_pSinTable = new (std::nothrow) float[count];
    if (m_pSinTable) m_pCosTable = new (std::nothrow) float[count];
    if (!m_pSinTable || !m_pCosTable) {
        Y3DErrorLog::Log(g_pY3DLog, "Y3DMathUtility::Init Not enough memory!");
        return false;
    }
    for (int i = 0; i < count; i++) {
        long double a = (long double)i * m_fStep * Y3D_DEG_TO_RAD;
        m_pSinTable[i] = (float)std::sin(a);
        m_pCosTable[i] = (float)std::cos(a);
    }
    return true;
}

bool Y3DMathUtility::Release()
{
    delete[] m_pSinTable;
    delete[] m_pCosTable;
    m_pSinTable = nullptr;
    m_pCosTable = nullptr;
    return true;
}

int Y3DMathUtility::TableIndex(float degrees) const
{
    if (m_nCount <= 0) return 0;
    double q = (double)degrees / (double)m_fStep;
    // A quotient outside int range cannot be cast, so it is first reduced modulo the count;
    // infinity and NaN read entry 0.
    if (!(q > -2147483647.0 && q < 2147483647.0)) {
        if (!std::isfinite(q)) return 0;
        q = std::fmod(q, (double)m_nCount);
    }
    int i = (int)q % m_nCount;
    // The remainder keeps the quotient's sign: with 360 entries, -90 degrees gives -90 and then
    // entry 270.
    return i < 0 ? i + m_nCount : i;
}
