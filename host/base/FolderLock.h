#pragma once
// An exclusive hold on a folder for the life of the object: one qvhost per
// output folder (and per state folder), so that no second instance finishes,
// renames or removes the files the first one is writing. The hold is an
// flock on a file in the folder, which the kernel lets go when the process
// ends however it ends; the file holds the holder's process id for the one
// refused.

#include <optional>
#include <string>

namespace qvhost {

class FolderLock {
public:
    static constexpr const char* kFileName = ".qvhost.lock";

    // Takes the hold on an existing folder; nothing, with error saying what
    // of the folder, to follow its name: "is in use by another qvhost
    // (process 1234)", "cannot be locked: PATH: reason".
    static std::optional<FolderLock> take(const std::string& folder, std::string& error);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd);

    int fd_;
};

} // namespace qvhost
