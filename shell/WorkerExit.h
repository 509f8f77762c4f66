#pragma once
// Session workers the program has let go of (their slot taken by the next
// session's, the main window gone, the quit): kept here, so that the end of
// the process waits for them before it frees what they read.
#include <boost/thread/thread.hpp>

// Interrupts the worker and keeps it here; the slot is left empty.
void LetWorkerGo(boost::thread& worker);
// Waits up to `ms` in all for every worker let go to end, answering what they
// send to this thread's windows meanwhile; true when none runs any more.
bool WaitForWorkersLetGo(unsigned ms);
