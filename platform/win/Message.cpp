/*
 * Feeds a Win32-style message queue from SDL events. Pump, on the video thread, drains SDL in
 * batches, has a Translator turn the events into queue entries and appends them under the queue's
 * lock; posted messages wait in a second list that other threads may fill. PeekMessage pumps
 * first, hands "sent" entries straight to the window procedures, and returns a matching posted
 * message, else matching input, else a pending quit. A terminating signal is noted in lock-free
 * atomics and becomes WM_CLOSE entries at a later pump. Window procedures are called with the lock
 * released, since they may call back into the queue.
 */
#include <signal.h>
#include <time.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/core/Time.h"
#include "platform/win/Input.h"
#include "platform/win/WinInternal.h"

using win::QueueEntry;

namespace {

// The lock guards both lists, the quit state, last and keyDown. lastPump, displayReads and pumping
// are written without it, but only past Pump's video thread check.
struct Queue {
    std::mutex lock;
    std::deque<MSG> posted;
    std::deque<QueueEntry> input;
    bool quit = false;
    int quitCode = 0;
    // The message most recently returned by PeekMessage, removed or not; GetMessageTime and
    // GetMessagePos answer from it.
    MSG last = {};
    bool keyDown[256] = {}; // the keys as the retrieved key messages leave them
    DWORD lastPump = 0;
    unsigned displayReads = 0;
    bool pumping = false;
};

Queue& Q()
{
    // Not freed, so the lock and lists outlive static destruction.
    static Queue* q = new Queue;
    return *q;
}

// A window of -1 selects only messages without a window, and null selects messages of every
// window. The message range includes both ends, and 0 to 0 means no filter.
bool Matches(const MSG& m, HWND hwnd, UINT fmin, UINT fmax)
{
    if (hwnd == (HWND)(intptr_t)-1) {
        if (m.hwnd)
            return false;
    } else if (hwnd && m.hwnd != hwnd) {
        return false;
    }
    if (fmin == 0 && fmax == 0)
        return true;
    return m.message >= fmin && m.message <= fmax;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time, POINT pt)
{
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = time;
    m.pt = pt;
    return m;
}

// The window that keys and text go to: the event's own, else the active one.
HWND KeyTarget(Uint32 windowId)
{
    if (HWND h = win::WindowFromSdlId(windowId))
        return h;
    return win::ActiveWindow();
}

DWORD EventTime(Uint32 timestamp)
{
    // Carries an SDL timestamp over to the GetTickCount clock by its age: an event stamped 1000
    // when SDL reads 1015 gets the current tick count less 15. A stamp slightly ahead of SDL's
    // clock wraps to a huge unsigned age, which counts as 0, as does an age of a minute or more.
    Uint32 age = SDL_GetTicks() - timestamp;
    return GetTickCount() - (age < 60000 ? age : 0);
}

// Turns SDL events into entries of the caller's vector, not of the queue itself, so it runs
// without holding the queue's lock.
class Translator {
public:
    explicit Translator(std::vector<QueueEntry>& out) : m_out(out) {}

    void Event(const SDL_Event& e, const SDL_Event* later, int laterCount)
    {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            Key(e.key);
            break;
        case SDL_TEXTINPUT:
            Text(e.text);
            break;
        case SDL_MOUSEMOTION:
            Mouse(e.motion.windowID, e.motion.x, e.motion.y, WM_MOUSEMOVE, e.motion.timestamp);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            Button(e.button);
            break;
        case SDL_WINDOWEVENT:
            Window(e.window, later, laterCount);
            break;
        case SDL_QUIT:
            // This takes the queue's lock, so Event must be called while the lock is not held.
            PostQuitMessage(0);
            break;
        default:
            break;
        }
    }

private:
    // A sent entry goes to the window procedure from inside PeekMessage; the others wait to be
    // retrieved by the program.
    void Put(const MSG& m, bool sent)
    {
        m_out.push_back(QueueEntry{m, sent});
    }

