/*
 * Creates the temporary program folder and its files, and throws on failure so that a test never
 * runs on an incomplete folder.
 */
#include "tests/core/TempProgramFolder.h"

#include <windows.h>

#include <stdexcept>

bool FolderExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, directory bit included, so it has to be ruled out
    // first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TempProgramFolder::TempProgramFolder() : dir_("vara-core") {
    if (!CreateDirectoryA(Config().c_str(), nullptr))
        throw std::runtime_error("cannot create " + Config());
}

void TempProgramFolder::WriteFile(const std::string& relativePath, const std::string& bytes) const {
    if (!testsupport::WriteFile(dir_ / relativePath, bytes))
        throw std::runtime_error("cannot write " + relativePath);
}
