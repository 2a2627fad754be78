#pragma once
// Writes one encoder's frames, as they come, to its elementary-stream file.

#include <cstdint>
#include <cstdio>
#include <string>

namespace qvhost {

class Recorder {
public:
    explicit Recorder(std::string path);
    ~Recorder();

    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates the file on the first frame (never one that exists); false when the frame
    // could not be written whole. After the first failure nothing more is
    // written.
    bool write(const void* data, uint64_t size);
    // Flushes and closes; false when that failed.
    bool close();

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::string error_;
};

} // namespace qvhost