    void Key(const SDL_KeyboardEvent& k)
    {
        win::KeyInfo info = win::MapKey(k.keysym);
        if (!info.vk)
            return;
        bool down = k.type == SDL_KEYDOWN;
        // Read before SetKeyDown overwrites it, as bit 30 of lParam needs the earlier state. The
        // state is updated even if no window can take the message.
        bool wasDown = win::KeyIsDown(info.vk);
        win::SetKeyDown(info.vk, down);
        HWND target = KeyTarget(k.windowID);
        if (!target)
            return;
        // The message carries the key without its side, while the key state above was set for the
        // left or right key.
        int vk = info.vk;
        if (vk == VK_LSHIFT || vk == VK_RSHIFT)
            vk = VK_SHIFT;
        else if (vk == VK_LCONTROL || vk == VK_RCONTROL)
            vk = VK_CONTROL;
        else if (vk == VK_LMENU || vk == VK_RMENU)
            vk = VK_MENU;
        // Low bits hold a repeat count of 1, bits 16 to 23 the scan code, bit 24 the extended
        // flag, bit 30 "was down" and bit 31 "released". Scan code 0x1E gives 0x001E0001 on a
        // first press and 0xC01E0001 on release.
        DWORD lp = 1u | ((DWORD)(info.scan & 0xFF) << 16) | (info.extended ? 1u << 24 : 0u);
        if (down) {
            if (wasDown || k.repeat)
                lp |= 1u << 30;
        } else {
            lp |= (1u << 30) | (1u << 31);
        }
        Put(MakeMsg(target, down ? WM_KEYDOWN : WM_KEYUP, (WPARAM)vk, (LPARAM)lp,
                    EventTime(k.timestamp), win::TrackedCursor()),
            false);
    }

    void Text(const SDL_TextInputEvent& t)
    {
        HWND target = KeyTarget(t.windowID);
        if (!target)
            return;
        // One WM_CHAR goes out for each GBK byte, so a two-byte character arrives as two messages
        // in byte order, and the program has to join them.
        std::string gbk = win::Utf8ToGbk(t.text);
        DWORD time = EventTime(t.timestamp);
        for (unsigned char c : gbk)
            Put(MakeMsg(target, WM_CHAR, (WPARAM)c, 1, time, win::TrackedCursor()), false);
    }

    void Mouse(Uint32 windowId, int x, int y, UINT message, Uint32 timestamp)
    {
        HWND target = win::WindowFromSdlId(windowId);
        if (!target)
            return;
        // The message's lParam takes the position within the client area, while pt and the tracked
        // cursor take the same point with the client origin added.
        POINT o = win::ClientOrigin(target);
        POINT c = win::PictureFromWindow(target, x, y);
        win::TrackCursor(o.x + c.x, o.y + c.y);
        POINT pt = {o.x + c.x, o.y + c.y};
        LPARAM lp = MAKELPARAM(c.x, c.y);
        WPARAM wp = win::MouseKeyFlags();
        DWORD time = EventTime(timestamp);
        // The cursor query must come directly before its mouse message, with that message in its
        // high word: Append recognises and merges moves by this pairing.
        Put(MakeMsg(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(HTCLIENT, message), time, pt),
            true);
        Put(MakeMsg(target, message, wp, lp, time, pt), false);
    }

    void Button(const SDL_MouseButtonEvent& b)
    {
        bool down = b.type == SDL_MOUSEBUTTONDOWN;
        int vk;
        UINT message;
        switch (b.button) {
        case SDL_BUTTON_LEFT:
            vk = VK_LBUTTON;
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            vk = VK_RBUTTON;
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            vk = VK_MBUTTON;
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case SDL_BUTTON_X1:
            // The two extra buttons change the key state only; no message is made for them.
            win::SetKeyDown(0x05, down);
            return;
        case SDL_BUTTON_X2:
            win::SetKeyDown(0x06, down);
            return;
        default:
            return;
        }
        // Set before Mouse is called, because Mouse reads the button flags for wParam from
        // win::MouseKeyFlags.
        win::SetKeyDown(vk, down);
        Mouse(b.windowID, b.x, b.y, message, b.timestamp);
    }

