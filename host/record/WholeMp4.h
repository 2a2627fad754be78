#pragma once
// A stretch of recorded time as one plain MP4 with a single movie box, for
// players and tools that take no fragments: the fragments RangeStream picks
// are laid out first (their boxes only, a few bytes per sample), so that
// the movie box with every sample's place comes before the samples, which
// are then read from the segments a fragment at a time as they are sent.
// The size is known before the first byte; a segment removed meanwhile
// cuts the file short (write() refuses), since its length was promised.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/record/RangeStream.h"

namespace qvhost {

class WholeMp4 {
public:
    using Write = RangeStream::Write;

    // Takes every fragment of a stream that has begun.
    explicit WholeMp4(RangeStream& range);
    ~WholeMp4();

    WholeMp4(const WholeMp4&) = delete;
    WholeMp4& operator=(const WholeMp4&) = delete;

    // Nothing to serve: no fragment, or no track to describe them.
    bool empty() const { return header_.empty(); }
    uint64_t size() const { return header_.size() + data_; }
    // Writes from the offset on, up to length bytes and at most the header
    // or one fragment's samples; false when a segment cannot be read or
    // write() refused. Any offset may come first.
    bool writeAt(uint64_t offset, uint64_t length, const Write& write);

private:
    struct Chunk {
        std::size_t segment;
        uint64_t at; // in the segment
        uint64_t size;
        uint64_t start; // in the file's samples
    };
    std::string layout(const std::vector<FragmentReader::Sample>& samples, const RangeStream& range) const;

    std::vector<std::string> paths_;
    std::vector<Chunk> chunks_; // a fragment's samples each
    std::vector<uint32_t> chunkSamples_;
    uint64_t data_ = 0;
    std::string header_;
    std::unique_ptr<FragmentReader> reader_;
    std::size_t readerSegment_ = SIZE_MAX;
};

} // namespace qvhost
