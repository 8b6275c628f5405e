/*
 * Drives the window toolkit: it feeds queued input into the window tree, times tooltips, measures
 * and creates text, and builds windows from INI descriptions. ProcessMessages drains the queue
 * into the capture window or the root and then lets UpdateTooltip count one more step of rest. The
 * Create_ methods share the Read helpers, and windows and buttons also share CreateWithImage,
 * which settles who owns the image. Init has to run first, since it supplies the engine, the input
 * and the font ids that the rest depends on.
 */
#include "ui/YWndManager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/Crt.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DFontMan.h"
#include "render/Y3DString.h"
#include "render/Y3DStringSet.h"
#include "ui/YButton.h"
#include "ui/YEdit.h"
#include "ui/YInput.h"
#include "ui/YWnd.h"

YWnd* g_pYWndLastHover = nullptr;
YWnd* g_pYWndTooltipShown = nullptr;

namespace {

// The INI reader of one description, released and deleted when it goes out of scope.
class IniReader {
public:
    // The allocation may yield null; Open then returns false, so get() may only be used after Open
    // has succeeded.
    explicit IniReader(const char* name) : m_pFile(new (std::nothrow) FIniFile(name)) {}
    ~IniReader()
    {
        if (m_pFile) {
            m_pFile->Release();
            delete m_pFile;
        }
    }
    bool Open(const char* packagePath, const char* file)
    {
        return m_pFile && m_pFile->Init(packagePath ? packagePath : "", file ? file : "");
    }
    FIniFile* get() const { return m_pFile; }

private:
    FIniFile* m_pFile;
};

int Clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Calls f(start, length) for each line of the text; a final line feed yields an empty line.
template <typename F>
void ForEachLine(const char* text, F f)
{
    // "a\nbc" gives ("a...", 1) and ("bc", 2), and an empty text gives one empty line. The pieces
    // are not NUL-terminated, so f must respect the length.
    const char* p = text;
    for (;;) {
        const char* end = strchr(p, '\n');
        if (!end) {
            f(p, (int)strlen(p));
            return;
        }
        f(p, (int)(end - p));
        p = end + 1;
    }
}

// The index is the YWndState the rectangle is drawn for, so the order must match that enum. The
// descriptions have to use the keys exactly as spelled here.
const char* const kItemKeys[5] = {"normal", "disibled", "pushed", "hover", "focused"};

} // namespace

YWndManager::YWndManager(const char* name)
    : YData(name), m_pActiveWnd(nullptr), m_bTooltipAfterRender(false), m_nFontIds{},
      m_pFonts{}, m_pInput(nullptr), m_pEngine(nullptr), m_pFocusWnd(nullptr),
      m_pCaptureWnd(nullptr), m_TextColor(0xFFFF9D0A), m_PanelColor(0xFF320A00),
      m_nHoverCount(0), m_nTooltipDelay(16)
{
    SetClassName("YWndManager");
}

YWndManager::~YWndManager() = default;

bool YWndManager::Init(YInput* input, Y3DEngineBase* engine, const char* fontFace)
{
    if (!input || !engine || !fontFace) {
        LogMessage(this, "YWnd::Manager -> FAILED");
        return false;
    }
    m_pInput = input;
    m_pEngine = engine;
    Y3DFontMan* fonts = engine->m_pY3DFontMan;
    for (int i = 0; i < YWND_FONT_SIZES; i++) {
        // At a scale of 1 the sizes are 7, 14, 21 and so on, in steps of 7. Without a font manager
        // the ids are 0.
        int height = (int)(GetScaleY() * (float)(7 * (i + 1)));
        m_nFontIds[i] = fonts ? fonts->RegisterFont(fontFace, height, 0) : 0;
    }
    return true;
}

