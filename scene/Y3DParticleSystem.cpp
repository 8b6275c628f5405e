/*
 * Runs the life cycle of a particle element: settings come from a text file, a Create method sizes
 * the buffers, Start resets the clock, and TickAnimation emits, ages and retires particles until
 * the element is finished. Live particles fill the first m_nLiveCount records of one array, so
 * adding appends and removal moves the last record into the gap. Emission and the clean-up of a
 * dying particle go through EmitParticles and MakeDead, which derived classes override. Placement
 * is a local matrix times a parent matrix, with the latest movement kept for emitters. Release
 * undoes the Create methods, including one that failed.
 */
#include "scene/Y3DParticleSystem.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "platform/core/Crt.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DStream.h"
#include "render/Y3DTexture.h"
#include "render/Y3DTextureMan.h"
#include "scene/Y3DGfxText.h"
#include "scene/Y3DRand.h"

#define LOG(...) Y3DErrorLog::Log(g_pY3DLog, __VA_ARGS__)

// The pointer arrays are zeroed because Release deletes every slot whatever m_nFragTextures says,
// and it may run on an element that was never created.
Y3DParticleSystem::Y3DParticleSystem()
    : m_pDevice(nullptr), m_fGravity(0.0f), m_fScale(1.0f), m_pParticles(nullptr),
      m_nLiveCount(0), m_nCapacity(0), m_pVertBatch(nullptr), m_pIndexBatch(nullptr),
      m_pStream(nullptr), m_pTexture(nullptr), m_nFragTextures(0), m_nInstancedModels(0)
{
    m_nKindID = Y3DPARTICLESYSTEM_KIND;
    memset(m_FragVertCount, 0, sizeof m_FragVertCount);
    memset(m_FragIndexCount, 0, sizeof m_FragIndexCount);
    memset(m_pFragVerts, 0, sizeof m_pFragVerts);
    memset(m_pFragIndices, 0, sizeof m_pFragIndices);
    memset(m_pFragTextures, 0, sizeof m_pFragTextures);
    memset(m_szInstancedPaths, 0, sizeof m_szInstancedPaths);
    memset(m_pInstancedModels, 0, sizeof m_pInstancedModels);
    memset(m_HSVColors, 0, sizeof m_HSVColors);
    m_nMaxVisibleParticles = 256;
    SetDefaults();
}

// Frees the record array alone. Batches, stream, texture and models are given back by Release,
// which also nulls this pointer so that the call here then does nothing.
Y3DParticleSystem::~Y3DParticleSystem()
{
    free(m_pParticles);
}

bool Y3DParticleSystem::Init(Y3DDevice* device)
{
    m_nMaxVisibleParticles = 256;
    m_pDevice = device;
    return SetDefaults();
}

// Leaves the element finished and not emitting, so ticking and rendering do nothing until Start.
// Gravity and scale are not reset here and keep their values.
bool Y3DParticleSystem::SetDefaults()
{
    m_nParticleType = Y3DPARTICLE_STANDARD;
    m_vPos = Y3DVector3(0, 0, 0);
    m_vDir = Y3DVector3(0, 0, 1);
    m_vUp = Y3DVector3(0, 1, 0);
    m_vDisplacement = Y3DVector3(0, 0, 0);
    m_bEmitting = false;
    m_nBatchVerts = m_nBatchIndices = 0;
    m_szTextureMap[0] = 0;
    m_nSrcBlend = D3DBLEND_SRCALPHA;
    m_nDestBlend = D3DBLEND_INVSRCALPHA;
    m_nColorNum = 0;
    memset(m_Colors, 0, sizeof m_Colors);
    m_fColorMapRange = 100.0f;
    m_nColorSpace = 0;
    m_nColorMapPlane = 1;
    m_nTick = 0;
    m_bUseRate = true;
    m_nUseRate = 1;
    m_bUseTotal = false;
    m_nUseTotal = 100;
    m_nEmitStart = 0;
    // -1 means no end: TickAnimation then neither stops the emission nor cuts the display by time.
    m_nEmitEnd = -1;
    m_nDisplayUntil = -1;
    m_bFinished = true;
    m_nLife = 100;
    m_nLifeVariation = 0;
    m_fSpeed = 0.1f;
    m_fSpeedVariation = 0.0f;
    m_fDivergence = 0.0f;
    m_fSize = 0.2f;
    m_fSizeVariation = 0.0f;
    m_nGrowFor = m_nFadeFor = 0;
    m_nSeed = 12345678;
    m_fInheritInfluence = m_fInheritInfluenceVariation = 0.0f;
    m_fInheritMultiplier = 1.0f;
    m_nStandardParticleType = Y3DPARTICLE_FACING;
    m_fMetaParticleTension = m_fMetaParticleTensionVariation = 0.0f;
    m_fFragmentThickness = 0.4f;
    m_nObjectFragmentType = 0;
    m_nObjectFragmentMinimum = 100;
    m_fObjectFragmentSmoothAngle = 0.0f;
    m_nSpawnType = m_nSpawns = 0;
    m_fSpawnAffects = 0.0f;
    m_nSpawnMultiplier = 0;
    m_fSpawnVariation = 0.0f;
    m_nSpinTime = 0;
    m_fSpinTimeVariation = 0.0f;
    m_fSpinPhase = m_fSpinPhaseVariation = 0.0f;
    m_nSpinAxis = 0;
    m_vSpinDefinedAxis = Y3DVector3(0, 0, 0);
    m_fSpinAxisVariation = 0.0f;
    m_fBubbleAmplitude = m_fBubbleAmplitudeVariation = 0.0f;
    m_nBubblePeriod = 0;
    m_fBubblePeriodVariation = 0.0f;
    m_fBubblePhase = m_fBubblePhaseVariation = 0.0f;
    m_matParent = Mat4Identity();
    m_matAbsolute = Mat4Identity();
    return UpdateLocalTM();
}