    // Handles window events only for windows that have a record. Activation changes are given the
    // output vector, so what they add keeps its place among the batch's other entries.
    void Window(const SDL_WindowEvent& w, const SDL_Event* later, int laterCount)
    {
        HWND hwnd = win::WindowFromSdlId(w.windowID);
        win::WindowRecord* rec = win::Record(hwnd);
        if (!rec)
            return;
        switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Without a window manager a minimised window never hears that it is back.
            if (!(SDL_GetWindowFlags(hwnd->sdlWindow) & SDL_WINDOW_MINIMIZED))
                rec->minimized = false;
            win::Activate(hwnd, &m_out);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Another window may already have taken over as the active one; its activation must
            // not be undone.
            if (win::ActiveWindow() != hwnd)
                break;
            // Focus that moves to another of the program's windows keeps the program active.
            for (int i = 0; i < laterCount; i++)
                if (later[i].type == SDL_WINDOWEVENT &&
                    later[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
                    win::WindowFromSdlId(later[i].window.windowID) &&
                    win::WindowFromSdlId(later[i].window.windowID) != hwnd)
                    return;
            // Releases made while another program has the focus may not arrive here, so keys still
            // held would otherwise stay down.
            win::ReleaseAllKeys();
            win::Activate(nullptr, &m_out);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Put(MakeMsg(hwnd, WM_CLOSE, 0, 0, EventTime(w.timestamp), win::TrackedCursor()), true);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            rec->minimized = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            rec->minimized = false;
            break;
        default:
            break;
        }
    }

    std::vector<QueueEntry>& m_out;
};

// A mouse move that follows a mouse move of the same window and buttons replaces it, as the
// Win32 queue keeps one WM_MOUSEMOVE pending.
void Append(Queue& q, const std::vector<QueueEntry>& entries)
{
    for (size_t i = 0; i < entries.size(); i++) {
        const QueueEntry& e = entries[i];
        // Looks for a cursor query and move to fold into the two entries at the queue's end. With
        // query C1 and move M1 queued, incoming C2 and M2 leave C1 and M2: the queued move is
        // overwritten, C2 is dropped and the extra increment skips M2. If C1 was already
        // dispatched, the new pair is normally appended whole.
        if (e.sent && e.msg.message == WM_SETCURSOR && HIWORD(e.msg.lParam) == WM_MOUSEMOVE &&
            i + 1 < entries.size() && q.input.size() >= 2) {
            QueueEntry& prev = q.input.back();
            const QueueEntry& move = entries[i + 1];
            const QueueEntry& prevCursor = q.input[q.input.size() - 2];
            // Equal wParam means that the buttons and modifier flags did not change between the
            // two moves, so no such change is lost by merging.
            if (!prev.sent && prev.msg.message == WM_MOUSEMOVE && prev.msg.hwnd == move.msg.hwnd &&
                prev.msg.wParam == move.msg.wParam && prevCursor.sent &&
                prevCursor.msg.message == WM_SETCURSOR) {
                prev.msg = move.msg;
                i++;
                continue;
            }
        }
        q.input.push_back(e);
    }
}

void NoteCloseHeard();

// Must be called without the queue's lock, since the window procedure may post or peek. An entry
// whose window has gone in the meantime is dropped.
void Dispatch(const QueueEntry& e)
{
    if (!win::Record(e.msg.hwnd))
        return;
    // Noted before the window procedure runs, so that time it spends, for example in a question to
    // the user, counts from the start.
    if (e.signalClose)
        NoteCloseHeard();
    if (e.msg.message == WM_CLOSE)
        win::NoteLostDisplayCloseHeard();
    if (e.msg.message == WM_SETCURSOR) {
        win::BeginSetCursor();
        SendMessage(e.msg.hwnd, e.msg.message, e.msg.wParam, e.msg.lParam);
        win::ApplyCursor();
    } else {
        SendMessage(e.msg.hwnd, e.msg.message, e.msg.wParam, e.msg.lParam);
    }
}

// A terminating signal taken as a close request: recorded by the handler, sent to the windows
// by the next pump. Lock-free atomics, so that the handler may touch them.
std::atomic<int> g_signalsAreClose{0};
// Holds the first signal taken, or 0. It is not reset, so one close request is made for the life
// of the process.
std::atomic<int> g_closeSignal{0};
std::atomic<bool> g_closeSignalSent{false};
std::atomic<long long> g_closeHeardAt{0}; // when a window procedure was handed it, in ms; 0: not
// Set when the signal came before any window was shown, which means the short timer was armed.
std::atomic<bool> g_waitingForShow{false};
std::atomic<bool> g_windowShown{false};
// Once set, signals are no longer taken as a close and no further close entries are made for them.
std::atomic<bool> g_endBySignal{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<long long>::is_always_lock_free);