void YWndManager::ProcessMessages(YWnd* root)
{
    if (!root || !m_pInput)
        return;
    // While the active window declines input, the queue is left unread and the tooltip count
    // stands still.
    if (m_pActiveWnd && !m_pActiveWnd->CanProcessInput())
        return;
    MSG message;
    while (m_pInput->Get(&message, true)) {
        // This range also takes in the right button, so any of these mouse messages starts the
        // tooltip delay anew.
        if (message.message == WM_CONTEXTMENU ||
            (message.message >= WM_MOUSEMOVE && message.message <= WM_RBUTTONDBLCLK))
            HideTooltip();
        // Looked up again for each message, because the handler of the previous one may have taken
        // or released the capture.
        if (m_pCaptureWnd)
            m_pCaptureWnd->OnMessage(&message);
        else
            root->OnMessage(&message);
    }
    UpdateTooltip(root);
}

// Called once per step, it counts how long the cursor rests on one window. A point outside the
// tree counts as the root, and moving to another window restarts the count.
void YWndManager::UpdateTooltip(YWnd* root)
{
    if (!root)
        return;
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    YWnd* window = root->WindowFromPoint(&cursor);
    if (!window)
        window = root;
    // Once a window has had its tooltip and a mouse message has reset the count, it does not begin
    // again until the cursor has been over another window, unless it asks for that with
    // GetKeepHover.
    if (window == g_pYWndTooltipShown && m_nHoverCount == 0 && !window->GetKeepHover())
        return;
    if (m_pCaptureWnd && m_pCaptureWnd != window)
        return;
    if (window != g_pYWndLastHover) {
        HideTooltip();
        g_pYWndTooltipShown = nullptr;
        g_pYWndLastHover = window;
    }
    window->OnHover(m_nHoverCount);
    m_nHoverCount++;
    // With the delay of 16, the first call passes 0 to OnHover and the 16th passes 15 and brings
    // the count to 16. The test is for equality, so the tooltip is requested once although the
    // count runs on.
    if (m_nHoverCount == m_nTooltipDelay) {
        if (Y3DStringSet* tooltip = window->GetTooltip(&cursor))
            ShowTooltip(cursor.x, cursor.y, tooltip);
        g_pYWndTooltipShown = window;
    }
}

// The caller owns the result. Null means an empty text, no engine or a failed step, so it is not
// by itself an error.
Y3DStringSet* YWndManager::CreateStringSet(const YString& text, int size)
{
    if (text.IsEmpty() || !m_pEngine)
        return nullptr;
    Y3DStringSet* set = new (std::nothrow) Y3DStringSet;
    if (!set)
        return nullptr;
    bool ok = set->Init(m_pEngine->m_pY3DDevice, GetFont(size), true, true);
    if (ok) {
        ForEachLine(text.GetText(), [&](const char* line, int length) {
            YString piece;
            // AddString gets no length, so each line is cut out as a string of its own. In
            // "ab\ncd" the second line starts at 3 with length 2, and Mid(3, 5) gives "cd". After
            // the first failure the remaining lines are no longer added.
            text.Mid(&piece, (int)(line - text.GetText()), (int)(line - text.GetText()) + length);
            ok = ok && set->AddString(piece.GetText(), m_TextColor, 0);
        });
    }
    set->m_nLineSpacing = 3;
    if (!ok || !set->Build()) {
        set->Release();
        delete set;
        return nullptr;
    }
    return set;
}

int YWndManager::GetFont(int size)
{
    // An unknown size falls back to the normal font instead of reading past the table.
    if (size < 0 || size >= YWND_FONT_SIZES)
        size = YFONT_NORMAL;
    return m_nFontIds[size];
}

// A missing key or an unknown word still succeeds with the normal size; only null arguments give
// false. Case does not matter, but the whole word must match.
bool YWndManager::ReadFontSize(FIniFile* file, const char* section, const char* key, int* out)
{
    if (!file || !section || !key)
        return false;
    char value[256];
    int size = YFONT_NORMAL;
    if (file->GetString(section, key, value)) {
        _strupr(value);
        static const char* const names[YWND_FONT_SIZES] = {"SMALL", "NORMAL", "BIG", "LARGE",
                                                           "LARGELARGE"};
        for (int i = 0; i < YWND_FONT_SIZES; i++) {
            if (strcmp(value, names[i]) == 0)
                size = i;
        }
    }
    if (out)
        *out = size;
    return true;
}

