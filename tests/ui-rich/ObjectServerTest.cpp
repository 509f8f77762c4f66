// The stand-in object server through the OLE interfaces a rich edit uses.
#include <gtest/gtest.h>

#include "RichEditHost.h"
#include "tests/support/TestSupport.h"

namespace {

const CLSID kPictureClsid = {
    0x06ADA938, 0x0FB0, 0x4BC0, {0xB1, 0x9B, 0x0A, 0x38, 0xAB, 0x17, 0xF1, 0x82}};
const IID kPictureIid = {
    0x0C1CF2DF, 0x05A3, 0x4FEF, {0x8C, 0xD4, 0xF5, 0xCF, 0xC4, 0x35, 0x5A, 0x16}};
const CLSID kFaceClsid = {
    0xD4B02AAF, 0x6E53, 0x41E3, {0xB4, 0x11, 0x9C, 0x9F, 0x90, 0xBC, 0xF2, 0x37}};
const IID kFaceIid = {0x9E6035ED, 0xC26F, 0x4798, {0xAA, 0xCA, 0x22, 0xD7, 0x93, 0xD6, 0xFE, 0xD1}};

// Slot 7 of both loads nothing here; the objects are driven through the
// rich edit elsewhere. These look at the embedding interfaces only.
struct ObjectCase {
    const char* name;
    CLSID clsid;
    IID iid;
};
const ObjectCase kObjects[] = {{"picture", kPictureClsid, kPictureIid},
                               {"face", kFaceClsid, kFaceIid}};

TEST(ObjectServer, BothObjectsEmbedAndGiveTheirImageAsData) {
    for (const ObjectCase& c : kObjects) {
        SCOPED_TRACE(c.name);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(S_OK, ::CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                           (void**)&unknown));
        IUnknown* own = nullptr;
        IOleObject* ole = nullptr;
        IViewObject2* view = nullptr;
        IDataObject* data = nullptr;
        EXPECT_EQ(S_OK, unknown->QueryInterface(c.iid, (void**)&own));
        // The asserts stop the test on failure, because these pointers are used without a null
        // check below.
        ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IOleObject, (void**)&ole));
        ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IViewObject2, (void**)&view));
        ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IDataObject, (void**)&data));
        IUnknown* same = nullptr;
        // COM demands that a query for IUnknown gives the same pointer whichever interface is
        // asked. The query starts from the object's own interface, so a separate inner object
        // would show up as a second address.
        own->QueryInterface(IID_IUnknown, (void**)&same);
        EXPECT_EQ(unknown, same) << "one identity";
        same->Release();

        CLSID id = {};
        EXPECT_EQ(S_OK, ole->GetUserClassID(&id));
        EXPECT_TRUE(::IsEqualCLSID(c.clsid, id));
        // Without an image the object still has a size, so that it can be seen and chosen.
        SIZEL extent = {};
        EXPECT_EQ(S_OK, ole->GetExtent(DVASPECT_CONTENT, &extent));
        EXPECT_GT(extent.cx, 0);
        EXPECT_GT(extent.cy, 0);
        // OLE extents are in units of 0.01 mm, so this asks for 10 mm by 5 mm.
        SIZEL set = {1000, 500};
        EXPECT_EQ(S_OK, ole->SetExtent(DVASPECT_CONTENT, &set));
        // Reads the size back through the view interface, not the one that set it, so both must
        // share one stored extent. The index -1 means the whole object.
        EXPECT_EQ(S_OK, view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent));
        EXPECT_EQ(1000, extent.cx) << "the container's extent is kept";

        FORMATETC bitmap = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
        STGMEDIUM medium = {};
        // The caller owns what GetData puts in the medium, so each successful call here is paired
        // with ReleaseStgMedium.
        ASSERT_EQ(S_OK, data->GetData(&bitmap, &medium));
        EXPECT_EQ((DWORD)TYMED_GDI, medium.tymed);
        BITMAP bm = {};
        ::GetObjectW(medium.hBitmap, sizeof bm, &bm);
        // bm starts zeroed, so a handle that is no bitmap would give width 0 here.
        EXPECT_EQ(24, bm.bmWidth);
        ::ReleaseStgMedium(&medium);

        FORMATETC metafile = {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
        ASSERT_EQ(S_OK, data->GetData(&metafile, &medium));
        EXPECT_EQ((DWORD)TYMED_ENHMF, medium.tymed);
        EXPECT_NE(nullptr, medium.hEnhMetaFile);
        ::ReleaseStgMedium(&medium);

        FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // QueryGetData only asks whether a format is offered and hands over no data, so there is
        // no medium to release.
        EXPECT_NE(S_OK, data->QueryGetData(&text));
        IEnumFORMATETC* formats = nullptr;
        ASSERT_EQ(S_OK, data->EnumFormatEtc(DATADIR_GET, &formats));
        // There is room for three although two are expected: a third offered format would make n 3
        // and fail the check, where an array of two would hide it.
        FORMATETC got[3] = {};
        ULONG n = 0;
        formats->Next(3, got, &n);
        EXPECT_EQ(2u, n);
        formats->Release();

        // Gives back the reference from CoCreateInstance and the four from the queries; the one in
        // same went back earlier.
        data->Release();
        view->Release();
        ole->Release();
        own->Release();
        unknown->Release();
    }
}

TEST(ObjectServer, AnUnregisteredServerMakesNothing) {
    {
        // The inner block matters: the destructor registers the server again at its closing brace,
        // before the creation below.
        ObjectServerAbsent absent;
        ASSERT_TRUE(absent.ok());
        for (const ObjectCase& c : kObjects) {
            IUnknown* unknown = nullptr;
            // CLSCTX_ALL allows every kind of server, so the failure means that none is registered
            // for the class. Nothing was created, so there is nothing to release.
            EXPECT_EQ(REGDB_E_CLASSNOTREG, ::CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL,
                                                              IID_IUnknown, (void**)&unknown))
                << c.name;
        }
    }
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK,
              ::CoCreateInstance(kFaceClsid, nullptr, CLSCTX_ALL, IID_IUnknown, (void**)&unknown))
        << "registered again afterwards";
    unknown->Release();
}

}  // namespace
