// The common base of the particle elements of a graphics effect: the particle key block, the
// particle records, the emission window and end rules, the per-tick motion, the drawing
// resources and the drawing of standard particles and model fragments.
#pragma once
#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/Y3DVertex.h"

class Y3DDevice;
class Y3DGraphicsFX;
class Y3DModel;
class Y3DStream;
class Y3DTexture;
class Y3DViewport;
class YFile;

#define Y3DPARTICLESYSTEM_KIND 0
#define Y3DPARTICLE_STANDARD 0
#define Y3DPARTICLE_META 1
#define Y3DPARTICLE_FRAGMENT 2
#define Y3DPARTICLE_INSTANCED 3

// FACING has the value 3, as Y3DPARTICLE_INSTANCED does above, so a bare number does not tell the
// two groups apart. Compare a field only with constants of its own group.
#define Y3DPARTICLE_FACING 3
#define Y3DPARTICLE_CONSTANT 4
#define Y3DPARTICLE_STRETCHED 5

#define Y3DPARTICLE_MAX_COLORS 5
#define Y3DPARTICLE_MAX_INSTANCED 16
#define Y3DPARTICLE_MAX_FRAGMENT_TEXTURES 32
// 16-bit indices reach 65536 vertices: 16384 quads.
#define Y3DPARTICLE_MAX_STANDARD 16384
#define Y3DPARTICLE_FRAGMENT_CAPACITY 128
// 1536 indices make 512 triangles. Both sizes stay far below the 65536 vertices a WORD index can
// reach.
#define Y3DPARTICLE_FRAGMENT_VERTS 512
#define Y3DPARTICLE_FRAGMENT_INDICES 1536

// One record for every kind; the instanced and fragment fields stay zero for the others.
struct Y3DParticle {
    Y3DVector3 vPos;
    int nAge;
    int nLife;
    Y3DPackedColor Color;
    Y3DVector3 vVelocity;
    Y3DVector3 vDir;
    Y3DVector3 vBubble;
    Y3DVector3 vSpinAxis;
    int nSpinTime;
    float fSpinAngle;
    float fSize;
    float fBubbleAmplitude;
    int nBubblePeriod;
    float fBubblePhase;
    // instanced geometry
    Y3DModel* pModel;
    int nRest;
    // object fragments
    int nVertCount;
    int nIndexCount;
    int nTexIndex;
    // Copying a record copies only these addresses, not the vertices or indices behind them, and
    // the record has no destructor to free them. Once a record has been moved or added by copy,
    // just one of the copies may count as the owner.
    Y3DLitVertex* pVerts;
    WORD* pIndices;
    Y3DGraphicsFX* pSmoke;
};

// Abstract: a derived class has to supply EmitParticles and MakeDead, while the rest has a default
// here that can be overridden. Create, Update and Render each come in four variants that line up
// with the kind constants 0 to 3, so a further kind needs a constant and one method in each of the
// three groups.
class Y3DParticleSystem : public Y3DNamedObject {
public:
    Y3DParticleSystem();
    ~Y3DParticleSystem() override;

    bool Save(YFile* file) override;
    bool Load(Y3DDevice* device, YFile* file) override;
    // RemoveParticle calls this while the record is still in its slot. It is the last chance to
    // let go of what the record points to, because the last live record is then copied over it.
    virtual bool MakeDead(Y3DParticle* particle) = 0;
    virtual bool EmitParticles() = 0;
    virtual bool UpdateParticles();
    virtual bool UpdateStandard();
    virtual bool UpdateMeta();
    virtual bool UpdateObjectFragment();
    virtual bool UpdateInstanced();
    virtual bool KillAll();
    virtual bool Init(Y3DDevice* device);
    virtual bool Release();
    virtual bool CreateStandard();
    virtual bool CreateMeta();
    // The per-texture arrays below have Y3DPARTICLE_MAX_FRAGMENT_TEXTURES slots, so there is room
    // for 32 textures.
    virtual bool CreateObjectFragment(int textureCount, Y3DTexture** textures);
    virtual bool CreateInstanced();
    virtual bool TickAnimation();
    virtual bool Render(Y3DViewport* viewport);
    virtual bool RenderStandard(Y3DViewport* viewport);
    virtual bool RenderMeta(Y3DViewport* viewport);
    virtual bool RenderObjectFragment(Y3DViewport* viewport);
    virtual bool RenderInstanced(Y3DViewport* viewport);

    bool SetDefaults();
    // There are 16 path slots of MAX_PATH characters, and the terminating zero takes one of those
    // characters.
    bool AddInstancedModel(const char* path);
    bool SetParentTM(const Y3DMatrix4* matrix);
    bool UpdateAbsoluteTM();
    bool UpdateLocalTM();
    bool Start(int emitEnd, int displayUntil);
    bool Stop(bool kill);
    Y3DPackedColor GetColorAt(float age) const;
    bool InitParticle(Y3DParticle* particle);
    // Appends a record when there is room; false when it was dropped.
    bool AddParticle(const Y3DParticle& particle);
    // Particles per tick by the rate keys.
    int EmitCountPerTick() const;
    bool IsFinished() const { return m_bFinished; }