// Reads the table of font objects, which is separate from the ids that GetFont returns. An entry
// may be null, so callers check the result.
Y3DFont* YWndManager::FontOfSize(int size) const
{
    if (size < 0 || size >= YWND_FONT_SIZES)
        size = YFONT_NORMAL;
    return m_pFonts[size];
}

// The width is that of the widest line and the height is the sum of all lines: 30 by 14 above 50
// by 14 gives right 50 and bottom 28. Without a font the rectangle stays zero.
void YWndManager::GetTextExtent(const YString& text, RECT* out, int size)
{
    if (!out)
        return;
    *out = RECT{0, 0, 0, 0};
    Y3DFont* font = FontOfSize(size);
    Y3DFontMan* fonts = m_pEngine ? m_pEngine->m_pY3DFontMan : nullptr;
    if (!font || !fonts)
        return;
    int width = 0, height = 0;
    ForEachLine(text.GetText(), [&](const char* line, int length) {
        int w = 0, h = 0;
        fonts->GetTextExtent(font->m_nFontIndex, line, length, &w, &h);
        if (w > width)
            width = w;
        height += h;
    });
    out->right = width;
    out->bottom = height;
}

// Measures the text as one run without splitting at line feeds; FitText depends on it for single
// lines.
int YWndManager::GetTextWidth(const YString& text, int size)
{
    Y3DFontMan* fonts = m_pEngine ? m_pEngine->m_pY3DFontMan : nullptr;
    int width = 0;
    if (fonts)
        fonts->GetTextExtent(GetFont(size), text.GetText(), text.GetLength(), &width, nullptr);
    return width;
}

int YWndManager::GetFontHeight(int size)
{
    Y3DFontMan* fonts = m_pEngine ? m_pEngine->m_pY3DFontMan : nullptr;
    return fonts ? fonts->GetPixelHeight(GetFont(size)) : 0;
}

Y3DString* YWndManager::CreateString(const YString& text, int size)
{
    if (!m_pEngine)
        return nullptr;
    Y3DString* string = new (std::nothrow) Y3DString;
    if (!string)
        return nullptr;
    if (!string->Init(m_pEngine->m_pY3DDevice, text.GetText(), GetFont(size), true, true)) {
        string->Release();
        delete string;
        return nullptr;
    }
    return string;
}

// Drops characters from the end until the rest and the dots fit. With 10 pixels for each character
// and a maxWidth of 50, "abcdef" is too wide at 60, "abc" with dots needs 60 as well, and "ab..."
// fits at 50. If nothing fits, the result is the dots alone, even when they are wider than
// maxWidth.
void YWndManager::FitText(const YString& in, YString* out, int maxWidth)
{
    if (!out)
        return;
    out->Assign(in);
    if (GetTextWidth(in, YFONT_NORMAL) <= maxWidth)
        return;
    const YString dots("...");
    int dotsWidth = GetTextWidth(dots, YFONT_NORMAL);
    // The start of every character, so that whole double-byte characters are removed.
    const char* text = in.GetText();
    int length = in.GetLength();
    int* starts = new int[(size_t)length + 1];
    int count = 0;
    for (int i = 0; i < length;) {
        starts[count++] = i;
        // A lead byte at the very end counts as a single character, so the scan does not step past
        // the text.
        i += IsGbkLeadByte((unsigned char)text[i]) && i + 1 < length ? 2 : 1;
    }
    YString shortened;
    while (count > 0) {
        // Each start is also the length of everything before that character, so taking the last
        // start removes exactly the last character.
        in.Mid(&shortened, 0, starts[--count]);
        if (GetTextWidth(shortened, YFONT_NORMAL) + dotsWidth <= maxWidth)
            break;
    }
    delete[] starts;
    out->Assign(shortened.Concat(dots));
}

