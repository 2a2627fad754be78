#pragma once
// One line per delivered frame of one encoder, for checking the frames
// against what was sent: "<seconds since the run's start> <size> <FNV-1a
// hash, 16 hex digits> <1 with the dropped-before mark, else 0>".

#include <cstdint>
#include <cstdio>
#include <string>

namespace qvhost {

class FrameLog {
public:
    // Opens (truncates) the file at the first frame.
    explicit FrameLog(std::string path);
    ~FrameLog();

    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // False once the file cannot be written.
    bool frame(double seconds, const uint8_t* data, uint64_t size, bool dropMark);
    void close();

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

} // namespace qvhost
