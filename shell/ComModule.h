#pragma once
// The process's COM module: the count of live objects and class objects the
// program serves in-process. It serves none of its own today, so Init and Term
// only record the module instance; kept as one step of start-up and shutdown.
#include <windows.h>

class ComModule {
public:
    HRESULT Init(HINSTANCE instance);
    void Term();
    HINSTANCE Instance() const { return instance_; }
    LONG Lock() { return InterlockedIncrement(&locks_); }
    LONG Unlock() { return InterlockedDecrement(&locks_); }
    LONG LockCount() const { return locks_; }

private:
    HINSTANCE instance_ = nullptr;
    LONG locks_ = 0;
};

extern ComModule g_comModule;