// Reads the lines in the order Save writes them, so a new setting must go to the same place in
// both methods. A binary file leaves the defaults. Of the lines read here, only a colour with the
// wrong number makes the load fail.
bool Y3DParticleSystem::Load(Y3DDevice* device, YFile* file)
{
    Init(device);
    if (Y3DGfxIsBinary(file)) {
        UpdateLocalTM();
        return true;
    }
    Y3DGfxScan(file, 1, "ParticleType: %d", &m_nParticleType);
    if (m_nParticleType == Y3DPARTICLE_INSTANCED) {
        int count = 0;
        Y3DGfxScan(file, 1, "InstancedModelNum: %d", &count);
        for (int i = 0; i < count; i++) {
            Y3DGfxLine line;
            if (!Y3DGfxReadLine(file, &line))
                break;
            // A model that cannot be loaded is logged and left out; beyond 16 they are dropped.
            AddInstancedModel(line.m_szText);
        }
    }
    Y3DGfxScan(file, 1, "MaxVisibleParticles: %d", &m_nMaxVisibleParticles);
    Y3DGfxScan(file, 3, "Position: (%f, %f, %f)", &m_vPos.x, &m_vPos.y, &m_vPos.z);
    Y3DGfxScan(file, 3, "Dir: (%f, %f, %f)", &m_vDir.x, &m_vDir.y, &m_vDir.z);
    Y3DGfxScan(file, 3, "Up: (%f, %f, %f)", &m_vUp.x, &m_vUp.y, &m_vUp.z);
    int colors = 0;
    Y3DGfxScan(file, 1, "ColorNum: %d", &colors);
    for (int i = 0; i < colors; i++) {
        Y3DGfxLine line;
        if (!Y3DGfxReadLine(file, &line))
            break;
        int index = -1;
        unsigned int value = 0;
        // A line that parses but carries another number means reader and file are out of step, for
        // example Color1 where Color0 is due. A line that does not parse is accepted and stored as
        // 0.
        if (sscanf(line.m_szText, "Color%d: %x", &index, &value) == 2 && index != i) {
            LOG("Y3DParticleSystem::Load() Parse file error!");
            return false;
        }
        // Lines beyond the table's five are read and dropped.
        if (i < Y3DPARTICLE_MAX_COLORS)
            m_Colors[i] = value;
    }
    // The count is clamped to what the table holds, because GetColorAt uses it to index the table.
    // A file with 8 colours has all 8 lines read and keeps 5.
    m_nColorNum = colors < 0                        ? 0
                  : colors > Y3DPARTICLE_MAX_COLORS ? Y3DPARTICLE_MAX_COLORS
                                                    : colors;
    Y3DGfxScan(file, 1, "ColorMapRange: %f", &m_fColorMapRange);
    Y3DGfxScan(file, 1, "ColorSpace: %d", &m_nColorSpace);
    Y3DGfxScan(file, 1, "ColorMapPlane: %d", &m_nColorMapPlane);
    // The flags go through an int because %d writes a whole int, which would overrun a bool
    // member.
    int flag = 1;
    if (Y3DGfxScan(file, 1, "bUseRate: %d", &flag))
        m_bUseRate = flag != 0;
    Y3DGfxScan(file, 1, "UseRate: %d", &m_nUseRate);
    flag = 0;
    if (Y3DGfxScan(file, 1, "bUseTotal: %d", &flag))
        m_bUseTotal = flag != 0;
    Y3DGfxScan(file, 1, "UseTotal: %d", &m_nUseTotal);
    Y3DGfxScan(file, 1, "EmitStart: %d", &m_nEmitStart);
    Y3DGfxScan(file, 1, "EmitEnd: %d", &m_nEmitEnd);
    Y3DGfxScan(file, 1, "DisplayUntil: %d", &m_nDisplayUntil);
    Y3DGfxScan(file, 1, "Life: %d", &m_nLife);
    Y3DGfxScan(file, 1, "LifeVariation: %d", &m_nLifeVariation);
    Y3DGfxScan(file, 1, "Speed: %f", &m_fSpeed);
    // The doubled percent sign matches a literal one in the file, so the member holds percent: 25%
    // is stored as 25, not 0.25.
    Y3DGfxScan(file, 1, "SpeedVariation: %f%%", &m_fSpeedVariation);
    Y3DGfxScan(file, 1, "Divergence: %f", &m_fDivergence);
    Y3DGfxScan(file, 1, "Size: %f", &m_fSize);
    Y3DGfxScan(file, 1, "SizeVariation: %f%%", &m_fSizeVariation);
    Y3DGfxScan(file, 1, "GrowFor: %d", &m_nGrowFor);
    Y3DGfxScan(file, 1, "FadeFor: %d", &m_nFadeFor);
    Y3DGfxScan(file, 1, "Seed: %x", (unsigned int*)&m_nSeed);
    Y3DGfxScan(file, 1, "InheritInfluence: %f%%", &m_fInheritInfluence);
    Y3DGfxScan(file, 1, "InheritInfluenceVariation: %f%%", &m_fInheritInfluenceVariation);
    Y3DGfxScan(file, 1, "InheritMultiplier: %f", &m_fInheritMultiplier);
    Y3DGfxScan(file, 1, "Gravity: %f", &m_fGravity);
    Y3DGfxScan(file, 1, "StandardParticleType: %d", &m_nStandardParticleType);
    Y3DGfxLine line;
    Y3DGfxReadLine(file, &line);
    file->GetStringAfter(line.m_szText, "TextureMap: ", m_szTextureMap);
    Y3DGfxReadLine(file, &line);
    // The two blend lines are optional. When they are absent, the line in hand is already the
    // tension line, so it is parsed below from the buffer and not read from the file again.
    if (strncmp(line.m_szText, "SrcBlend: ", 10) == 0) {
        sscanf(line.m_szText, "SrcBlend: %d", &m_nSrcBlend);
        Y3DGfxScan(file, 1, "DestBlend: %d", &m_nDestBlend);
        Y3DGfxReadLine(file, &line);
    }
    sscanf(line.m_szText, "MetaParticleTension: %f", &m_fMetaParticleTension);
    Y3DGfxScan(file, 1, "MetaParticleTensionVariation: %f%%", &m_fMetaParticleTensionVariation);
    Y3DGfxScan(file, 1, "FragmentThickness: %f", &m_fFragmentThickness);
    Y3DGfxScan(file, 1, "ObjectFragmentType: %d", &m_nObjectFragmentType);
    Y3DGfxScan(file, 1, "ObjectFragmentMinimum: %d", &m_nObjectFragmentMinimum);
    Y3DGfxScan(file, 1, "ObjectFragmentSmoothAngle: %f", &m_fObjectFragmentSmoothAngle);
    Y3DGfxScan(file, 1, "SpawnType: %d", &m_nSpawnType);
    Y3DGfxScan(file, 1, "Spawns: %d", &m_nSpawns);
    Y3DGfxScan(file, 1, "SpawnAffects: %f", &m_fSpawnAffects);
    Y3DGfxScan(file, 1, "SpawnMultiplier: %d", &m_nSpawnMultiplier);
    Y3DGfxScan(file, 1, "SpawnVariation: %f", &m_fSpawnVariation);
    Y3DGfxScan(file, 1, "SpinTime: %d", &m_nSpinTime);
    Y3DGfxScan(file, 1, "SpinTimeVariation: %f%%", &m_fSpinTimeVariation);
    Y3DGfxScan(file, 1, "SpinPhase: %f", &m_fSpinPhase);
    Y3DGfxScan(file, 1, "SpinPhaseVariation: %f%%", &m_fSpinPhaseVariation);
    Y3DGfxScan(file, 1, "SpinAxis: %d", &m_nSpinAxis);
    Y3DGfxScan(file, 3, "SpinDefinedAxis: (%f, %f, %f)", &m_vSpinDefinedAxis.x,
               &m_vSpinDefinedAxis.y, &m_vSpinDefinedAxis.z);
    Y3DGfxScan(file, 1, "SpinAxisVariation: %f", &m_fSpinAxisVariation);
    Y3DGfxScan(file, 1, "BubbleAmplitude: %f", &m_fBubbleAmplitude);
    Y3DGfxScan(file, 1, "BubbleAmplitudeVariation: %f%%", &m_fBubbleAmplitudeVariation);
    Y3DGfxScan(file, 1, "BubblePeriod: %d", &m_nBubblePeriod);
    Y3DGfxScan(file, 1, "BubblePeriodVariation: %f%%", &m_fBubblePeriodVariation);
    Y3DGfxScan(file, 1, "BubblePhase: %f", &m_fBubblePhase);
    Y3DGfxScan(file, 1, "BubblePhaseVariation: %f%%", &m_fBubblePhaseVariation);
    // Position, direction and up were written straight into the members, so the matrices must be
    // rebuilt from them.
    UpdateLocalTM();
    return true;
}

