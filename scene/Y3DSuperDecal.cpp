/*
 * Plays a keyed animation on a world decal. Load fills the key table and the texture grid, Start
 * puts key 0 on the decal, and TickAnimation then runs two clocks, one for texture cells and one
 * for keys. Between keys a constant change per tick is added to m_Current; at a key the values are
 * set from the table again, so rounding does not build up. ApplyToDecal copies m_Current into the
 * inherited decal fields, which Render draws while m_bHidden is false.
 */
#include "scene/Y3DSuperDecal.h"

#include <cstring>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "scene/Y3DGfxText.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

namespace {

// The order of the values must match the struct, because ComputeSteps and TickAnimation walk its
// ten floats as an array.
Y3DSuperDecalValues ValuesOf(const Y3DSuperDecalKey& k)
{
    return {k.fScaleX, k.fScaleY, (float)k.Red,  (float)k.Green,  (float)k.Blue,
            (float)k.Alpha, k.fAngle, k.fOffsetX, k.fOffsetY, k.fOffsetZ};
}

// Clamps before the cast, since added steps can drift just past the byte range: 300 gives 255, -2
// gives 0, and 254.9 is cut to 254.
BYTE ToByte(float v)
{
    return (BYTE)(v < 0.0f ? 0 : v > 255.0f ? 255 : (int)v);
}

} // namespace

Y3DSuperDecal::Y3DSuperDecal()
    : m_bHidden(true), m_nCellTick(0), m_nKeyTick(0), m_nRepeatTime(1), m_nRepeatCount(0),
      m_nPlaying(0), m_fSizeFactor(1.0f), m_nKeyPointNum(0), m_nCurKey(0), m_nNextKey(0),
      m_nTexInterval(1), m_nTexRow(1), m_nTexCol(1), m_nCurRow(0), m_nCurCol(0)
{
    m_nKindID = Y3DSUPERDECAL_KIND;
    // Opaque white at unit scale, so that fields a broken KeyPoint line does not supply still hold
    // usable values.
    for (Y3DSuperDecalKey& k : m_Keys)
        k = {1.0f, 1.0f, 255, 255, 255, 255, 0.0f, 0.0f, 0.0f, 0.0f, 0};
    memset(&m_Current, 0, sizeof m_Current);
    memset(&m_Step, 0, sizeof m_Step);
    m_Blend.Src = D3DBLEND_SRCALPHA;
    m_Blend.Dest = D3DBLEND_INVSRCALPHA;
    m_fTexSizeU = 1.0f;
    m_fTexSizeV = 1.0f;
}

Y3DSuperDecal::~Y3DSuperDecal() = default;

bool Y3DSuperDecal::Init(Y3DDevice* device, const char* texture)
{
    // The base call is qualified because this class has an Init of its own. Load passes a null
    // texture here and sets the named one at its end.
    if (!Y3DDecal::Init(Y3DDECAL_WORLD, device, texture, false)) {
        LOG("Y3DSuperDecal::Init(), Y3DDecal::Init failed!");
        return false;
    }
    Stop();
    m_Blend.Src = D3DBLEND_SRCALPHA;
    m_Blend.Dest = D3DBLEND_INVSRCALPHA;
    return true;
}

bool Y3DSuperDecal::SetTexCells(int rows, int cols, int interval)
{
    // All three are divisors in TickAnimation, so a value below 1 is refused and the old grid
    // stays. With 4 columns and 2 rows a cell measures 0.25 by 0.5.
    if (rows < 1 || cols < 1 || interval < 1)
        return false;
    m_nTexRow = rows;
    m_nTexCol = cols;
    m_nTexInterval = interval;
    m_fTexU = m_fTexV = 0.0f;
    m_fTexSizeU = 1.0f / (float)cols;
    m_fTexSizeV = 1.0f / (float)rows;
    return true;
}

