/*
 * Keeps the registered database opener in one atomic pointer, null at first.
 */
#include <atomic>

#include "core/MsgDb.h"

namespace {
std::atomic<MsgDbOpener> g_msgDbOpener{nullptr};
}

void SetMsgDbOpener(MsgDbOpener opener) { g_msgDbOpener.store(opener); }

MsgDbOpener GetMsgDbOpener() { return g_msgDbOpener.load(); }
