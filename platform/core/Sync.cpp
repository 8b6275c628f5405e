/*
 * Builds Win32-style events, threads, waits and critical sections on the C++ standard library. The
 * signalled flags and the thread's end state are guarded by g_waitLock, and a waiter sleeps on the
 * one condition g_waitCond, so a signal wakes the waiters of other handles too and they look again
 * at their own. A thread object is shared by its handle and the running thread; Close and Finish
 * settle under the lock which of them deletes it. Critical sections stand apart, each with its own
 * recursive mutex.
 */
#include "platform/core/Sync.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::mutex g_waitLock;
std::condition_variable g_waitCond;

class EventHandle : public PlatformHandle {
public:
    EventHandle(bool manual, bool signaled) : PlatformHandle(manual, signaled) {}
};

class ThreadHandle : public PlatformHandle {
public:
    // Manual reset: once the thread has ended the handle stays signalled, so later waits on it
    // succeed as well.
    ThreadHandle() : PlatformHandle(true, false) {}
    // A running thread outlives its handle: it deletes the object when it ends.
    void Close() override
    {
        bool running;
        {
            std::lock_guard<std::mutex> lock(g_waitLock);
            running = !finished;
            closed = true;
        }
        if (running) {
            // Detach before publishing the detached flag: from then on Finish may delete the
            // object, and destroying a std::thread that is still joinable terminates the program.
            thread.detach();
            bool last;
            {
                std::lock_guard<std::mutex> lock(g_waitLock);
                // If Finish ran in between, it saw detached still false and left the object alone,
                // so deleting it falls to this call.
                last = finished; // ended between the two looks
                detached = true;
            }
            if (last)
                delete this;
            return;
        }
        // The finished flag is set but the thread may still be inside Finish; joining waits until
        // it has left the object.
        if (thread.joinable())
            thread.join();
        delete this;
    }
    void Finish(DWORD code)
    {
        bool deleteSelf;
        {
            std::lock_guard<std::mutex> lock(g_waitLock);
            exitCode = code;
            finished = true;
            SignalLocked();
            // Kept in a local because, when it is false, Close may delete the object as soon as
            // the lock is released; nothing after that may read a field.
            deleteSelf = closed && detached;
        }
        NotifyWaiters();
        if (deleteSelf)
            delete this;
    }
    std::thread thread;
    DWORD exitCode = STILL_ACTIVE;
    bool finished = false;
    bool closed = false;
    bool detached = false;
};
} // namespace

PlatformHandle::PlatformHandle(bool manualReset, bool signaled) : m_manualReset(manualReset), m_signaled(signaled) {}

void PlatformHandle::Signal()
{
    {
        std::lock_guard<std::mutex> lock(g_waitLock);
        // Set under the lock, so a waiter cannot find the flag clear and then miss the
        // notification before it sleeps.
        m_signaled = true;
    }
    // Waking just one thread could pick a waiter of some other handle and leave the right one
    // asleep.
    g_waitCond.notify_all();
}

void PlatformHandle::NotifyWaiters()
{
    g_waitCond.notify_all();
}

void PlatformHandle::Reset()
{
    std::lock_guard<std::mutex> lock(g_waitLock);
    m_signaled = false;
}

PlatformHandleLock::PlatformHandleLock()
{
    g_waitLock.lock();
}

PlatformHandleLock::~PlatformHandleLock()
{
    g_waitLock.unlock();
}

PlatformHandle* HandleObject(HANDLE h)
{
    if (!h || h == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<PlatformHandle*>(h);
}

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char*)
{
    // Cast to the base before it becomes a void pointer, because HandleObject casts the void
    // pointer straight back to PlatformHandle.
    return static_cast<PlatformHandle*>(new EventHandle(manualReset != 0, initialState != 0));
}

BOOL SetEvent(HANDLE event)
{
    PlatformHandle* h = HandleObject(event);
    if (!h)
        return FALSE;
    h->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    PlatformHandle* h = HandleObject(event);
    if (!h)
        return FALSE;
    h->Reset();
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs)
{
    if (count == 0 || !handles)
        return WAIT_FAILED;
    for (DWORD i = 0; i < count; i++)
        if (!HandleObject(handles[i]))
            return WAIT_FAILED;

    // Fixed once, so wake-ups meant for other handles do not lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(g_waitLock);
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (DWORD i = 0; i < count && all; i++)
                all = HandleObject(handles[i])->m_signaled;
            if (all) {
                // Auto-reset handles are consumed only when the whole set is signalled; a wait
                // that finds some of them missing changes none.
                for (DWORD i = 0; i < count; i++) {
                    PlatformHandle* h = HandleObject(handles[i]);
                    if (!h->m_manualReset)
                        h->m_signaled = false;
                }
                return WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < count; i++) {
                PlatformHandle* h = HandleObject(handles[i]);
                if (h->m_signaled) {
                    if (!h->m_manualReset)
                        h->m_signaled = false;
                    // The lowest signalled index wins and only that handle is consumed: with
                    // handles 1 and 2 signalled the result is WAIT_OBJECT_0 + 1, and 2 stays
                    // signalled.
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        // Tested after the look at the handles, so a timeout of 0 polls once and can still
        // succeed.
        if (timeoutMs == 0)
            return WAIT_TIMEOUT;
        if (timeoutMs == INFINITE)
            g_waitCond.wait(lock);
        else if (g_waitCond.wait_until(lock, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline)
            timeoutMs = 0; // one last look, then time out
    }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    return WaitForMultipleObjects(1, &handle, FALSE, timeoutMs);
}

BOOL CloseHandle(HANDLE handle)
{
    PlatformHandle* h = HandleObject(handle);
    if (!h)
        return FALSE;
    h->Close();
    return TRUE;
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD, DWORD* threadId)
{
    if (!start)
        return nullptr;
    ThreadHandle* t = new ThreadHandle();
    // The routine may end before this assignment does. That is harmless: Finish does not touch the
    // thread member, and it cannot delete the object before the handle has been returned and
    // closed.
    t->thread = std::thread([t, start, parameter] {
        t->Finish(start(parameter));
    });
    if (threadId)
        *threadId = (DWORD)std::hash<std::thread::id>()(t->thread.get_id());
    return static_cast<PlatformHandle*>(t);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    // An event handle fails the cast and gives FALSE. For a running thread the code read below is
    // STILL_ACTIVE.
    ThreadHandle* t = dynamic_cast<ThreadHandle*>(HandleObject(thread));
    if (!t || !exitCode)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_waitLock);
    *exitCode = t->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    return (DWORD)syscall(SYS_gettid);
}

DWORD GetCurrentProcessId()
{
    return (DWORD)getpid();
}

bool ProcessExists(DWORD processId)
{
    // 0 and the ids beyond pid_t name no process (kill would read them as groups).
    if (processId == 0 || processId > (DWORD)INT32_MAX)
        return false;
    // Signal 0 delivers nothing and only checks the id. A refusal for lack of rights still proves
    // the process exists; only ESRCH means there is none.
    return kill((pid_t)processId, 0) == 0 || errno != ESRCH;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs)
{
    // Recursive, so the owning thread may enter again; it must leave as many times as it entered.
    cs->impl = new std::recursive_mutex();
}

void DeleteCriticalSection(CRITICAL_SECTION* cs)
{
    // No thread may hold the section here, since destroying a locked mutex is undefined. It needs
    // a new InitializeCriticalSection before further use.
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs)
{
    static_cast<std::recursive_mutex*>(cs->impl)->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs)
{
    return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* cs)
{
    static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}
