/*
 * Holds the process-wide module object; Init zeroes its count, Term doesn't.
 */
#include "shell/ComModule.h"

ComModule g_comModule;

HRESULT ComModule::Init(HINSTANCE instance) {
    instance_ = instance;
    locks_ = 0;
    return S_OK;
}

void ComModule::Term() { instance_ = nullptr; }
