#pragma once

#include <string>

namespace sonotouch {

/// A run's hold on its output folder, so that a second run into the same folder cannot
/// replace the first one's files and vouch for them in its manifest. The hold is the lock
/// file `.sonotouch.lock` in the folder, holding the process id, under an open file
/// description lock (F_OFD_SETLK): the kernel drops it with the last descriptor, so the file
/// a killed run leaves behind blocks no one, and two holds in one process exclude each other
/// as two processes do. Not a run output: no manifest lists it, and it goes when the hold does.
class FolderLock {
public:
    /// Takes the folder `dir` (which exists). InputError naming the folder and the process id
    /// of the run that holds it; OutputError when the lock file cannot be made or locked.
    explicit FolderLock(std::string dir);
    /// Removes the lock file, then lets go.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    static constexpr const char* kFileName = ".sonotouch.lock";

private:
    std::string m_dir;
    std::string m_path;
    int m_fd = -1;
};

} // namespace sonotouch