// Covers the rectangle line by line: 0 runs from right to left, 1 from bottom to top, 2 from left
// to right and 3 from top to bottom. The right and bottom edges are left out as positions, so left
// 0 and right 4 give x = 3, 2, 1, 0 for direction 0.
void YWndManager::DrawWipe(const RECT* rect, int direction)
{
    if (!rect)
        return;
    switch (direction) {
    case 0:
        for (int x = rect->right - 1; x >= rect->left; x--)
            DrawLine(x, rect->top, x, rect->bottom);
        break;
    case 1:
        for (int y = rect->bottom - 1; y >= rect->top; y--)
            DrawLine(rect->left, y, rect->right, y);
        break;
    case 2:
        for (int x = rect->left; x < rect->right; x++)
            DrawLine(x, rect->top, x, rect->bottom);
        break;
    case 3:
        for (int y = rect->top; y < rect->bottom; y++)
            DrawLine(rect->left, y, rect->right, y);
        break;
    default:
        break;
    }
}

float YWndManager::GetScaleY()
{
    return 1.0f;
}

float YWndManager::GetScaleX()
{
    return 1.0f;
}

FFileMan* YWndManager::CreateFileMan(const char* name)
{
    FFileMan* list = new (std::nothrow) FFileMan;
    if (!list)
        return nullptr;
    if (!list->Init(name)) {
        list->Release();
        delete list;
        return nullptr;
    }
    return list;
}

// Only restarts the count, so the full delay has to pass again before the next tooltip.
void YWndManager::HideTooltip()
{
    m_nHoverCount = 0;
}

bool YWndManager::PlaySound(const char*, const char*)
{
    return true;
}

void YWndManager::ShowTooltip(int, int, Y3DStringSet*) {}

// Flag 2 centres and 4 aligns right; 0x10 centres vertically and 0x20 aligns to the bottom.
// Centring wins when both are set, and no flag means left and top. In a rectangle 100 wide, text
// of 40 starts at 30 when centred and at 60 when right-aligned. Text larger than the rectangle
// gives a negative offset and sticks out before its left or top edge.
void YWndManager::DrawTextAligned(const RECT* rect, Y3DString* text, int flags,
                                  Y3DPackedColor color)
{
    if (!rect || !text)
        return;
    int freeWidth = rect->right - rect->left - text->m_nTextWidth;
    int freeHeight = rect->bottom - rect->top - text->m_nTextHeight;
    int x = 0, y = 0;
    if (flags & 2)
        x = freeWidth / 2;
    else if (flags & 4)
        x = freeWidth;
    if (flags & 0x10)
        y = freeHeight / 2;
    else if (flags & 0x20)
        y = freeHeight;
    text->DrawToBack((float)(rect->left + x), (float)(rect->top + y), color, 0.0f);
}

void YWndManager::DrawPanel(const RECT* rect)
{
    DrawRect(rect, m_PanelColor);
    DrawFrame(rect);
}

void YWndManager::DrawRect(const RECT*, Y3DPackedColor) {}

void YWndManager::DrawFrame(const RECT* rect)
{
    if (!rect)
        return;
    // The lines run on the right and bottom coordinates themselves, unlike DrawWipe, which stops
    // one short of them.
    DrawLine(rect->left, rect->top, rect->right, rect->top);
    DrawLine(rect->right, rect->top, rect->right, rect->bottom);
    DrawLine(rect->left, rect->bottom, rect->right, rect->bottom);
    DrawLine(rect->left, rect->top, rect->left, rect->bottom);
}

void YWndManager::DrawLine(int, int, int, int) {}

void YWndManager::DrawText(int x, int y, const char* text, Y3DPackedColor color, int size)
{
    if (Y3DFont* font = FontOfSize(size))
        font->RenderText((float)x, (float)y, text ? text : "", color, 0.0f);
}

bool YWndManager::OnBeforeRender(YWnd*)
{
    return true;
}

bool YWndManager::OnAfterRender(YWnd* root)
{
    if (m_bTooltipAfterRender)
        UpdateTooltip(root);
    return true;
}