// More signals within this time of the close's delivery are the same close (a terminal's
// hang-up comes twice, a session's end as terminate and hang-up at once).
constexpr long long kCloseChanceMs = 3000;
// A close request taken while no window was ever shown waits this long for one to be shown.
constexpr unsigned kUnshownSeconds = 2;
// A close request that has not ended the program this long after it was taken ends it.
constexpr unsigned kCloseEndSeconds = 10;

long long MonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long long ms = (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
    // 0 is kept for "not heard yet" in g_closeHeardAt, so a clock reading of 0 becomes 1.
    return ms ? ms : 1;
}

// Each shown window hears the close request once a signal was taken; none shown: it waits.
void SendCloseForSignal(Queue& q)
{
    if (!g_closeSignal.load() || g_closeSignalSent.load() || g_endBySignal.load())
        return;
    std::vector<QueueEntry> out;
    for (HWND h : win::LiveWindows())
        if (win::WindowRecord* rec = win::Record(h); rec && rec->visible)
            out.push_back(QueueEntry{
                MakeMsg(h, WM_CLOSE, 0, 0, GetTickCount(), win::TrackedCursor()), true, true});
    // The sent flag is still false here, so each later pump tries again until some window is
    // visible.
    if (out.empty())
        return;
    g_closeSignalSent = true;
    std::lock_guard<std::mutex> lock(q.lock);
    q.input.insert(q.input.end(), out.begin(), out.end());
}

// The close's time counts from the first window procedure handed it.
void NoteCloseHeard()
{
    long long none = 0;
    // The exchange succeeds only while the stored time is 0, so further windows hearing the same
    // close leave the first time in place.
    g_closeHeardAt.compare_exchange_strong(none, MonotonicMs());
}

// A shown window the display can no longer reach hears one close request, as from its manager.
void SendCloseForWindowsOutOfReach(Queue& q)
{
    std::vector<QueueEntry> out;
    for (HWND h : win::LiveWindows()) {
        win::WindowRecord* rec = win::Record(h);
        if (!rec || !rec->visible || rec->outOfReachCloseSent || !WindowOutOfReach(h))
            continue;
        // Kept in the window's record, so later pumps do not queue the request again.
        rec->outOfReachCloseSent = true;
        out.push_back(
            QueueEntry{MakeMsg(h, WM_CLOSE, 0, 0, GetTickCount(), win::TrackedCursor()), true});
    }
    if (out.empty())
        return;
    std::lock_guard<std::mutex> lock(q.lock);
    q.input.insert(q.input.end(), out.begin(), out.end());
}

} // namespace

