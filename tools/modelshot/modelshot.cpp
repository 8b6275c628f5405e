// modelshot [--root DIR] [--package FILE] [--model NAME]... --out FILE.png
// Renders models of the package on the device layer into a contact sheet: one row per group
// action, its first, middle and last frame from two sides, named boxes drawn as wire boxes.
// Without --model every model of the package is drawn. For looking at content.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "base/YFilePackage.h"
#include "platform/core/Paths.h"
#include "platform/win/Window.h"
#include "render/Y3DCamera.h"
#include "render/Y3DLight.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/Image.h"

using content::Image;
using content::Rgba;

namespace {

// One cell in pixels and the title strip above each row. The window, the device format, the
// viewport and the sheet all use kCellW by kCellH, so a frame read back maps pixel for pixel onto
// its cell. A row takes 150 + 18 = 168 pixels of height.
constexpr int kCellW = 200, kCellH = 150, kLabelH = 18;
constexpr float kPi = 3.14159265f;

// Each message gets the default handling; main runs no message loop and needs the window only for
// the device.
LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Copies the render target into a packed array, top row first, without the padding a locked
// surface may have. The result is empty when there is no target or the lock fails, and main then
// leaves that cell blank.
std::vector<uint32_t> ReadTarget(Y3DDevice* device)
{
    std::vector<uint32_t> out;
    IDirect3DSurface8* rt = device->m_pRenderTarget;
    if (!rt)
        return out;
    D3DSURFACE_DESC desc;
    rt->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    if (FAILED(rt->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return out;
    out.resize((size_t)desc.Width * desc.Height);
    for (UINT y = 0; y < desc.Height; y++)
        for (UINT x = 0; x < desc.Width; x++) {
            uint32_t v;
            // Pitch is in bytes and may be larger than Width * 4, so a row starts at y * Pitch.
            // The 4 bytes per pixel hold because main asks for a 32-bit format.
            memcpy(&v, (const BYTE*)locked.pBits + (size_t)y * locked.Pitch + x * 4, 4);
            // The top byte of an X8R8G8B8 pixel has no defined value, so it is set to opaque.
            out[(size_t)y * desc.Width + x] = v | 0xFF000000u;
        }
    rt->UnlockRect();
    return out;
}

// The group actions of a model and the frames to show of each.
std::vector<std::pair<std::string, std::vector<int>>> Rows(Y3DModel* model)
{
    std::vector<std::pair<std::string, std::vector<int>>> rows;
    YLinkedList* groups = model->m_pGroupActions;
    for (YLinkedListNode* n = groups ? groups->First() : nullptr; n && n != groups->End();
         n = n->m_pNext) {
        auto* g = (Y3DModelGroupAction*)n->m_pData;
        // An action without elements has no first or last one to index below.
        if (g->Count < 1)
            continue;
        // The span runs from the first element's start to the last one's end. Elements 10-20 and
        // 21-40 give the frames 10, 25 and 40; an action of a single frame shows that frame three
        // times.
        int start = g->Elements[0]->StartFrame, end = g->Elements[g->Count - 1]->EndFrame;
        rows.push_back({g->Name, {start, (start + end) / 2, end}});
    }
    // A model without usable actions still gets one row over its whole length: 30 frames give 0,
    // 15 and 29.
    if (rows.empty())
        rows.push_back({"(no groups)", {0, model->m_nFrameCount / 2, model->m_nFrameCount - 1}});
    return rows;
}

// Points the camera at the box centre from the side given by yaw in radians, looking about 20
// degrees down. Only Center and Extents of the box are read, so the caller must have filled them.
void Place(Y3DCamera& camera, const Y3DAABB& box, float yaw)
{
    // Half the box diagonal, so the distance fits the box from any yaw. The floor of 0.5 keeps the
    // distance and the near plane above zero for a flat or empty box.
    float radius = std::max(0.5f, VecMagnitude(box.Extents));
    Y3DVector3 dir(std::sin(yaw) * std::cos(0.35f), -std::sin(0.35f),
                   std::cos(yaw) * std::cos(0.35f));
    camera.m_vPosition = box.Center - dir * (radius * 2.6f);
    // From 2.6 radii away, the sphere around the box spans 1.6 to 3.6 radii in depth, well between
    // the planes at 0.05 and 10.
    camera.SetFrustumParams(45 * kPi / 180, radius * 0.05f, radius * 10, (float)kCellW / kCellH);
    camera.SetOrientation(dir, Y3DVector3(0, 1, 0));
    // The matrices come last, so that they are built from the position, frustum and orientation
    // just set.
    camera.UpdateViewMatrix();
    camera.UpdateProjectionMatrix();
}

} // namespace

int main(int argc, char** argv)
{
    std::string root = ".", package, out;
    std::vector<std::string> names;
    // Options are read in pairs of flag and value. An unknown flag is skipped with its value, and
    // a last argument without a partner is not read, so a bare --out ends in the usage text.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--root")
            root = argv[i + 1];
        else if (a == "--package")
            package = argv[i + 1];
        else if (a == "--model")
            names.push_back(argv[i + 1]);
        else if (a == "--out")
            out = argv[i + 1];
    }
    if (out.empty()) {
        fprintf(stderr, "usage: modelshot [--root DIR] [--package FILE] [--model NAME]... "
                        "--out FILE.png\n");
        return 2;
    }
    // Relative paths are made absolute before the current directory moves to root. Started in
    // /work with --root data, the default package becomes /work/data/Pellowick_EN_1.pck; a
    // relative --package or --out also counts from /work, not from root.
    char cwd[MAX_PATH];
    GetCurrentDirectory(sizeof cwd, cwd);
    if (package.empty())
        package = root + "/Pellowick_EN_1.pck";
    if (package[0] != '/')
        package = std::string(cwd) + "/" + package;
    if (out[0] != '/')
        out = std::string(cwd) + "/" + out;
    if (!SetCurrentDirectory(root.c_str()) || !InitializeFileModule(false) ||
        !OpenFilePackage(package.c_str())) {
        fprintf(stderr, "modelshot: can not open [%s]\n", package.c_str());
        return 1;
    }
    if (names.empty())
        for (int i = 0; i < g_pFilePackage->m_nCount; i++) {
            std::string key = g_pFilePackage->m_pEntries[i].szName;
            // The prefix has 7 characters and the suffix 4, so more than 11 means that a name
            // stands between them. The prefix is cut off: Models\tank.mod becomes tank.mod, the
            // form that --model takes too.
            if (key.size() > 11 && key.compare(0, 7, "Models\\") == 0 &&
                key.compare(key.size() - 4, 4, ".mod") == 0)
                names.push_back(key.substr(7));
        }

    WNDCLASSEX wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = "modelshot";
    RegisterClassEx(&wc);
    // A popup has no border, so its client area is exactly one cell. It is created without
    // WS_VISIBLE and stays hidden.
    HWND window = CreateWindowEx(0, "modelshot", "modelshot", WS_POPUP, 0, 0, kCellW, kCellH,
                                 nullptr, nullptr, nullptr, nullptr);
    Y3DEngine engine;
    Y3DDeviceFormat format = {true, kCellW, kCellH, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN};
    if (!window || !engine.Init(nullptr, window, &format, D3DDEVTYPE_HAL, false, false)) {
        fprintf(stderr, "modelshot: the engine does not start\n");
        return 1;
    }
    engine.m_bShowBoundingBox = true;
    // The counter would otherwise be drawn into the shots.
    engine.SetShowFPS(false);
    Y3DDevice* device = engine.GetDevice();
    Y3DLight* sun = nullptr;
    engine.GetLightMan()->SetAmbient(0xFF606060);
    engine.GetLightMan()->CreateDirectoinalLight(0, &sun, Y3DVector3(0, 0, 0),
                                                 Y3DVector3(-0.4f, -0.8f, 0.45f),
                                                 Y3DColorValue(1, 0.95f, 0.9f, 1),
                                                 Y3DColorValue(0.3f, 0.3f, 0.3f, 1),
                                                 Y3DColorValue(0.2f, 0.2f, 0.2f, 1));
    if (sun)
        sun->TurnOn();
    Y3DCamera camera;
    // These frustum values are only a start; Place sets its own for each shot.
    camera.Init(device, 45 * kPi / 180, 0.1f, 1000, (float)kCellW / kCellH);
    Y3DViewport viewport;
    D3DVIEWPORT8 vp = {0, 0, kCellW, kCellH, 0, 1};
    viewport.Init(device, &vp, true, true, 0xFF3A4250);
    viewport.SetCamera(&camera);

    // The cells hold the frames of the first yaw, then those of the second. A model that does not
    // load has a title and no cells, so the failure shows on the sheet as well.
    struct Row {
        std::string title;
        std::vector<std::vector<uint32_t>> cells;
    };
    std::vector<Row> rows;
    for (const std::string& name : names) {
        Y3DModel* model = nullptr;
        if (!engine.GetModelMan()->LoadModelFile(name.c_str(), &model, false) || !model) {
            fprintf(stderr, "modelshot: [%s] does not load\n", name.c_str());
            rows.push_back({name + ": does not load", {}});
            continue;
        }
        // Framed to hold every frame: a model may start small (a packed parachute).
        Y3DVector3 mins, maxs;
        // The pose must be set before its box is measured. The first frame sets the bounds and
        // later ones widen them: x from -1 to 1, then from -2 to 0.5, gives -2 to 1. The max runs
        // one pass even for a frame count of 0, so the bounds are always set.
        for (int f = 0; f < std::max(1, model->m_nFrameCount); f++) {
            model->UpdateFrameTMs(f);
            model->UpdateModelAABB();
            const Y3DAABB& b = model->m_ModelAABB;
            mins = f == 0 ? b.Mins : Y3DVector3(std::min(mins.x, b.Mins.x),
                                                std::min(mins.y, b.Mins.y),
                                                std::min(mins.z, b.Mins.z));
            maxs = f == 0 ? b.Maxs : Y3DVector3(std::max(maxs.x, b.Maxs.x),
                                                std::max(maxs.y, b.Maxs.y),
                                                std::max(maxs.z, b.Maxs.z));
        }
        Y3DAABB box;
        box.Mins = mins;
        box.Maxs = maxs;
        box.Center = (mins + maxs) * 0.5f;
        box.Extents = (maxs - mins) * 0.5f;
        for (const auto& [group, frames] : Rows(model)) {
            Row row{name + " " + group, {}};
            for (float yaw : {0.6f, 2.6f})
                for (int f : frames) {
                    // Measuring left the model in its last frame, so the frame number and the
                    // matrices are both set again for each shot.
                    model->m_nCurrentFrame = f;
                    model->UpdateFrameTMs(f);
                    Place(camera, box, yaw);
                    engine.BeginRender();
                    viewport.Active();
                    viewport.Clear();
                    model->Render(&viewport, false);
                    engine.EndRender();
                    // Read after EndRender, when the drawing is finished, and before Present,
                    // after which the back buffer may no longer hold the picture.
                    row.cells.push_back(ReadTarget(device));
                    engine.Present();
                }
            rows.push_back(row);
        }
        engine.GetModelMan()->ReleaseModel(&model);
    }

    // Two yaws by three frames. Adding a yaw here or a frame in Rows needs a wider sheet.
    int columns = 6;
    // At least one row of height, so that the sheet is not empty when there is nothing to draw.
    Image sheet(columns * kCellW, std::max(1, (int)rows.size()) * (kCellH + kLabelH),
                Rgba{0.1f, 0.1f, 0.12f, 1});
    for (size_t r = 0; r < rows.size(); r++) {
        int top = (int)r * (kCellH + kLabelH);
        sheet.Text(rows[r].title, "\xCB\xCE\xCC\xE5", 13, false, 4, top + 1,  // 宋体
                   Rgba{1, 1, 1, 1});
        for (size_t c = 0; c < rows[r].cells.size(); c++) {
            const std::vector<uint32_t>& px = rows[r].cells[c];
            // The loops below index a full cell, so a cell whose read back failed is left as
            // background.
            if (px.size() < (size_t)kCellW * kCellH)
                continue;
            for (int y = 0; y < kCellH; y++)
                for (int x = 0; x < kCellW; x++) {
                    uint32_t p = px[(size_t)y * kCellW + x];
                    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The clear
                    // colour 0xFF3A4250 has red 0x3A = 58, which becomes 58 / 255 = 0.227.
                    sheet.At((int)c * kCellW + x, top + kLabelH + y) =
                        Rgba{(float)((p >> 16) & 255) / 255, (float)((p >> 8) & 255) / 255,
                             (float)(p & 255) / 255, 1};
                }
        }
    }
    std::vector<uint8_t> png = sheet.Png();
    std::ofstream(out, std::ios::binary).write((const char*)png.data(), (long)png.size());
    // Taken down in the reverse order of the start: the light before its engine, the engine before
    // the package and the file module.
    if (sun)
        engine.GetLightMan()->ReleaseLight(&sun);
    engine.Release();
    CloseFilePackage();
    FinalizeFileModule();
    printf("modelshot: %zu models, %zu rows into %s\n", names.size(), rows.size(), out.c_str());
    return 0;
}
