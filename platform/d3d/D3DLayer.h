// Controls of the Direct3D-shaped layer that Direct3D itself does not have: presentation
// interval, forced device loss, per-frame figures and the call trace, read by tests,
// benchmarks and a developer chasing a wrong picture.
#pragma once
#include <string>
#include <vector>

#include "platform/d3d/D3D8.h"

struct SrD3DFrameStats {
    DWORD drawCalls = 0;
    DWORD primitives = 0;
    DWORD vertices = 0;
    DWORD stateChanges = 0;    // Set* calls that changed a value
    DWORD redundantStates = 0; // Set* calls that changed nothing (and issued no GL call)
    DWORD glStateCalls = 0;    // GL state calls issued by the layer
    DWORD uploads = 0;         // buffer and texture uploads to GL
    DWORD uploadBytes = 0;
    DWORD programSwitches = 0;
    DWORD programsBuilt = 0;
};

// The presentation interval of devices created from now on, and of `device` when given.
// Default: wait for the vertical blank; the environment variable SR_D3D_NO_VSYNC=1 turns it off.
void SrD3DSetVSync(bool on, IDirect3DDevice8* device = nullptr);

// Figures of the frame being drawn (since the last Present) and of the last finished frame.
SrD3DFrameStats SrD3DCurrentFrameStats(IDirect3DDevice8* device);
SrD3DFrameStats SrD3DLastFrameStats(IDirect3DDevice8* device);

// The call trace: one line per device call with its arguments, kept while tracing is on.
void SrD3DEnableTrace(IDirect3DDevice8* device, bool on);
std::vector<std::string> SrD3DTakeTrace(IDirect3DDevice8* device);

// Device loss for tests: the device reports D3DERR_DEVICELOST until SrD3DEndDeviceLoss, then
// D3DERR_DEVICENOTRESET until Reset succeeds. A minimised window is lost the same way.
void SrD3DForceDeviceLost(IDirect3DDevice8* device);
void SrD3DEndDeviceLoss(IDirect3DDevice8* device);
// A failure for tests: the next Present returns hr and shows nothing.
void SrD3DFailNextPresent(IDirect3DDevice8* device, HRESULT hr);
// A failure for tests: while on, vertex and index buffers cannot be created (out of video memory).
void SrD3DFailBufferCreation(IDirect3DDevice8* device, bool on);
// A failure for tests: while on, vertex and index buffers refuse to be locked.
void SrD3DFailBufferLocks(IDirect3DDevice8* device, bool on);

// A pixel shader from GLSL text that defines vec4 sr_pixel_shader() (see PixelShaderTranslator.h);
// CreatePixelShader gives the same through the translator.
HRESULT SrD3DCreatePixelShaderFromGlsl(IDirect3DDevice8* device, const std::string& glsl,
                                       unsigned stagesUsed, DWORD* handle);

// Number of GL programs the device has built (each state combination once).
size_t SrD3DProgramCount(IDirect3DDevice8* device);
