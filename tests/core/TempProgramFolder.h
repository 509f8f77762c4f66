#pragma once
// A program folder of its own for a test: <temp>\vara-core-<pid>-<n> with a
// Config folder, removed with everything in it at the end.
#include <string>

class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string Config() const { return path_ + "\\Config"; }
    // Writes a file of raw bytes under the program folder.
    void WriteFile(const std::string& relativePath, const std::string& bytes) const;

private:
    std::string path_;
};

bool FolderExists(const std::string& path);