namespace win {

// Until this is called, TakeSignalAsClose declines every signal.
void AcceptSignalsAsClose()
{
    g_signalsAreClose = 1;
}

void NoteWindowShown()
{
    g_windowShown = true;
}

// Returns true if the signal was absorbed as a close request, and false if the caller has to deal
// with it. It keeps to atomics and the clock, apart from arming the timer.
bool TakeSignalAsClose(int sig)
{
    if (sig != SIGHUP && sig != SIGINT && sig != SIGTERM)
        return false;
    if (!g_signalsAreClose.load() || g_endBySignal.load())
        return false;
    int none = 0;
    // Only the first signal gets in here and arms the timer: 10 seconds if a window has been
    // shown, otherwise 2.
    if (g_closeSignal.compare_exchange_strong(none, sig)) {
        g_waitingForShow = !g_windowShown.load();
        ArmSignalEnd(g_waitingForShow.load() ? kUnshownSeconds : kCloseEndSeconds);
        return true;
    }
    // Until a window has heard the close, and for a few seconds after, more signals are the
    // same close; an interrupt after an interrupt the window heard, or any signal later, ends
    // the program.
    long long heard = g_closeHeardAt.load();
    if (!heard)
        return true;
    // Suppose an interrupt was taken and heard at 10000 ms. A second interrupt at 10500 ends the
    // program, a hang-up at 10500 is absorbed as the same close, and a hang-up at 13000 ends it,
    // because 3000 is not less than kCloseChanceMs.
    bool repeated = sig == SIGINT && g_closeSignal.load() == SIGINT;
    if (!repeated && MonotonicMs() - heard < kCloseChanceMs)
        return true;
    g_endBySignal = true;
    return false;
}

// Returns the signal the program should now end by, or 0 if there is none or more time was
// granted.
int DueCloseSignal()
{
    int sig = g_closeSignal.load();
    if (!sig || g_endBySignal.load())
        return 0;
    // If a window appeared during the short wait, the timer is armed for the remaining 10 - 2 = 8
    // seconds, so the limit still counts from when the signal was taken. The exchange clears the
    // flag, so this extension is given once.
    if (g_waitingForShow.exchange(false) && g_windowShown.load()) {
        ArmSignalEnd(kCloseEndSeconds - kUnshownSeconds);
        return 0;
    }
    g_endBySignal = true;
    return sig;
}

// readDisplay: take the display's new events into SDL's queue first; without it only what
// SDL holds already (pushed events) is moved.
static void Pump(bool readDisplay)
{
    Queue& q = Q();
    if (!OnVideoThread())
        return;
    EndIfSignalled();
    // Stops a pump from starting inside another one, as could happen if handling an event leads
    // back here. The flag is cleared only at the end, so any new early exit below has to clear it.
    if (q.pumping)
        return;
    q.pumping = true;
    SendCloseForSignal(q);
    SendCloseForWindowsOutOfReach(q);
    if (readDisplay && !DisplayConnectionLost()) {
        // Taken before the read, so that PumpSdlEventsIfStale can tell whether the display was
        // already read in this tick.
        q.lastPump = GetTickCount();
        q.displayReads++;
        ReadDisplay(SDL_PumpEvents);
    }
    SDL_Event events[64];
    for (;;) {
        int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0)
            break;
        std::vector<QueueEntry> out;
        Translator t(out);
        // Each event also gets the rest of its batch: the first of three sees two later ones.
        // Window uses them to tell a focus change between the program's own windows from a real
        // loss.
        for (int i = 0; i < n; i++)
            t.Event(events[i], events + i + 1, n - i - 1);
        // Locked only after translation, because a quit event takes this non-recursive lock
        // itself.
        std::lock_guard<std::mutex> lock(q.lock);
        Append(q, out);
    }
    q.pumping = false;
}

void PumpSdlEvents()
{
    Pump(true);
}

// Reads the display at most once for each GetTickCount value. Within the same tick it only moves
// events that SDL already holds, which keeps frequent calls cheap.
void PumpSdlEventsIfStale()
{
    if (!OnVideoThread())
        return;
    if (GetTickCount() != Q().lastPump)
        Pump(true);
    else if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
        Pump(false);
}

unsigned DisplayReads()
{
    return Q().displayReads;
}

// Drops both posted messages and input, sent entries included, so nothing queued under this handle
// can reach a later window that gets the same one.
void PurgeWindowMessages(HWND hwnd)
{
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end();)
        it = it->hwnd == hwnd ? q.posted.erase(it) : it + 1;
    for (auto it = q.input.begin(); it != q.input.end();)
        it = it->msg.hwnd == hwnd ? q.input.erase(it) : it + 1;
}

} // namespace win

// Dispatches sent entries whatever the filter and even without PM_REMOVE, then scans again from
// the start, since a window procedure may have changed either list. It returns FALSE only when
// nothing matches and no quit applies.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    win::PumpSdlEvents();
    Queue& q = Q();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    for (;;) {
        QueueEntry sent;
        {
            std::lock_guard<std::mutex> lock(q.lock);
            bool found = false;
            // A sent entry at the head of the input goes before posted messages.
            if (!q.input.empty() && q.input.front().sent) {
                sent = q.input.front();
                q.input.pop_front();
                found = true;
            }
            if (!found) {
                for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                    if (Matches(*it, hwnd, filterMin, filterMax)) {
                        *msg = *it;
                        if (remove)
                            q.posted.erase(it);
                        q.last = *msg;
                        return TRUE;
                    }
                }
                // A sent entry further back is reached once the input ahead of it fails the
                // filter. With a key press, a sent WM_CLOSE and a mouse move queued, a mouse-only
                // filter passes over the key, dispatches the close, and returns the move on the
                // next round.
                for (auto it = q.input.begin(); it != q.input.end(); ++it) {
                    if (it->sent) {
                        sent = *it;
                        q.input.erase(it);
                        found = true;
                        break;
                    }
                    if (Matches(it->msg, hwnd, filterMin, filterMax)) {
                        *msg = it->msg;
                        if (remove) {
                            q.input.erase(it);
                            // Follows the messages as the program removes them, not the live
                            // keyboard, so TranslateMessage sees Ctrl as it was at that point in
                            // the input.
                            if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)
                                q.keyDown[msg->wParam & 0xFF] = msg->message == WM_KEYDOWN;
                        }
                        q.last = *msg;
                        return TRUE;
                    }
                }
            }
            if (!found) {
                // The quit comes whatever the message filter, once nothing else matches.
                if (q.quit && (!hwnd || hwnd == (HWND)(intptr_t)-1)) {
                    *msg = MakeMsg(nullptr, WM_QUIT, (WPARAM)q.quitCode, 0, GetTickCount(),
                                   win::TrackedCursor());
                    // A peek without removal leaves the quit pending, so it is reported again.
                    if (remove)
                        q.quit = false;
                    q.last = *msg;
                    return TRUE;
                }
                return FALSE;
            }
        }
        Dispatch(sent);
    }
}