// A null or binary file is skipped and counts as success.
bool Y3DParticleSystem::Save(YFile* file)
{
    if (!file || Y3DGfxIsBinary(file))
        return true;
    Y3DGfxWrite(file, "ParticleType: %d", m_nParticleType);
    // The model list follows the type directly, since Load uses the type to decide whether to
    // expect it.
    if (m_nParticleType == Y3DPARTICLE_INSTANCED) {
        Y3DGfxWrite(file, "InstancedModelNum: %d", m_nInstancedModels);
        for (int i = 0; i < m_nInstancedModels; i++)
            file->WriteLine(m_szInstancedPaths[i]);
    }
    Y3DGfxWrite(file, "MaxVisibleParticles: %d", m_nMaxVisibleParticles);
    Y3DGfxWrite(file, "Position: (%f, %f, %f)", m_vPos.x, m_vPos.y, m_vPos.z);
    Y3DGfxWrite(file, "Dir: (%f, %f, %f)", m_vDir.x, m_vDir.y, m_vDir.z);
    Y3DGfxWrite(file, "Up: (%f, %f, %f)", m_vUp.x, m_vUp.y, m_vUp.z);
    Y3DGfxWrite(file, "ColorNum: %d", m_nColorNum);
    // The number in each line is what Load checks against its own count.
    for (int i = 0; i < m_nColorNum; i++)
        Y3DGfxWrite(file, "Color%d: %x", i, (unsigned int)m_Colors[i]);
    Y3DGfxWrite(file, "ColorMapRange: %f", m_fColorMapRange);
    Y3DGfxWrite(file, "ColorSpace: %d", m_nColorSpace);
    Y3DGfxWrite(file, "ColorMapPlane: %d", m_nColorMapPlane);
    Y3DGfxWrite(file, "bUseRate: %d", m_bUseRate ? 1 : 0);
    Y3DGfxWrite(file, "UseRate: %d", m_nUseRate);
    Y3DGfxWrite(file, "bUseTotal: %d", m_bUseTotal ? 1 : 0);
    Y3DGfxWrite(file, "UseTotal: %d", m_nUseTotal);
    Y3DGfxWrite(file, "EmitStart: %d", m_nEmitStart);
    Y3DGfxWrite(file, "EmitEnd: %d", m_nEmitEnd);
    Y3DGfxWrite(file, "DisplayUntil: %d", m_nDisplayUntil);
    Y3DGfxWrite(file, "Life: %d", m_nLife);
    Y3DGfxWrite(file, "LifeVariation: %d", m_nLifeVariation);
    Y3DGfxWrite(file, "Speed: %f", m_fSpeed);
    Y3DGfxWrite(file, "SpeedVariation: %f%%", m_fSpeedVariation);
    Y3DGfxWrite(file, "Divergence: %f", m_fDivergence);
    Y3DGfxWrite(file, "Size: %f", m_fSize);
    Y3DGfxWrite(file, "SizeVariation: %f%%", m_fSizeVariation);
    Y3DGfxWrite(file, "GrowFor: %d", m_nGrowFor);
    Y3DGfxWrite(file, "FadeFor: %d", m_nFadeFor);
    Y3DGfxWrite(file, "Seed: %x", (unsigned int)m_nSeed);
    Y3DGfxWrite(file, "InheritInfluence: %f%%", m_fInheritInfluence);
    Y3DGfxWrite(file, "InheritInfluenceVariation: %f%%", m_fInheritInfluenceVariation);
    Y3DGfxWrite(file, "InheritMultiplier: %f", m_fInheritMultiplier);
    Y3DGfxWrite(file, "Gravity: %f", m_fGravity);
    Y3DGfxWrite(file, "StandardParticleType: %d", m_nStandardParticleType);
    Y3DGfxWrite(file, "TextureMap: %s", m_szTextureMap);
    Y3DGfxWrite(file, "SrcBlend: %d", m_nSrcBlend);
    Y3DGfxWrite(file, "DestBlend: %d", m_nDestBlend);
    Y3DGfxWrite(file, "MetaParticleTension: %f", m_fMetaParticleTension);
    Y3DGfxWrite(file, "MetaParticleTensionVariation: %f%%", m_fMetaParticleTensionVariation);
    Y3DGfxWrite(file, "FragmentThickness: %f", m_fFragmentThickness);
    Y3DGfxWrite(file, "ObjectFragmentType: %d", m_nObjectFragmentType);
    Y3DGfxWrite(file, "ObjectFragmentMinimum: %d", m_nObjectFragmentMinimum);
    Y3DGfxWrite(file, "ObjectFragmentSmoothAngle: %f", m_fObjectFragmentSmoothAngle);
    Y3DGfxWrite(file, "SpawnType: %d", m_nSpawnType);
    Y3DGfxWrite(file, "Spawns: %d", m_nSpawns);
    Y3DGfxWrite(file, "SpawnAffects: %f", m_fSpawnAffects);
    Y3DGfxWrite(file, "SpawnMultiplier: %d", m_nSpawnMultiplier);
    Y3DGfxWrite(file, "SpawnVariation: %f", m_fSpawnVariation);
    Y3DGfxWrite(file, "SpinTime: %d", m_nSpinTime);
    Y3DGfxWrite(file, "SpinTimeVariation: %f%%", m_fSpinTimeVariation);
    Y3DGfxWrite(file, "SpinPhase: %f", m_fSpinPhase);
    Y3DGfxWrite(file, "SpinPhaseVariation: %f%%", m_fSpinPhaseVariation);
    Y3DGfxWrite(file, "SpinAxis: %d", m_nSpinAxis);
    Y3DGfxWrite(file, "SpinDefinedAxis: (%f, %f, %f)", m_vSpinDefinedAxis.x, m_vSpinDefinedAxis.y,
                m_vSpinDefinedAxis.z);
    Y3DGfxWrite(file, "SpinAxisVariation: %f", m_fSpinAxisVariation);
    Y3DGfxWrite(file, "BubbleAmplitude: %f", m_fBubbleAmplitude);
    Y3DGfxWrite(file, "BubbleAmplitudeVariation: %f%%", m_fBubbleAmplitudeVariation);
    Y3DGfxWrite(file, "BubblePeriod: %d", m_nBubblePeriod);
    Y3DGfxWrite(file, "BubblePeriodVariation: %f%%", m_fBubblePeriodVariation);
    Y3DGfxWrite(file, "BubblePhase: %f", m_fBubblePhase);
    Y3DGfxWrite(file, "BubblePhaseVariation: %f%%", m_fBubblePhaseVariation);
    return true;
}

