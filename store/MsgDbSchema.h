#pragma once
#include <string>

#include "core/MsgDb.h"

// Opens (creating when missing) the history database at path (ANSI text) and
// creates its tables and indexes. On success slot holds a new handle; on any
// failure slot is left null and nothing is shown.
bool OpenMsgDb(MsgDbHandle& slot, const std::string& path);