bool Y3DSuperDecal::Load(Y3DDevice* device, YFile* file)
{
    if (!Init(device, nullptr)) {
        LOG("Y3DSuperDecal::Load(), failed to initialize decal!");
        return false;
    }
    char texture[MAX_PATH] = "";
    int rows = m_nTexRow, cols = m_nTexCol, interval = m_nTexInterval;
    if (!Y3DGfxIsBinary(file)) {
        int keys = 0;
        Y3DGfxScan(file, 1, "KeyPointNum: %d", &keys);
        int kept = 0;
        Y3DGfxLine line;
        for (int i = 0; i < keys; i++) {
            if (!Y3DGfxReadLine(file, &line))
                break;
            // Key points beyond the table are read and dropped.
            if (i >= Y3DSUPERDECAL_MAX_KEYS)
                continue;
            Y3DSuperDecalKey& k = m_Keys[i];
            int index = 0;
            unsigned int color = 0xFFFFFFFFu;
            sscanf(line.m_szText, "KeyPoint: (%d, %d, %f, %f, %x, %f, %f, %f, %f", &index,
                   &k.nFrame, &k.fScaleX, &k.fScaleY, &color, &k.fAngle, &k.fOffsetX,
                   &k.fOffsetY, &k.fOffsetZ);
            // The colour is packed as AARRGGBB: 80FF0000 is red at about half opacity.
            k.Alpha = (BYTE)(color >> 24);
            k.Red = (BYTE)(color >> 16);
            k.Green = (BYTE)(color >> 8);
            k.Blue = (BYTE)color;
            kept = i + 1;
        }
        // Counts the keys really stored: 20 announced keys give 16, and a file that ends after 5
        // gives 5.
        m_nKeyPointNum = keys <= 0 ? 0 : kept;
        Y3DGfxScan(file, 1, "RepeatTime: %d", &m_nRepeatTime);
        Y3DGfxScan(file, 1, "TexRow: %d", &rows);
        Y3DGfxScan(file, 1, "TexCol: %d", &cols);
        Y3DGfxScan(file, 1, "TexInterval: %d", &interval);
        // The blend pair is optional, so this line is either SrcBlend or already the TextureMap
        // line parsed below.
        Y3DGfxReadLine(file, &line);
        if (strncmp(line.m_szText, "SrcBlend: ", 10) == 0) {
            // Plain ints receive the numbers because %d writes an int, not a D3DBLEND.
            int src = m_Blend.Src, dest = m_Blend.Dest;
            sscanf(line.m_szText, "SrcBlend: %d", &src);
            Y3DGfxScan(file, 1, "DestBlend: %d", &dest);
            m_Blend.Src = (D3DBLEND)src;
            m_Blend.Dest = (D3DBLEND)dest;
            Y3DGfxReadLine(file, &line);
        }
        file->GetStringAfter(line.m_szText, "TextureMap: ", texture);
    }
    // A grid value below 1 leaves the 1 x 1 grid of the constructor.
    SetTexCells(rows, cols, interval);
    if (texture[0] && !ChangeTexture(texture)) {
        LOG("Y3DSuperDecal::Load(), failed to change texture!");
        return false;
    }
    return true;
}

// Writes the lines in the order Load reads them. A null or binary file is left alone and counts as
// success.
bool Y3DSuperDecal::Save(YFile* file)
{
    if (!file || Y3DGfxIsBinary(file))
        return true;
    Y3DGfxWrite(file, "KeyPointNum: %d", m_nKeyPointNum);
    for (int i = 0; i < m_nKeyPointNum; i++) {
        const Y3DSuperDecalKey& k = m_Keys[i];
        unsigned int color = ((unsigned int)k.Alpha << 24) | ((unsigned int)k.Red << 16) |
                             ((unsigned int)k.Green << 8) | k.Blue;
        Y3DGfxWrite(file, "KeyPoint: (%d, %d, %f, %f, %x, %f, %f, %f, %f", i, k.nFrame, k.fScaleX,
                    k.fScaleY, color, k.fAngle, k.fOffsetX, k.fOffsetY, k.fOffsetZ);
    }
    Y3DGfxWrite(file, "RepeatTime: %d", m_nRepeatTime);
    Y3DGfxWrite(file, "TexRow: %d", m_nTexRow);
    Y3DGfxWrite(file, "TexCol: %d", m_nTexCol);
    Y3DGfxWrite(file, "TexInterval: %d", m_nTexInterval);
    Y3DGfxWrite(file, "SrcBlend: %d", (int)m_Blend.Src);
    Y3DGfxWrite(file, "DestBlend: %d", (int)m_Blend.Dest);
    const char* name = m_szTextureName;
    const char* folder = "GFX\\Textures\\";
    // The folder prefix is dropped whatever its case, so the file holds a name relative to the
    // texture folder.
    if (strnicmp(name, folder, strlen(folder)) == 0)
        name += strlen(folder);
    Y3DGfxWrite(file, "TextureMap: %s", m_pTexture || m_szTextureName[0] ? name : "");
    return true;
}

// Returns the following key, 0 to begin another pass, or -1 at the end. A repeat time of 3 plays
// three passes, as the count reaches 2 on the last one; 0 or less repeats without end.
int Y3DSuperDecal::ChooseNextKey() const
{
    if (m_nCurKey + 1 < m_nKeyPointNum)
        return m_nCurKey + 1;
    if (m_nRepeatTime <= 0 || m_nRepeatCount + 1 < m_nRepeatTime)
        return 0;
    return -1;
}