// For keys a description must have: a missing one is logged with op, the name of the calling
// method. The file is used unchecked, so it has to be open already.
bool YWndManager::ReadValue(FIniFile* file, const char* section, const char* key, char* out,
                            size_t outSize, const char* op)
{
    if (file->GetString(section, key, out, outSize))
        return true;
    LogMessage(this, "%s, key \"%s\" of section [%s] missing in [%s]", op, key, section,
               file->m_szName);
    return false;
}

namespace {

// Window coordinates are 16-bit on the display; a description's rect stays within that.
constexpr int kMaxWindowCoord = 32767;

LONG ScaledCoord(LONG v, float scale)
{
    // Adding 0.499 before the cut rounds positive values to the nearest whole number, with halves
    // going down: 7 at a scale of 1.5 is 10.5 and becomes 10.
    float f = (float)v * scale + 0.499f;
    // Written as a negated comparison so that a NaN is caught here too. Both limits, 262136 either
    // way, apply before the cast, because converting a float that LONG cannot hold is undefined.
    if (!(f > -(float)(8 * kMaxWindowCoord)))
        return -8 * kMaxWindowCoord;
    if (f > (float)(8 * kMaxWindowCoord))
        return 8 * kMaxWindowCoord;
    return (LONG)f;
}

} // namespace

// Needs all four keys and writes the results only when each has been read and is in range, so a
// failure leaves the caller's rectangles untouched.
bool YWndManager::ReadRect(FIniFile* file, const char* section, RECT* scaled, RECT* raw)
{
    if (!file || !section || !scaled) {
        LogMessage(this, "YWndManager::ReadRect -> FAILED");
        return false;
    }
    static const char* const keys[4] = {"left", "top", "right", "bottom"};
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; i++) {
        if (!file->GetInt(section, keys[i], &values[i])) {
            LogMessage(this, "YWndManager::ReadRect, key \"%s\" of section [%s] missing in [%s]",
                       keys[i], section, file->m_szName);
            LogMessage(this, "YWndManager::ReadRect -> FAILED");
            return false;
        }
        // Beyond what a window can be; sizes and scaled values would overflow.
        if (values[i] < -kMaxWindowCoord || values[i] > kMaxWindowCoord) {
            LogMessage(this,
                       "YWndManager::ReadRect, key \"%s\" of section [%s] out of range in [%s]",
                       keys[i], section, file->m_szName);
            LogMessage(this, "YWndManager::ReadRect -> FAILED");
            return false;
        }
    }
    RECT r = {values[0], values[1], values[2], values[3]};
    // Stored before scaling, so raw keeps the numbers as the description gives them.
    if (raw)
        *raw = r;
    ScaleRect(&r);
    *scaled = r;
    return true;
}

void YWndManager::ScaleRect(RECT* rect)
{
    if (!rect)
        return;
    float sx = GetScaleX(), sy = GetScaleY();
    rect->left = ScaledCoord(rect->left, sx);
    rect->right = ScaledCoord(rect->right, sx);
    rect->top = ScaledCoord(rect->top, sy);
    rect->bottom = ScaledCoord(rect->bottom, sy);
}

// Words other than TRUE and FALSE are read as a number: "2" is true, while "yes" reads as 0 and is
// false. If the key is missing, out is not written.
bool YWndManager::ReadBool(FIniFile* file, const char* section, const char* key, bool* out)
{
    if (!file || !section || !key)
        return false;
    char value[256];
    if (!file->GetString(section, key, value))
        return false;
    _strupr(value);
    bool result;
    if (strcmp(value, "TRUE") == 0)
        result = true;
    else if (strcmp(value, "FALSE") == 0)
        result = false;
    else
        result = atoi(value) != 0;
    if (out)
        *out = result;
    return true;
}

