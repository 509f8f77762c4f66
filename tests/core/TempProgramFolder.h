#pragma once
// A program folder of its own for a test: a fresh temporary folder with a
// Config folder, removed with everything in it at the end.
#include <string>

#include "tests/support/TestSupport.h"

class TempProgramFolder {
public:
    TempProgramFolder();

    const std::string& Path() const { return dir_.path(); }
    std::string Config() const { return dir_ / "Config"; }
    // Writes a file of raw bytes under the program folder.
    void WriteFile(const std::string& relativePath, const std::string& bytes) const;

private:
    testsupport::TempDir dir_;
};

bool FolderExists(const std::string& path);
