#include "shell/WorkerExit.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace {

std::mutex workersLock;
std::vector<boost::thread> workers;

// Called with workersLock held.
void DropEnded() {
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->try_join_for(boost::chrono::milliseconds(0)))
            it = workers.erase(it);
        else
            ++it;
    }
}

}  // namespace

void LetWorkerGo(boost::thread& worker) {
    if (!worker.joinable()) return;
    worker.interrupt();
    std::lock_guard<std::mutex> hold(workersLock);
    DropEnded();
    workers.push_back(std::move(worker));
}

bool WaitForWorkersLetGo(unsigned ms) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(workersLock);
            DropEnded();
            if (workers.empty()) return true;
        }
        if (::GetTickCount() - start >= ms) return false;
        // The presence worker sends to the main window and waits for it.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    }
}