// A null matrix keeps the parent as it is and just recomputes the result.
bool Y3DParticleSystem::SetParentTM(const Y3DMatrix4* matrix)
{
    if (matrix)
        m_matParent = *matrix;
    return UpdateAbsoluteTM();
}

// The product applies the local placement first and the parent's second; the translation sits in
// the fourth row. The displacement covers just the latest call: moving from x = 2 to x = 5 gives
// 3, and a second call without movement sets it back to 0.
bool Y3DParticleSystem::UpdateAbsoluteTM()
{
    Y3DVector3 old(m_matAbsolute._41, m_matAbsolute._42, m_matAbsolute._43);
    m_matAbsolute = m_matLocal * m_matParent;
    m_vDisplacement = Y3DVector3(m_matAbsolute._41, m_matAbsolute._42, m_matAbsolute._43) - old;
    return true;
}

// Must follow any change to m_vPos, m_vDir or m_vUp; otherwise emitters go on using the old
// placement.
bool Y3DParticleSystem::UpdateLocalTM()
{
    m_matLocal = Mat4FromAxes(m_vDir, m_vUp, m_vPos);
    return UpdateAbsoluteTM();
}

// Restarts the element from tick 0. Arguments of zero or less keep the end times already set. The
// buffers must have been created before, as particles may be emitted right here.
bool Y3DParticleSystem::Start(int emitEnd, int displayUntil)
{
    // Records of a previous run die properly, so that their smoke trails stop.
    if (m_nLiveCount > 0)
        KillAll();
    // Movement made before the start must not count as motion of the emitter.
    m_vDisplacement = Y3DVector3(0, 0, 0);
    m_nTick = 0;
    m_bFinished = false;
    m_nBatchVerts = m_nBatchIndices = 0;
    m_nLiveCount = 0;
    if (emitEnd > 0)
        m_nEmitEnd = emitEnd;
    if (displayUntil > 0)
        m_nDisplayUntil = displayUntil;
    // TickAnimation raises the tick before comparing it, so it never sees tick 0; an emission that
    // starts there has to be begun here.
    if (m_nEmitStart == 0) {
        m_bEmitting = true;
        return EmitParticles();
    }
    return true;
}

