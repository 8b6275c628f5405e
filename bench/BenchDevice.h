// What the benchmarks that draw share: a borderless window of the frame's size and a windowed
// device on it, with vsync off.
#pragma once
#include "platform/d3d/D3DLayer.h"
#include "platform/win/Window.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"

// A popup window of the given client size, its class registered under the given name.
inline HWND MakeBenchWindow(const char* name, int width, int height)
{
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = name;
    RegisterClassEx(&wc);
    return CreateWindowEx(0, name, name, WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                          nullptr, nullptr);
}

// Turns vsync off, makes the window and a windowed device of its size on the engine's own
// Direct3D object. The device is not yet the engine's; false when any step fails.
inline bool InitBenchDevice(Y3DEngineBase& engine, Y3DDevice& device, HWND* window,
                            const char* name, int width, int height)
{
    SrD3DSetVSync(false);
    *window = MakeBenchWindow(name, width, height);
    engine.m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    Y3DDeviceFormat format = {true, width, height, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
    return *window && engine.m_pD3D &&
           device.Init(&engine, *window, &format, D3DDEVTYPE_HAL, false, false);
}