void Y3DSuperDecal::ComputeSteps()
{
    memset(&m_Step, 0, sizeof m_Step);
    if (m_nNextKey < 0)
        return;
    const Y3DSuperDecalKey& cur = m_Keys[m_nCurKey];
    const Y3DSuperDecalKey& next = m_Keys[m_nNextKey];
    int frames = next.nFrame - cur.nFrame;
    // Keys one tick apart need no step, since the next tick lands on the key itself. From scale 1
    // to 2 over 10 frames the step is 0.1, added on nine ticks before the tenth sets the key.
    if (frames < 2)
        return;
    Y3DSuperDecalValues a = ValuesOf(cur), b = ValuesOf(next);
    const float* pa = &a.fScaleX;
    const float* pb = &b.fScaleX;
    float* ps = &m_Step.fScaleX;
    for (int i = 0; i < 10; i++)
        ps[i] = (pb[i] - pa[i]) / (float)frames;
}

void Y3DSuperDecal::SetCurrentToKey(int key)
{
    m_Current = ValuesOf(m_Keys[key]);
}

bool Y3DSuperDecal::Start()
{
    if (m_nKeyPointNum <= 0)
        return true;
    // Resets the key index and repeat count, which ChooseNextKey reads below.
    Stop();
    m_nCellTick = m_nKeyTick = 0;
    m_nCurRow = m_nCurCol = 0;
    m_fTexU = m_fTexV = 0.0f;
    m_bHidden = false;
    SetCurrentToKey(0);
    m_nPlaying = 1;
    if (m_nKeyPointNum >= 2) {
        m_nNextKey = ChooseNextKey();
        ComputeSteps();
    }
    ApplyToDecal();
    return true;
}

bool Y3DSuperDecal::Stop()
{
    // The keys and grid stay, so Start can play the effect again.
    m_bHidden = true;
    m_nPlaying = 0;
    m_nCurKey = 0;
    m_nCellTick = m_nKeyTick = 0;
    m_nRepeatCount = 0;
    return true;
}

bool Y3DSuperDecal::TickAnimation()
{
    if (!m_nPlaying)
        return true;
    m_nCellTick++;
    if (m_nCellTick % m_nTexInterval == 0) {
        if (++m_nCurCol >= m_nTexCol) {
            m_nCurCol = 0;
            if (++m_nCurRow >= m_nTexRow) {
                // A single pass holds the last cell; other repeat settings wrap to the first one,
                // independently of the key clock.
                if (m_nRepeatTime == 1) {
                    m_nCurRow = m_nTexRow - 1;
                    m_nCurCol = m_nTexCol - 1;
                } else {
                    m_nCurRow = 0;
                }
            }
        }
    }
    m_fTexU = (float)m_nCurCol / (float)m_nTexCol;
    m_fTexV = (float)m_nCurRow / (float)m_nTexRow;

    m_nKeyTick++;
    // A lone key is held until Stop is called, as there is no next key to reach.
    if (m_nKeyPointNum < 2) {
        SetCurrentToKey(0);
    } else if (m_nKeyTick < m_Keys[m_nNextKey].nFrame) {
        float* pc = &m_Current.fScaleX;
        const float* ps = &m_Step.fScaleX;
        for (int i = 0; i < 10; i++)
            pc[i] += ps[i];
    } else {
        m_nCurKey = m_nNextKey;
        m_nNextKey = ChooseNextKey();
        // Starting over sets key 0 at once and resets the tick, since key frames count from the
        // start of a pass. The second ChooseNextKey call then finds key 1.
        if (m_nNextKey == 0) {
            m_nCurKey = 0;
            m_nRepeatCount++;
            m_nNextKey = ChooseNextKey();
            m_nKeyTick = 0;
        }
        SetCurrentToKey(m_nCurKey);
        // Stop hides the decal, so the last key's values need not be applied.
        if (m_nNextKey < 0) {
            Stop();
            return true;
        }
        ComputeSteps();
    }
    ApplyToDecal();
    return true;
}

// Scale times the size factor is the half extent, not the full one. The offset goes through
// m_matParent, so the parent matrix must be current before a tick.
void Y3DSuperDecal::ApplyToDecal()
{
    m_fHalfWidth = m_Current.fScaleX * m_fSizeFactor;
    m_fHalfHeight = m_Current.fScaleY * m_fSizeFactor;
    m_fRotation = m_Current.fAngle;
    m_vPosition = VecMulMatrix(
            Y3DVector3(m_Current.fOffsetX, m_Current.fOffsetY, m_Current.fOffsetZ), m_matParent);
    Y3DPackedColor c = ((Y3DPackedColor)ToByte(m_Current.fAlpha) << 24) |
                       ((Y3DPackedColor)ToByte(m_Current.fRed) << 16) |
                       ((Y3DPackedColor)ToByte(m_Current.fGreen) << 8) |
                       (Y3DPackedColor)ToByte(m_Current.fBlue);
    for (Y3DPackedColor& corner : m_Colors)
        corner = c;
}

bool Y3DSuperDecal::Render(Y3DViewport* viewport)
{
    if (m_bHidden)
        return true;
    return Y3DDecal::Render(viewport);
}
