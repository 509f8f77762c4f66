#pragma once
#include <windows.h>

namespace richole {

// A new object asked for riid, as a class factory hands it out.
HRESULT CreatePictureObject(REFIID riid, void** out);
HRESULT CreateFaceObject(REFIID riid, void** out);

}  // namespace richole
