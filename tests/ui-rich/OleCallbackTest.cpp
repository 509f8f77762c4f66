/*
 * Checks the OLE callback of the rich edit by calling its methods directly, with no window or
 * control involved. A table covers the choice of drop effect; the other tests cover interface
 * queries with their reference counting, and the storage handed out for new objects. Each test
 * makes its own callback on the stack, so no count carries over from one to the next.
 */
#include <gtest/gtest.h>

#include "RichEditHost.h"

namespace {

TEST(OleCallback, DropEffectFollowsTheKeysWhereAllowed) {
    CRichEditOleCallback callback;
    const DWORD all = DROPEFFECT_MOVE | DROPEFFECT_COPY | DROPEFFECT_LINK;
    struct Case {
        BOOL drag;
        DWORD keys;
        DWORD effect;
        DWORD expected;
    };
    // Each row gives the drag flag, the keys, the effects offered and the effects left. Control
    // with Shift picks link; where only copy and move are offered, link is not among them and both
    // stay as they were. With the drag flag set, the offer is unchanged whatever the keys.
    const Case cases[] = {
        {FALSE, 0, all, DROPEFFECT_MOVE},
        {FALSE, MK_SHIFT, all, DROPEFFECT_MOVE},
        {FALSE, MK_CONTROL, all, DROPEFFECT_COPY},
        {FALSE, MK_CONTROL | MK_SHIFT, all, DROPEFFECT_LINK},
        {FALSE, MK_CONTROL | MK_SHIFT | MK_LBUTTON, all, DROPEFFECT_LINK},
        {FALSE, MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
        {FALSE, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {FALSE, MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE,
         DROPEFFECT_COPY | DROPEFFECT_MOVE},
        {FALSE, 0, DROPEFFECT_NONE, DROPEFFECT_NONE},
        {TRUE, MK_CONTROL, all, all},
        {TRUE, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
    };
    for (const Case& c : cases) {
        // The method changes the value in place, so it works on a copy and c.effect can still be
        // printed.
        DWORD effect = c.effect;
        EXPECT_EQ(S_OK, callback.GetDragDropEffect(c.drag, c.keys, &effect));
        EXPECT_EQ(c.expected, effect)
            << "drag " << c.drag << " keys " << c.keys << " effect " << c.effect;
    }
    EXPECT_EQ(S_OK, callback.GetDragDropEffect(FALSE, 0, nullptr));
}

TEST(OleCallback, AnswersItsInterfacesAndIsNeverFreedByRelease) {
    CRichEditOleCallback callback;
    const IID callbackIid = {0x00020D03, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    void* out = nullptr;
    EXPECT_EQ(S_OK, callback.QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<IRichEditOleCallback*>(&callback), out);
    EXPECT_EQ(S_OK, callback.QueryInterface(callbackIid, &out));
    EXPECT_EQ(E_NOINTERFACE, callback.QueryInterface(IID_IOleObject, &out));
    // out still held the pointer of the query before, so null here shows that a refused query
    // clears it.
    EXPECT_EQ(nullptr, out);
    // Two queries succeeded and one failed: the count goes from 0 to 2, and the failed query adds
    // nothing.
    EXPECT_EQ(2u, callback.refCount);
    EXPECT_EQ(1u, callback.Release());
    EXPECT_EQ(0u, callback.Release());
    EXPECT_EQ(1u, callback.AddRef()) << "still alive after the count reached 0";

    EXPECT_EQ(S_OK, callback.QueryInsertObject(nullptr, nullptr, 0));
    EXPECT_EQ(E_NOTIMPL, callback.QueryAcceptData(nullptr, nullptr, 0, FALSE, nullptr));
    HMENU menu = nullptr;
    EXPECT_EQ(S_OK, callback.GetContextMenu(0, nullptr, nullptr, &menu));
    EXPECT_EQ(nullptr, menu);
}

TEST(OleCallback, NewStorageIsWritable) {
    CRichEditOleCallback callback;
    IStorage* storage = nullptr;
    ASSERT_EQ(S_OK, callback.GetNewStorage(&storage));
    ASSERT_NE(nullptr, storage);
    IStream* stream = nullptr;
    // Creating a stream needs write access to the storage, so this would fail on one opened for
    // reading only.
    EXPECT_EQ(S_OK, storage->CreateStream(L"x", STGM_SHARE_EXCLUSIVE | STGM_READWRITE | STGM_CREATE,
                                          0, 0, &stream));
    if (stream) stream->Release();
    storage->Release();
}

}  // namespace