// Without kill the living particles run out their lives. m_bFinished is left alone, so
// TickAnimation goes on updating them.
bool Y3DParticleSystem::Stop(bool kill)
{
    m_bEmitting = false;
    if (kill && m_nLiveCount > 0)
        KillAll();
    return true;
}

// Each record gets its MakeDead while it still counts as live; dropping the count first would
// leave models and effects running.
bool Y3DParticleSystem::KillAll()
{
    for (int i = 0; i < m_nLiveCount; i++)
        MakeDead(&m_pParticles[i]);
    m_nLiveCount = 0;
    m_nBatchVerts = m_nBatchIndices = 0;
    return true;
}

// Advances the element by one tick and is where it becomes finished. A failed emission or update
// ends the tick early with false.
bool Y3DParticleSystem::TickAnimation()
{
    if (m_bFinished)
        return true;
    m_nTick++;
    // Testing for equality starts the emission once; a later Stop is not undone by the following
    // ticks.
    if (!m_bEmitting && m_nTick == m_nEmitStart)
        m_bEmitting = true;
    // The end tick itself still emits. From 0 to 10 there are emissions on 11 ticks, the same span
    // EmitCountPerTick divides by.
    if (m_nEmitEnd >= 0 && m_bEmitting && m_nTick > m_nEmitEnd)
        Stop(false);
    if (m_nDisplayUntil < 0 || m_nTick <= m_nDisplayUntil) {
        // Emission comes before the update, so a new particle has already aged by one when it is
        // first drawn. Particles emitted by Start are the exception: they wait for the next tick.
        if (m_bEmitting && !EmitParticles())
            return false;
        if (!UpdateParticles())
            return false;
        // Once past the start tick, having no particles left finishes the element, even if its
        // emission time is not over. With inherited motion this test waits until tick 3.
        if (m_nTick > m_nEmitStart && m_nLiveCount == 0 &&
            (m_fInheritInfluence == 0.0f || m_nTick > 2)) {
            Stop(true);
            m_bFinished = true;
        }
    } else {
        Stop(true);
        m_bFinished = true;
    }
    return true;
}

bool Y3DParticleSystem::UpdateParticles()
{
    if (m_nLiveCount == 0)
        return true;
    switch (m_nParticleType) {
    case Y3DPARTICLE_STANDARD:
        return UpdateStandard();
    case Y3DPARTICLE_FRAGMENT:
        return UpdateObjectFragment();
    case Y3DPARTICLE_INSTANCED:
        return UpdateInstanced();
    default:
        return true;
    }
}

// Moves a particle on by one tick, or returns false with the record untouched when its life is
// used up. A life of 3 survives three calls and fails on the fourth; the caller must then remove
// the record.
bool Y3DParticleSystem::AgeParticle(Y3DParticle* p)
{
    if (p->nLife <= 0)
        return false;
    p->nLife--;
    p->nAge++;
    // Gravity changes the velocity before the velocity moves the particle, so it acts from the
    // first tick. A gravity of 9 takes 0.01 off the vertical speed each tick.
    p->vVelocity.y -= m_fGravity * 0.0011111111f;
    p->vPos += p->vVelocity;
    // The colour is looked up at ages 1, 5, 9 and so on, and holds for the ticks between.
    if (p->nAge % 4 == 1)
        p->Color = GetColorAt((float)p->nAge);
    // The spin time is the number of ticks for a full turn: 90 gives 4 degrees a tick. Zero means
    // no spin and must not reach the division; the bubble period works the same way.
    if (p->nSpinTime != 0)
        p->fSpinAngle += 360.0f / (float)p->nSpinTime;
    if (p->nBubblePeriod != 0)
        p->fBubblePhase += 360.0f / (float)p->nBubblePeriod;
    return true;
}

// Fills the gap with the last live record, so particles do not keep their order. A loop that
// removes must look at the same index again. MakeDead runs first, while the dying record is still
// intact.
void Y3DParticleSystem::RemoveParticle(int index)
{
    MakeDead(&m_pParticles[index]);
    if (index != m_nLiveCount - 1)
        m_pParticles[index] = m_pParticles[m_nLiveCount - 1];
    m_nLiveCount--;
}

bool Y3DParticleSystem::UpdateStandard()
{
    for (int i = 0; i < m_nLiveCount;) {
        if (AgeParticle(&m_pParticles[i]))
            i++;
        else
            RemoveParticle(i);
    }
    return true;
}

bool Y3DParticleSystem::UpdateMeta()
{
    return true;
}