// "255,0,255" becomes 0xFFFF00FF. Each part is clamped to 0..255 so that it cannot spill into its
// neighbour: 300 counts as 255. A missing or incomplete value leaves 0, which CreateWithImage uses
// as it stands.
bool YWndManager::ReadColorKey(FIniFile* file, const char* section, Y3DPackedColor* out)
{
    *out = 0;
    char value[256];
    if (!file->GetString(section, "colorkey", value))
        return false;
    int r = 0, g = 0, b = 0;
    if (sscanf(value, "%d,%d,%d", &r, &g, &b) != 3)
        return false;
    *out = 0xFF000000u + ((Y3DPackedColor)Clamp255(r) << 16) + ((Y3DPackedColor)Clamp255(g) << 8) +
           (Y3DPackedColor)Clamp255(b);
    return true;
}

// These keys are optional, and an absent one keeps what the window already has. Visibility is
// applied before the tooltip because SetTooltip builds its string set only for a visible window.
bool YWndManager::ReadCommonKeys(FIniFile* file, const char* section, YWnd* window)
{
    if (!file || !section || !window)
        return false;
    bool flag = false;
    if (ReadBool(file, section, "enabled", &flag))
        window->m_bEnabled = flag;
    if (ReadBool(file, section, "visibled", &flag))
        window->Show(flag);
    char tooltip[256];
    if (file->GetString(section, "tooltip", tooltip))
        window->SetTooltip(YString(tooltip));
    return true;
}

// The window takes over the image in Create. If the image cannot be made, the window is created
// without one and that is no failure. No parent is given, so linking the window into a tree is
// left to the caller.
bool YWndManager::CreateWithImage(FIniFile* file, const char* section, YWnd* window,
                                  const RECT& scaled, const RECT& raw, const char* imageFile,
                                  const RECT& area, int itemCount, const RECT* items)
{
    Y3DPackedColor colorKey;
    ReadColorKey(file, section, &colorKey);
    YWndImage* image = new (std::nothrow) YWndImage;
    if (image && !image->Create(m_pEngine->m_pY3DDevice, YString(imageFile), &area, colorKey,
                                itemCount, items)) {
        delete image;
        image = nullptr;
    }
    if (!window->Create(this, nullptr, &scaled, image)) {
        // Create may fail before or after the window has taken the image. Detaching it in the
        // second case leaves a single owner for the delete that follows, otherwise the window's
        // destructor would delete it again.
        if (window->m_pImage == image)
            window->m_pImage = nullptr;
        delete image;
        return false;
    }
    window->m_RawRect = raw;
    ReadCommonKeys(file, section, window);
    return true;
}

bool YWndManager::Create_Window(const char* packagePath, const char* file, const char* section,
                                YWnd* window)
{
    static const char* const op = "YWndManager::Create_Window";
    IniReader ini(nullptr);
    char rectSection[256], imageFile[256];
    RECT scaled, raw;
    // The "rect" key holds the name of another section, and that section holds the four numbers.
    // The chain stops at its first failure, so no later step sees a name or rectangle that was not
    // read.
    bool ok = ini.Open(packagePath, file) && m_pInput && m_pEngine && section && window &&
              ReadValue(ini.get(), section, "rect", rectSection, op) &&
              ReadRect(ini.get(), rectSection, &scaled, &raw) &&
              ReadValue(ini.get(), section, "image", imageFile, op);
    if (ok) {
        // The image part is the window's size moved to the origin: a window of 100, 50, 300, 200
        // uses 0, 0, 200, 150. The same rectangle serves as the single item.
        RECT area = {0, 0, scaled.right - scaled.left, scaled.bottom - scaled.top};
        ok = CreateWithImage(ini.get(), section, window, scaled, raw, imageFile, area, 1, &area);
    }
    if (!ok)
        LogMessage(this, "YWndManager::Create_Window -> FAILED");
    return ok;
}

