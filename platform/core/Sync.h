// Handles, events, threads and critical sections. Every waitable handle derives from
// PlatformHandle; waits and signals share one lock, so WaitForMultipleObjects is exact.
#pragma once
#include "platform/core/WinTypes.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u

class PlatformHandle {
public:
    virtual ~PlatformHandle() = default;
    // Signals the handle; waiters wake. Auto-reset handles release one waiter.
    void Signal();
    void Reset();
    // Called by CloseHandle; deletes the object unless something still uses it.
    virtual void Close() { delete this; }

protected:
    explicit PlatformHandle(bool manualReset, bool signaled);

private:
    friend DWORD WaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD);
    bool m_manualReset;
    bool m_signaled;

protected:
    // For derived handles that hold PlatformHandleLock: mark signalled, then call NotifyWaiters
    // after the lock is released.
    void SignalLocked() { m_signaled = true; }
    static void NotifyWaiters();
};

// The lock that guards every handle's state; derived handles guard their own fields with it.
class PlatformHandleLock {
public:
    PlatformHandleLock();
    ~PlatformHandleLock();
    PlatformHandleLock(const PlatformHandleLock&) = delete;
    PlatformHandleLock& operator=(const PlatformHandleLock&) = delete;
};

// Returns the handle's object, or null for null and INVALID_HANDLE_VALUE.
PlatformHandle* HandleObject(HANDLE h);

HANDLE CreateEvent(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name);
#define CreateEventA CreateEvent
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);
BOOL CloseHandle(HANDLE handle);

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);
// The thread handle is signalled when the thread ends; its exit code is the routine's result.
HANDLE CreateThread(void* securityAttributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Whether a process of that id runs (or may run: one we cannot look at counts as running).
bool ProcessExists(DWORD processId);

struct CRITICAL_SECTION {
    void* impl;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