// Spreads the colours evenly over the range and blends the two neighbours of the given age. With 3
// colours and a range of 100, age 25 gives d = 0.5, halfway between the first and second. An empty
// table gives opaque white.
Y3DPackedColor Y3DParticleSystem::GetColorAt(float age) const
{
    int n = m_nColorNum;
    if (n <= 0)
        return 0xFFFFFFFF;
    if (n == 1)
        return m_Colors[0];
    // A negative range from a file counts by its size: d must not fall below the table.
    float range = m_fColorMapRange != 0.0f ? std::fabs(m_fColorMapRange) : 1.0f;
    float d = std::fabs(age) / range * (float)(n - 1);
    // Stops before the last entry so that e + 1 stays inside the table: with 5 colours, e is at
    // most 3. Written as a negated comparison, it also catches a NaN, which must not be converted
    // to int.
    if (!(d < (float)(n - 1)))
        return m_Colors[n - 1];
    int e = (int)d;
    float f = d - (float)e;
    if (m_nColorSpace == 0) {
        Y3DPackedColor a = m_Colors[e], b = m_Colors[e + 1], out = 0;
        // Blends the four 8-bit channels separately, alpha included, and cuts off fractions:
        // halfway between 0 and 255 gives 127.
        for (int s = 0; s < 32; s += 8) {
            float ca = (float)((a >> s) & 255), cb = (float)((b >> s) & 255);
            out |= (Y3DPackedColor)((int)(f * cb + (1.0f - f) * ca) & 255) << s;
        }
        return out;
    }
    // Here the blend is done on the HSV table and converted afterwards, so the colours in between
    // pass through other hues than a blend of packed colours would.
    const Y3DColorValue& a = m_HSVColors[e];
    const Y3DColorValue& b = m_HSVColors[e + 1];
    Y3DColorValue mix(f * b.r + (1 - f) * a.r, f * b.g + (1 - f) * a.g, f * b.b + (1 - f) * a.b,
                      f * b.a + (1 - f) * a.a);
    Y3DPackedColor out = 0;
    HSVToColor(mix, &out);
    return out;
}

// Draws the random properties of a new particle. Direction and position must be set before, as the
// spin axis and the bubble are built from them. Age is not set, so the caller has to hand in a
// zeroed record.
bool Y3DParticleSystem::InitParticle(Y3DParticle* p)
{
    // The variation is in ticks and is turned into a fraction of the life: 100 with a variation of
    // 20 gives a factor from 0.8 to 1.2, so 80 to 120 ticks. A zero life avoids the division and
    // yields a particle that its first update removes.
    float lifeRatio = m_nLife != 0 ? (float)m_nLifeVariation / (float)m_nLife : 0.0f;
    p->nLife = (int)(Y3DRandRange(1.0f - lifeRatio, 1.0f + lifeRatio) * (float)m_nLife);
    p->fSize = Y3DRandVary(m_fSize, m_fSizeVariation) * m_fScale;
    p->nSpinTime = Y3DRandVaryTicks(m_nSpinTime, m_fSpinTimeVariation);
    if (p->nSpinTime < 0)
        p->nSpinTime = 0;
    p->fSpinAngle = Y3DRandVary(m_fSpinPhase, m_fSpinPhaseVariation);
    // Three separate draws give a small random tilt, used for cases 1 and 2. They are made for the
    // other axis types too, so changing the type does not shift these draws in the random
    // sequence.
    float a1 = Y3DRandRange(-m_fSpinAxisVariation, m_fSpinAxisVariation);
    float a2 = Y3DRandRange(-m_fSpinAxisVariation, m_fSpinAxisVariation);
    float a3 = Y3DRandRange(-m_fSpinAxisVariation, m_fSpinAxisVariation);
    Y3DMatrix4 v = Mat4RotationX(a1 * Y3D_DEG_TO_RAD) * Mat4RotationY(a2 * Y3D_DEG_TO_RAD) *
                   Mat4RotationZ(a3 * Y3D_DEG_TO_RAD);
    switch (m_nSpinAxis) {
    case 0: {
        // Separate variables fix the order of the draws; as arguments of one call their order
        // would be up to the compiler.
        float x = Y3DRandRange(-1, 1);
        float y = Y3DRandRange(-1, 1);
        float z = Y3DRandRange(-1, 1);
        p->vSpinAxis = VecNormalize(Y3DVector3(x, y, z));
        break;
    }
    case 1:
        p->vSpinAxis = VecMulMatrix(p->vDir, v);
        break;
    case 2:
        p->vSpinAxis = VecMulMatrix(m_vSpinDefinedAxis, v);
        break;
    default:
        // A zero axis means no turning: both the fragment renderer and UpdateInstanced test its
        // length before building a rotation.
        p->vSpinAxis = Y3DVector3(0, 0, 0);
        break;
    }
    p->fBubblePhase = Y3DRandVary(m_fBubblePhase, m_fBubblePhaseVariation);
    p->nBubblePeriod = Y3DRandVaryTicks(m_nBubblePeriod, m_fBubblePeriodVariation);
    p->fBubbleAmplitude = Y3DRandVary(m_fBubbleAmplitude, m_fBubbleAmplitudeVariation);
    if (p->fBubbleAmplitude != 0.0f) {
        const Y3DVector3& d = p->vDir;
        // The reference must not be parallel to the direction, as their cross product would be
        // zero. A particle flying along +y therefore uses the x axis.
        Y3DVector3 ref = (d.x == 0.0f && d.y == 1.0f && d.z == 0.0f) ? Y3DVector3(1, 0, 0)
                                                                     : Y3DVector3(0, 1, 0);
        Y3DVector3 c = VecNormalize(VecCross(d, ref));
        // w is perpendicular to the flight direction, so the bubble moves the particle sideways
        // and never along its path.
        Y3DVector3 w = VecNormalize(VecCross(c, d));
        float angle = Y3DRandRange(0.0f, 6.2831855f);
        // The rotation is about an axis through the particle's position and so carries a
        // translation. Subtracting the image of the origin removes that part and leaves just the
        // turned direction.
        Y3DMatrix4 r = Mat4RotationAxisAt(p->vPos, d, angle);
        Y3DVector3 turned = VecMulMatrix(w, r) - VecMulMatrix(Y3DVector3(0, 0, 0), r);
        p->vBubble = turned * p->fBubbleAmplitude;
    }
    return true;
}