    Y3DDevice* m_pDevice;
    float m_fGravity;
    float m_fScale;
    Y3DVector3 m_vPos, m_vDir, m_vUp;
    Y3DMatrix4 m_matLocal;
    Y3DMatrix4 m_matParent;
    Y3DMatrix4 m_matAbsolute;
    Y3DVector3 m_vDisplacement;
    int m_nParticleType;
    // Live records fill the slots from 0 to m_nLiveCount - 1 without gaps, since a removal moves
    // the last one into the hole. Order is therefore not kept, a pointer to a record may refer to
    // another particle after a removal, and a forward loop that removes slot i must look at slot i
    // again.
    Y3DParticle* m_pParticles;
    int m_nLiveCount;
    int m_nCapacity;
    bool m_bEmitting;
    int m_nMaxVisibleParticles;
    // Counts are int although the indices themselves are WORD: 16384 quads need 65536 vertices
    // and, at six per quad, 98304 indices, and neither count fits in 16 bits.
    int m_nBatchVerts, m_nBatchIndices;
    int m_nVertCapacity, m_nIndexCapacity;
    Y3DScreenVertex* m_pVertBatch;
    WORD* m_pIndexBatch;
    Y3DStream* m_pStream;
    Y3DTexture* m_pTexture;
    char m_szTextureMap[MAX_PATH];
    int m_nSrcBlend, m_nDestBlend;
    int m_nFragTextures;
    // These five arrays run in parallel: one texture index selects the counts, the buffers and the
    // texture that belong together.
    int m_FragVertCount[Y3DPARTICLE_MAX_FRAGMENT_TEXTURES];
    int m_FragIndexCount[Y3DPARTICLE_MAX_FRAGMENT_TEXTURES];
    Y3DLitVertex* m_pFragVerts[Y3DPARTICLE_MAX_FRAGMENT_TEXTURES];
    WORD* m_pFragIndices[Y3DPARTICLE_MAX_FRAGMENT_TEXTURES];
    Y3DTexture* m_pFragTextures[Y3DPARTICLE_MAX_FRAGMENT_TEXTURES];
    int m_nInstancedModels;
    // The paths are stored inside the object, so with a MAX_PATH of 260 they add 16 * 260 = 4160
    // bytes to every particle system.
    char m_szInstancedPaths[Y3DPARTICLE_MAX_INSTANCED][MAX_PATH];
    Y3DModel* m_pInstancedModels[Y3DPARTICLE_MAX_INSTANCED];
    int m_nColorNum;
    Y3DPackedColor m_Colors[Y3DPARTICLE_MAX_COLORS];
    Y3DColorValue m_HSVColors[Y3DPARTICLE_MAX_COLORS];
    float m_fColorMapRange;
    int m_nColorSpace;
    int m_nColorMapPlane;
    int m_nTick;
    bool m_bUseRate;
    int m_nUseRate;
    bool m_bUseTotal;
    int m_nUseTotal;
    int m_nEmitStart, m_nEmitEnd;
    int m_nDisplayUntil;
    bool m_bFinished;
    int m_nLife, m_nLifeVariation;
    float m_fSpeed, m_fSpeedVariation;
    float m_fDivergence;
    float m_fSize, m_fSizeVariation;
    int m_nGrowFor, m_nFadeFor;
    int m_nSeed;
    float m_fInheritInfluence, m_fInheritInfluenceVariation;
    float m_fInheritMultiplier;
    int m_nStandardParticleType;
    float m_fMetaParticleTension, m_fMetaParticleTensionVariation;
    float m_fFragmentThickness;
    int m_nObjectFragmentType, m_nObjectFragmentMinimum;
    float m_fObjectFragmentSmoothAngle;
    int m_nSpawnType, m_nSpawns;
    float m_fSpawnAffects;
    int m_nSpawnMultiplier;
    float m_fSpawnVariation;
    int m_nSpinTime;
    float m_fSpinTimeVariation;
    float m_fSpinPhase, m_fSpinPhaseVariation;
    int m_nSpinAxis;
    Y3DVector3 m_vSpinDefinedAxis;
    float m_fSpinAxisVariation;
    float m_fBubbleAmplitude, m_fBubbleAmplitudeVariation;
    int m_nBubblePeriod;
    float m_fBubblePeriodVariation;
    float m_fBubblePhase, m_fBubblePhaseVariation;

protected:
    // The motion shared by every kind; false when the particle's life has run out.
    bool AgeParticle(Y3DParticle* p);
    // MakeDead, then the last record moves into the hole.
    void RemoveParticle(int index);
    bool AllocateParticles(int capacity);
    bool FlushStandard();
    // Takes an index into the m_Frag arrays, not a texture pointer, so it must lie between 0 and
    // 31.
    bool FlushFragments(int texture);
    void ReleaseInstancedModels();
};
