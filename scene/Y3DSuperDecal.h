// The decal element of a graphics effect: a world-point decal whose size, colour, angle and
// offset follow key points over the effect's ticks and whose texture steps through a grid.
#pragma once
#include "render/Y3DDecal.h"

#define Y3DSUPERDECAL_KIND 4
#define Y3DSUPERDECAL_MAX_KEYS 16

struct Y3DSuperDecalKey {
    float fScaleX, fScaleY;
    BYTE Red, Green, Blue, Alpha;
    float fAngle;  // degrees
    float fOffsetX, fOffsetY, fOffsetZ;
    int nFrame;
};

// The ten values that follow the keys.
struct Y3DSuperDecalValues {
    float fScaleX, fScaleY;
    float fRed, fGreen, fBlue, fAlpha;
    float fAngle;
    float fOffsetX, fOffsetY, fOffsetZ;
};

class Y3DSuperDecal : public Y3DDecal {
public:
    Y3DSuperDecal();
    ~Y3DSuperDecal() override;

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;
    bool Render(Y3DViewport* viewport) override;

    bool Init(Y3DDevice* device, const char* texture);
    bool SetTexCells(int rows, int cols, int interval);
    bool Start();
    bool Stop();
    bool TickAnimation();
    bool IsFinished() const { return !m_nPlaying; }

    bool m_bHidden;
    int m_nCellTick;
    int m_nKeyTick;
    int m_nRepeatTime;
    int m_nRepeatCount;
    int m_nPlaying;
    float m_fSizeFactor;
    Y3DSuperDecalKey m_Keys[Y3DSUPERDECAL_MAX_KEYS];
    Y3DSuperDecalValues m_Current;
    Y3DSuperDecalValues m_Step;
    int m_nKeyPointNum;
    int m_nCurKey, m_nNextKey;
    int m_nTexInterval, m_nTexRow, m_nTexCol;
    int m_nCurRow, m_nCurCol;

private:
    int ChooseNextKey() const;
    void ComputeSteps();
    void SetCurrentToKey(int key);
    void ApplyToDecal();
};