// Copies the record behind the last live one. When the array is full, nothing is replaced and the
// new particle is refused.
bool Y3DParticleSystem::AddParticle(const Y3DParticle& particle)
{
    if (m_nLiveCount >= m_nCapacity)
        return false;
    m_pParticles[m_nLiveCount++] = particle;
    return true;
}

// In total mode the amount is spread over the emission ticks, both ends included: 100 over ticks 0
// to 9 gives 10 a tick. The division cuts off, so 100 over 31 ticks gives 3. An end before the
// start, such as -1, gives 0.
int Y3DParticleSystem::EmitCountPerTick() const
{
    if (m_bUseRate)
        return m_nUseRate;
    if (m_nEmitEnd < m_nEmitStart)
        return 0;
    // Widened before subtracting, so extreme ticks from a file cannot overflow an int.
    long long span = (long long)m_nEmitEnd - m_nEmitStart + 1;
    return (int)(m_nUseTotal / span);
}

// Drops any existing records without MakeDead, so living particles must be killed before. The
// capacity is set last and stays 0 on failure, which makes AddParticle refuse everything.
bool Y3DParticleSystem::AllocateParticles(int capacity)
{
    free(m_pParticles);
    m_pParticles = nullptr;
    m_nLiveCount = 0;
    m_nCapacity = 0;
    if (capacity < 0)
        capacity = 0;
    // At least one record is requested, because calloc may return null for size zero and that
    // would look like a failure.
    m_pParticles = (Y3DParticle*)calloc((size_t)(capacity > 0 ? capacity : 1), sizeof(Y3DParticle));
    if (!m_pParticles)
        return false;
    m_nCapacity = capacity;
    return true;
}

namespace {

Y3DTextureMan* TextureManOf(Y3DDevice* device)
{
    return device && device->GetEngine() ? device->GetEngine()->m_pY3DTextureMan : nullptr;
}

} // namespace

// Sizes the records for the most particles that can live at once, then loads the texture and
// builds the quad batch and its stream. A failure leaves the parts already made in place for
// Release to free.
bool Y3DParticleSystem::CreateStandard()
{
    if (!m_pDevice)
        return false;
    m_nParticleType = Y3DPARTICLE_STANDARD;
    long long capacity;
    if (g_Y3DRunMode == 2) {
        capacity = 1024;
    } else if (m_bUseRate) {
        // The number of ticks whose particles can be alive together is limited by the longest
        // life, the emission span and the display time, whichever is shortest.
        long long c = (long long)m_nLife + m_nLifeVariation;
        if (m_nEmitEnd != -1 && (long long)m_nEmitEnd - m_nEmitStart + 1 < c)
            c = (long long)m_nEmitEnd - m_nEmitStart + 1;
        if (m_nDisplayUntil != -1 && m_nDisplayUntil < c)
            c = m_nDisplayUntil;
        // One tick more is needed because a particle is removed by the update after its life
        // reaches 0, and that tick's emission comes first. A rate of 2 and a life of 100 need 2 *
        // 101 = 202 records.
        capacity = (long long)m_nUseRate * (c + 1);
    } else {
        capacity = m_nUseTotal;
    }
    if (capacity < 0)
        capacity = 0;
    if (capacity > Y3DPARTICLE_MAX_STANDARD)
        capacity = Y3DPARTICLE_MAX_STANDARD;
    if (!AllocateParticles((int)capacity)) {
        LOG("Y3DParticleSystem::CreateStandard(), Not enough memory!");
        return false;
    }
    Y3DTextureMan* textures = TextureManOf(m_pDevice);
    if (!textures || !textures->LoadTexture(m_szTextureMap, "Gfx\\Textures", &m_pTexture, 0))
        return false;
    if (m_nStandardParticleType < Y3DPARTICLE_FACING ||
        m_nStandardParticleType > Y3DPARTICLE_STRETCHED) {
        LOG("Y3DParticleSystem::CreateStandard Unsupport particle type specified!");
        return false;
    }
    // A capacity of zero still gets one quad, so the arrays and the stream are not created empty.
    int quads = m_nCapacity > 0 ? m_nCapacity : 1;
    m_nVertCapacity = 4 * quads;
    m_nIndexCapacity = 6 * quads;
    m_pVertBatch = new (std::nothrow) Y3DScreenVertex[m_nVertCapacity];
    if (!m_pVertBatch) {
        LOG("Y3DParticleSystem::CreateStandard Not enough memory!");
        return false;
    }
    m_pIndexBatch = new (std::nothrow) WORD[m_nIndexCapacity];
    if (!m_pIndexBatch) {
        LOG("Y3DParticleSystem::CreateStandard Not enough memory!");
        return false;
    }
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DParticleSystem::CreateStandard Not enough memroy!");
        return false;
    }
    if (!m_pStream->Init(m_pDevice, 2, m_nVertCapacity, m_nIndexCapacity, 0, true, true)) {
        LOG("Y3DParticleSystem::CreateStandard m_pY3DStream Init Fail!");
        return false;
    }
    m_nBatchVerts = m_nBatchIndices = 0;
    // Each quad is two triangles sharing the edge between corners 1 and 2. Quad 1 becomes 4, 5, 6
    // and 6, 5, 7, which fits the corner order written by RenderStandard.
    for (int j = 0; j < quads; j++) {
        WORD* q = m_pIndexBatch + 6 * j;
        // Indices are 16 bits wide, so the pattern holds for up to 16384 quads; a larger
        // Y3DPARTICLE_MAX_STANDARD would make it wrap.
        WORD b = (WORD)(4 * j);
        q[0] = b;
        q[1] = (WORD)(b + 1);
        q[2] = (WORD)(b + 2);
        q[3] = (WORD)(b + 2);
        q[4] = (WORD)(b + 1);
        q[5] = (WORD)(b + 3);
    }
    // The pattern never changes afterwards, so this one upload serves every FlushStandard.
    m_pStream->SetIndices(m_pIndexBatch, m_nIndexCapacity);
    return true;
}

