/*
 * Checks the Windows-style events, threads and critical sections. Events are driven mostly with
 * zero timeouts, so a wait tells the state at once without blocking; threads are checked through
 * two events and their exit code.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/Sync.h"
#include "platform/core/Time.h"

TEST(Sync, EventsAutoAndManualReset)
{
    // The second argument asks for manual reset and the third gives the starting state: autoEv
    // starts unset, manual starts set.
    HANDLE autoEv = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    SetEvent(autoEv);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT); // reset by the wait
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0); // stays set
    ResetEvent(manual);
    DWORD t0 = timeGetTime();
    EXPECT_EQ(WaitForSingleObject(manual, 30), WAIT_TIMEOUT);
    // One millisecond below the 30 asked for, to allow for clock rounding.
    EXPECT_GE(timeGetTime() - t0, 29u);

    HANDLE both[2] = {autoEv, manual};
    SetEvent(manual);
    // Only the second event is set, so the result carries index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(autoEv);
    // A wait for all succeeds once both are set, and it consumes the auto-reset one, as the next
    // line shows.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    CloseHandle(autoEv);
    CloseHandle(manual);
}

namespace {
// Takes the caller's array of two handles, which must stay alive until both are read. Signals the
// second once the first is set.
DWORD Worker(LPVOID p)
{
    HANDLE go = static_cast<HANDLE*>(p)[0];
    HANDLE done = static_cast<HANDLE*>(p)[1];
    WaitForSingleObject(go, INFINITE);
    SetEvent(done);
    return 42;
}
DWORD Quick(LPVOID)
{
    return 7;
}
} // namespace

TEST(Sync, ThreadsSignalAndKeepExitCode)
{
    HANDLE ev[2] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
    HANDLE t = CreateThread(nullptr, 0, Worker, ev, 0, nullptr);
    ASSERT_NE(t, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The worker cannot have ended yet, as it waits for an event that is still unset.
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(ev[0]);
    EXPECT_EQ(WaitForSingleObject(ev[1], 5000), WAIT_OBJECT_0);
    // The done event is set before the worker returns, so the thread itself must be awaited before
    // its exit code is final.
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(t);
    CloseHandle(ev[0]);
    CloseHandle(ev[1]);

    // A handle closed while (or just after) its thread runs.
    for (int i = 0; i < 50; i++)
        CloseHandle(CreateThread(nullptr, 0, Quick, nullptr, 0, nullptr));
    // Leaves the threads, whose handles are already gone, time to finish before the test ends.
    Sleep(50);
}

TEST(Sync, CriticalSectionIsRecursive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner may enter again, but every entry needs its own leave.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}