// Returns -1 for a null msg or an unknown window, 0 for WM_QUIT and 1 otherwise, so a loop that
// tests only for non-zero also continues on -1.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg || (hwnd && hwnd != (HWND)(intptr_t)-1 && !win::Record(hwnd)))
        return -1;
    while (!PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE)) {
        // With a null event SDL waits but leaves the event in its queue for the next PeekMessage
        // to pump. The short timeout lets the loop notice messages posted by other threads, which
        // do not wake SDL.
        if (win::OnVideoThread() && !DisplayConnectionLost())
            SDL_WaitEventTimeout(nullptr, 10);
        else
            Sleep(1);
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// A null hwnd is accepted and queues a message without a window, the kind that a filter window of
// -1 selects.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Other threads may post; the window list is the main thread's to read.
    if (hwnd && win::OnVideoThread() && !win::Record(hwnd))
        return FALSE;
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.lock);
    q.posted.push_back(
        MakeMsg(hwnd, message, wParam, lParam, GetTickCount(), win::TrackedCursor()));
    return TRUE;
}

// Sets a flag and queues nothing, so matching messages are still retrieved ahead of the quit. A
// second call before delivery replaces the exit code.
void PostQuitMessage(int exitCode)
{
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.lock);
    q.quit = true;
    q.quitCode = exitCode;
}

// Makes WM_CHAR only for control characters; printable text already comes from SDL's text events
// through Text and would otherwise appear twice. The result is TRUE for any key press or release,
// whether or not a character was made.
BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP))
        return FALSE;
    if (msg->message == WM_KEYUP)
        return TRUE;
    int c = 0;
    switch (msg->wParam) {
    case VK_BACK:
        c = 0x08;
        break;
    case VK_TAB:
        c = 0x09;
        break;
    case VK_RETURN:
        c = 0x0D;
        break;
    case VK_ESCAPE:
        c = 0x1B;
        break;
    default:
        break;
    }
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.lock);
    // Ctrl with a letter gives 1 to 26, for example 'C' gives 0x43 - 0x41 + 1 = 3. Alt excludes
    // it, since Ctrl and Alt together can stand for AltGr.
    if (msg->wParam >= 'A' && msg->wParam <= 'Z' && q.keyDown[VK_CONTROL] && !q.keyDown[VK_MENU])
        c = (int)(msg->wParam - 'A' + 1);
    if (c) {
        // Goes to the posted list, which PeekMessage searches before input, so the character is
        // retrieved ahead of later keys. It keeps the key's own time and position.
        q.posted.push_back(MakeMsg(msg->hwnd, WM_CHAR, (WPARAM)c, msg->lParam, msg->time, msg->pt));
    }
    return TRUE;
}

// Returns 0 without calling a procedure if the message is null or its window no longer has a
// record.
LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg || !win::Record(msg->hwnd))
        return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime()
{
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.lock);
    return q.last.time;
}

DWORD GetMessagePos()
{
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.lock);
    // Packs x into the low word and y into the high word: x 100 and y 50 give 0x00320064.
    return (DWORD)MAKELONG(q.last.pt.x, q.last.pt.y);
}
