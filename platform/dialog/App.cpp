/*
 * Holds the single application object and the resource table, and starts the program through them.
 * Constructing a CWinApp registers it; AfxWinMain then finds it, makes sure GTK is available and
 * calls InitInstance followed by ExitInstance. The application object must therefore exist before
 * AfxWinMain runs, and the resource table must be set before dialogs or icons are looked up. Icons
 * are drawn from text rows on first use and kept until the program ends.
 */
#include <cstring>
#include <map>

#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/core/NoDisplay.h"
#include "platform/core/Paths.h"
#include "platform/dialog/DialogImpl.h"

namespace {

CWinApp* g_app = nullptr;
// Only the pointer is kept, so the table must stay alive for as long as lookups are made.
const AfxResourceTable* g_resources = nullptr;
bool g_threeDimensionalLook = false;

const AfxIconResource* FindIcon(UINT id)
{
    if (!g_resources)
        return nullptr;
    for (int i = 0; i < g_resources->iconCount; i++)
        if (g_resources->icons[i] && g_resources->icons[i]->id == id)
            return g_resources->icons[i];
    return nullptr;
}

// The icon's pixels from its rows; a character missing from the palette is transparent.
GdkPixbuf* MakeIconPixbuf(const AfxIconResource* r)
{
    if (r->width <= 0 || r->height <= 0 || r->width > 256 || r->height > 256 || !r->rows)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, r->width, r->height);
    if (!pixbuf)
        return nullptr;
    // A row may be longer than width * 4 bytes, so rows are addressed by the stride.
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < r->height; y++) {
        const char* row = r->rows[y] ? r->rows[y] : "";
        size_t len = strlen(row);
        for (int x = 0; x < r->width; x++) {
            DWORD argb = 0;
            // A row that is too short, or null, is continued with spaces, which the palette may
            // give a colour of their own.
            char key = (size_t)x < len ? row[x] : ' ';
            // The search does not stop at a match, so the last of several entries with the same
            // key wins.
            for (int p = 0; p < r->paletteCount; p++)
                if (r->palette[p].key == key)
                    argb = r->palette[p].argb;
            guchar* px = pixels + y * stride + x * 4;
            // The pixbuf wants red, green, blue, alpha: 0xFF336699 is stored as 33 66 99 FF.
            px[0] = (guchar)(argb >> 16);
            px[1] = (guchar)(argb >> 8);
            px[2] = (guchar)argb;
            px[3] = (guchar)(argb >> 24);
        }
    }
    return pixbuf;
}

// Icon handles are pointers to the values in this map. A std::map does not move its elements when
// others are added, so handles already given out stay valid.
struct IconCache {
    std::map<UINT, AfxIcon> icons;
    ~IconCache()
    {
        for (auto& i : icons)
            if (i.second.pixbuf)
                g_object_unref(i.second.pixbuf);
    }
};

IconCache& Icons()
{
    static IconCache cache;
    return cache;
}

// The program's file name without its folder and extension.
void ModuleBaseName(char* out, size_t size)
{
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileName(nullptr, path, sizeof(path));
    // Terminates the path even when it fills the whole buffer.
    path[n < sizeof(path) ? n : sizeof(path) - 1] = 0;
    const char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    lstrcpyn(out, name, (int)size);
    char* dot = strrchr(out, '.');
    // A dot in first place is part of the name and stays; "setup.exe" becomes "setup".
    if (dot && dot != out)
        *dot = 0;
}

} // namespace

void AfxSetResourceTable(const AfxResourceTable* table)
{
    g_resources = table;
}

const AfxDialogTemplate* AfxFindDialogTemplate(UINT id)
{
    if (!g_resources)
        return nullptr;
    for (int i = 0; i < g_resources->dialogCount; i++)
        if (g_resources->dialogs[i] && g_resources->dialogs[i]->id == id)
            return g_resources->dialogs[i];
    return nullptr;
}

bool AfxThreeDimensionalLook()
{
    return g_threeDimensionalLook;
}

CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(m_szAppName), m_pMainWnd(nullptr)
{
    m_szAppName[0] = 0;
    if (appName)
        SafeStrCopy(m_szAppName, appName);
    else
        ModuleBaseName(m_szAppName, sizeof(m_szAppName));
    if (g_app)
        OutputDebugString("CWinApp::CWinApp(), a second application object");
    // The newest object takes over, even when another was registered.
    g_app = this;
}

CWinApp::~CWinApp()
{
    // An object that has been replaced must not clear its successor's registration.
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    // A cached icon is returned without consulting the resource table, so it stays the same after
    // the table is changed.
    auto& icons = Icons().icons;
    auto found = icons.find(id);
    if (found != icons.end())
        return reinterpret_cast<HICON>(&found->second);
    const AfxIconResource* r = FindIcon(id);
    GdkPixbuf* pixbuf = r ? MakeIconPixbuf(r) : nullptr;
    if (!pixbuf)
        return nullptr;
    // The entry is made only once the pixels exist, so a failed load leaves nothing behind and is
    // tried again next time. The cache then owns the pixbuf.
    AfxIcon& icon = icons[id];
    icon.pixbuf = pixbuf;
    icon.width = r->width;
    icon.height = r->height;
    return reinterpret_cast<HICON>(&icon);
}

BOOL CWinApp::Enable3dControls()
{
    g_threeDimensionalLook = true;
    return TRUE;
}

BOOL CWinApp::OnCmdMsg(UINT)
{
    return FALSE;
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp()
{
    return g_app;
}

LPCTSTR AfxGetAppName()
{
    static char name[MAX_PATH];
    if (g_app)
        return g_app->m_pszAppName;
    // The fallback name is worked out once and kept in a static buffer, so the returned pointer
    // stays valid.
    if (!name[0])
        ModuleBaseName(name, sizeof(name));
    return name;
}

int AfxWinMain(int, char*[])
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        OutputDebugString("AfxWinMain(), no application object");
        return 1;
    }
    // Without a display neither InitInstance nor ExitInstance is called.
    if (!AfxEnsureGtk()) {
        OutputWarningString(NoDisplayLine(AfxGetAppName(), "GDK_BACKEND").c_str());
        return NO_DISPLAY_EXIT_CODE;
    }
    // Modal dialogs run their own loops; nothing outlives InitInstance.
    app->InitInstance();
    return app->ExitInstance();
}