bool Y3DParticleSystem::CreateMeta()
{
    m_nParticleType = Y3DPARTICLE_META;
    LOG("Y3DParticleSystem::CreateMeta This method is not implemented yet!");
    return false;
}

// Gives each texture its own vertex and index batch, so fragments can be sorted by texture while
// drawing. The textures are borrowed: Release forgets these pointers without releasing the
// textures. A null array gives batches that are drawn without a texture.
bool Y3DParticleSystem::CreateObjectFragment(int textureCount, Y3DTexture** textures)
{
    if (!m_pDevice)
        return false;
    if (textureCount > Y3DPARTICLE_MAX_FRAGMENT_TEXTURES) {
        LOG("Y3DParticleSystem::CreateObjectFragment Too many textures used!");
        return false;
    }
    if (textureCount < 0)
        textureCount = 0;
    m_nParticleType = Y3DPARTICLE_FRAGMENT;
    if (!AllocateParticles(Y3DPARTICLE_FRAGMENT_CAPACITY)) {
        LOG("Y3DParticleSystem::CreateObjectFragment(), Not enough memory!");
        return false;
    }
    m_nVertCapacity = Y3DPARTICLE_FRAGMENT_VERTS;
    m_nIndexCapacity = Y3DPARTICLE_FRAGMENT_INDICES;
    for (int i = 0; i < textureCount; i++) {
        m_pFragTextures[i] = textures ? textures[i] : nullptr;
        m_pFragVerts[i] = new (std::nothrow) Y3DLitVertex[Y3DPARTICLE_FRAGMENT_VERTS];
        m_pFragIndices[i] = new (std::nothrow) WORD[Y3DPARTICLE_FRAGMENT_INDICES];
        m_FragVertCount[i] = m_FragIndexCount[i] = 0;
        // The count includes the current slot before its allocations are checked.
        m_nFragTextures = i + 1;
        if (!m_pFragVerts[i] || !m_pFragIndices[i]) {
            LOG("Y3DParticleSystem::CreateObjectFragment Not enough memory!");
            return false;
        }
    }
    m_pStream = new (std::nothrow) Y3DStream;
    if (!m_pStream) {
        LOG("Y3DParticleSystem::CreateObjectFragment Not enough memory!");
        return false;
    }
    // One stream sized for a single batch is enough, since FlushFragments loads and draws one
    // texture at a time.
    if (!m_pStream->Init(m_pDevice, 1, Y3DPARTICLE_FRAGMENT_VERTS, Y3DPARTICLE_FRAGMENT_INDICES, 0,
                         true, false)) {
        LOG("Y3DParticleSystem::CreateObjectFragment Init Stream Fail!");
        return false;
    }
    return true;
}

// Outside run mode 2 there is one record for each loaded model, so the models must be added before
// this call.
bool Y3DParticleSystem::CreateInstanced()
{
    m_nParticleType = Y3DPARTICLE_INSTANCED;
    int capacity = g_Y3DRunMode == 2 ? 1024 : m_nInstancedModels;
    return AllocateParticles(capacity);
}

// Returns the element to its uncreated state and can be called repeatedly, as each pointer is
// nulled once freed. The settings stay.
bool Y3DParticleSystem::Release()
{
    // Killing comes first because MakeDead still needs the records, the models they point to and
    // the device's engine.
    if (m_pParticles)
        KillAll();
    // Everything any kind made is freed, also after a creation that failed half way.
    delete[] m_pVertBatch;
    delete[] m_pIndexBatch;
    m_pVertBatch = nullptr;
    m_pIndexBatch = nullptr;
    // The texture goes back to the manager that loaded it; if the manager is gone, the pointer is
    // just dropped.
    if (m_pTexture) {
        Y3DTextureMan* textures = TextureManOf(m_pDevice);
        if (textures)
            textures->ReleaseTexture(&m_pTexture);
        m_pTexture = nullptr;
    }
    for (int i = 0; i < Y3DPARTICLE_MAX_FRAGMENT_TEXTURES; i++) {
        delete[] m_pFragVerts[i];
        delete[] m_pFragIndices[i];
        m_pFragVerts[i] = nullptr;
        m_pFragIndices[i] = nullptr;
        m_pFragTextures[i] = nullptr;
        m_FragVertCount[i] = m_FragIndexCount[i] = 0;
    }
    m_nFragTextures = 0;
    // Safe to delete the models at this point, as no live record refers to them any more.
    ReleaseInstancedModels();
    if (m_pStream) {
        m_pStream->Release();
        delete m_pStream;
        m_pStream = nullptr;
    }
    free(m_pParticles);
    m_pParticles = nullptr;
    m_nCapacity = 0;
    m_nLiveCount = 0;
    return true;
}
