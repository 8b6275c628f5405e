// A shader script (".sdr"): general render states, an optional pixel shader and up to eight
// texture stages with their maps or animation frames, operations and animated texture-
// coordinate modifiers. Cached, bound and ticked like any texture.
#pragma once
#include <cstdint>

#include "platform/d3d/D3D8.h"
#include "render/Y3DMath.h"
#include "render/Y3DTexture.h"

class YScriptFile;
class Y3DPixelShader;

#define Y3DSHADER_MAX_STAGES 8
#define Y3DSHADER_MAX_FRAMES 8
#define Y3DSHADER_MAX_TCMODS 4

// General flags.
#define Y3DSHADER_DEPTHFUNC 0x01
#define Y3DSHADER_ZENABLE 0x02
#define Y3DSHADER_ZWRITE 0x04
#define Y3DSHADER_ALPHATEST 0x08
#define Y3DSHADER_CULLMODE 0x10
#define Y3DSHADER_BLEND 0x20
#define Y3DSHADER_COLORWAVE 0x40
#define Y3DSHADER_ALPHAWAVE 0x80

// Stage flags.
#define Y3DSTAGE_FILTER 0x001
#define Y3DSTAGE_ADDRESS 0x002
#define Y3DSTAGE_COLOROP 0x004
#define Y3DSTAGE_ALPHAOP 0x008
#define Y3DSTAGE_BUMPMAT 0x080
#define Y3DSTAGE_BUMPSCALE 0x100
#define Y3DSTAGE_BUMPOFFSET 0x200

enum Y3DStageTexType {
    Y3DTEX_NONE = 0,
    Y3DTEX_NORMAL = 1,
    Y3DTEX_LIGHTMAP = 2,
    Y3DTEX_BUMPMAP = 3,
    Y3DTEX_PROCESS = 4,
    Y3DTEX_DETAIL = 5,
    Y3DTEX_ANIMATION = 6,
};

enum Y3DTCModKind {
    Y3DTCMOD_SCALE = 3,
    Y3DTCMOD_SCROLL = 4,
    Y3DTCMOD_ROTATE = 5,
    Y3DTCMOD_STRETCH = 6,
    Y3DTCMOD_TURB = 7,
};

enum Y3DWaveFunc {
    Y3DWAVE_SIN = 1,
    Y3DWAVE_TRIANGLE = 2,
    Y3DWAVE_SQUARE = 3,
    Y3DWAVE_SAWTOOTH = 4,
    Y3DWAVE_INVSAWTOOTH = 5,
};

// A wave or a texture-coordinate modifier.
struct Y3DShaderWave {
    int nKind;
    int nFunc;
    float fValue1;  // wave base; scale or scroll u; rotation rate in radians per second
    float fValue2;  // wave amplitude; scale or scroll v; turbulence amplitude
    float fPhase;
    int nPeriod;    // milliseconds
};
static_assert(sizeof(Y3DShaderWave) == 24, "wave record");

struct Y3DShaderGeneral {
    DWORD dwFlags;
    D3DCMPFUNC DepthFunc;
    bool bZEnable;
    bool bZWrite;
    D3DCMPFUNC AlphaFunc;
    DWORD dwAlphaRef;
    int nCullMode;
    D3DBLEND SrcBlend;
    D3DBLEND DestBlend;
    Y3DPixelShader* pPixelShader;
    Y3DShaderWave ColorWave;
    Y3DShaderWave AlphaWave;
};

struct Y3DShaderStage {
    DWORD dwFlags;
    int nTexType;
    Y3DTexture* pTextures[Y3DSHADER_MAX_FRAMES];
    int nFrameCount;
    int nFrameInterval;
    D3DTEXTUREFILTERTYPE Filter;
    D3DTEXTUREADDRESS Address;
    D3DTEXTUREOP ColorOp;
    DWORD dwColorArg1;
    DWORD dwColorArg2;
    D3DTEXTUREOP AlphaOp;
    DWORD dwAlphaArg1;
    DWORD dwAlphaArg2;
    float fBumpMat[4];
    float fBumpScale;
    float fBumpOffset;
    int nTCModCount;
    Y3DShaderWave TCMods[Y3DSHADER_MAX_TCMODS];
};

struct Y3DStageAnimation {
    float fStretch;
    float fScrollU;
    float fScrollV;
    float fRotation;
    float fTurb[4];
    int nFrame;
};

// base + amplitude x the wave function at elapsed milliseconds.
float Y3DEvaluateWave(const Y3DShaderWave& wave, DWORD elapsed);
// The four turbulence values of a modifier at elapsed milliseconds.
void Y3DEvaluateTurbulence(const Y3DShaderWave& mod, DWORD elapsed, float out[4]);

class Y3DShader : public Y3DTexture {
public:
    Y3DShader();
    ~Y3DShader() override;

    bool Load(Y3DDevice* device, YFile* file) override;
    bool Init(Y3DDevice* device) override;
    bool Release() override;
    bool TickAnimation() override;
    bool Bind(DWORD stage) override;
    bool Unbind(DWORD stage) override;

    bool ChangeStageTexture(int stage, int type, const char* map);
    bool ChangePixelShader(const char* name);
    void ReleaseStageTextures(int stage);

    // The animation state at elapsed milliseconds since the first tick.
    void Animate(DWORD elapsed);
    // The texture matrix of a stage's modifiers from the animation state.
    Y3DMatrix4 GetStageMatrix(int stage) const;

    const char* GetShaderName() const { return m_szShaderName; }

    Y3DDevice* m_pY3DDevice;
    char m_szShaderName[64];
    Y3DShaderGeneral m_General;
    Y3DShaderStage m_Stages[Y3DSHADER_MAX_STAGES];
    int m_nStageCount;
    int m_nMaxHardwareStages;
    uint64_t m_StartTime;
    bool m_bStarted;
    Y3DStageAnimation m_Animation[Y3DSHADER_MAX_STAGES];

private:
    bool LoadStage(YScriptFile* script);
    bool LoadStageProperty(YScriptFile* script, int stage);
    bool LoadGeneralProperty(YScriptFile* script);
    bool LoadTCMod(YScriptFile* script, int stage, int kind);
    bool LoadWave(YScriptFile* script, Y3DShaderWave* wave);
    void ClearBlocks();
};