bool YWndManager::Create_Button(const char* packagePath, const char* file, const char* section,
                                YButton* button)
{
    static const char* const op = "YWndManager::Create_Button";
    IniReader ini(nullptr);
    char imageFile[256], name[256];
    RECT scaled, raw, area, items[5];
    // Both "rect" and "imagerect" name sections. The name buffer can be reused because ReadRect
    // consumes each name before the next is read.
    bool ok = ini.Open(packagePath, file) && m_pInput && m_pEngine && section && button &&
              ReadValue(ini.get(), section, "image", imageFile, op) &&
              ReadValue(ini.get(), section, "rect", name, op) &&
              ReadRect(ini.get(), name, &scaled, &raw) &&
              ReadValue(ini.get(), section, "imagerect", name, op) &&
              ReadRect(ini.get(), name, &area, nullptr);
    // All five state rectangles are required; the first one missing ends the loop and fails the
    // button.
    for (int i = 0; ok && i < 5; i++)
        ok = ReadValue(ini.get(), section, kItemKeys[i], name, op) &&
             ReadRect(ini.get(), name, &items[i], nullptr);
    if (ok)
        ok = CreateWithImage(ini.get(), section, button, scaled, raw, imageFile, area, 5, items);
    char style[256];
    // The style is optional, and an unknown word leaves the button's present style. It is applied
    // after the button has been created.
    if (ok && ini.get()->GetString(section, "style", style)) {
        _strupr(style);
        if (strcmp(style, "PUSH") == 0)
            button->m_Style = YBUTTON_PUSH;
        else if (strcmp(style, "CHECK") == 0)
            button->m_Style = YBUTTON_CHECK;
        else if (strcmp(style, "RADIO") == 0)
            button->m_Style = YBUTTON_RADIO;
    }
    if (!ok)
        LogMessage(this, "YWndManager::Create_Button -> FAILED");
    return ok;
}

bool YWndManager::Create_Edit(const char* packagePath, const char* file, const char* section,
                              YEdit* edit)
{
    static const char* const op = "YWndManager::Create_Edit";
    IniReader ini("iniFile");
    char rectSection[256], text[256], mask[256], format[256];
    RECT scaled, raw;
    int maxChars = 0;
    // Unlike windows and buttons, an edit box does not require the input object here.
    if (!ini.Open(packagePath, file) || !m_pEngine || !section || !edit ||
        !ReadValue(ini.get(), section, "rect", rectSection, op) ||
        !ReadRect(ini.get(), rectSection, &scaled, &raw) ||
        !ReadValue(ini.get(), section, "text", text, op))
        return false;
    if (!ini.get()->GetInt(section, "maxchars", &maxChars)) {
        LogMessage(this, "%s, key \"maxchars\" of section [%s] missing in [%s]", op, section,
                   ini.get()->m_szName);
        return false;
    }
    if (!ReadValue(ini.get(), section, "maskchar", mask, op))
        return false;
    int digits = 0;
    // Only the first five letters are compared, in any case, so "digits" selects digit mode too.
    // Without the key the mode stays 0.
    if (ini.get()->GetString(section, "format", format) && _strnicmp(format, "DIGIT", 5) == 0)
        digits = 1;
    // The "maskchar" key must be present but may be empty, which gives a blank; of a longer value
    // only the first byte counts.
    char maskChar = mask[0] ? mask[0] : ' ';
    if (!edit->Create(this, nullptr, &scaled, digits, maxChars, maskChar))
        return false;
    edit->m_RawRect = raw;
    ReadCommonKeys(ini.get(), section, edit);
    // The text is set last, when Create has already received the character limit and the digit
    // mode.
    edit->SetText(YString(text));
    return true;
}

// The old window is asked with the new one as argument, and its refusal leaves the focus where it
// is. Null is accepted as the new window and clears the focus once the old one agrees.
void YWndManager::SetFocusWindow(YWnd* window)
{
    if (window == m_pFocusWnd)
        return;
    if (m_pFocusWnd && !m_pFocusWnd->OnKillFocus(window))
        return;
    m_pFocusWnd = window;
}

// The index is a YWndNotify code: 1 to 4 share one sound, while 5 and codes outside the table,
// such as 6 for a repeat, give null.
const char* YWndManager::GetSoundName(int event) const
{
    static const char* const sounds[6] = {nullptr,       "buttons.wav", "buttons.wav",
                                          "buttons.wav", "buttons.wav", nullptr};
    return event >= 0 && event < 6 ? sounds[event] : nullptr;
}
