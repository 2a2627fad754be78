#include "host/record/RangeStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "host/record/Mp4Boxes.h"
#include "host/record/SegmentIndex.h"

namespace qvhost {

namespace {

using B = Mp4Boxes;

// A fragment is a group of pictures of at most 2 s; more is not ours.
constexpr uint64_t kMaxFragmentBytes = 64ull << 20;

// A box without the children of the types given.
std::string without(const B::Child& box, std::string_view type, std::initializer_list<std::string_view> drop)
{
    std::string body;
    B::forEach(box.body, [&](std::string_view t, const B::Child& c) {
        if (std::find(drop.begin(), drop.end(), t) == drop.end())
            body.append(c.whole);
    });
    return B::box(type, body);
}

} // namespace

RangeStream::RangeStream(std::vector<Segment> segments, int64_t startUs, int64_t endUs)
    : segments_(std::move(segments))
    , startUs_(startUs)
    , endUs_(endUs)
{
}

RangeStream::~RangeStream() = default;

std::string RangeStream::movieFor(const std::string& movie)
{
    std::string body;
    B::forEach(std::string_view(movie).substr(8), [&](std::string_view t, const B::Child& c) {
        if (t == "trak")
            body += without(c, "trak", { "edts" });
        else if (t == "mvex")
            body += without(c, "mvex", { "mehd" });
        else
            body.append(c.whole);
    });
    return B::box("moov", body);
}

bool RangeStream::openSegment(std::size_t i)
{
    reader_ = std::make_unique<FragmentReader>(segments_[i].path);
    if (!reader_->isOpen()) {
        // Removed since it was listed: the stream ends where it was.
        if (errno == ENOENT && headerSent_)
            ended_ = true;
        reader_.reset();
        return false;
    }
    if (!reader_->readHeader()) {
        reader_.reset();
        return false;
    }
    if (!description_.empty() && (reader_->description() != description_ || reader_->timescale() != timescale_)) {
        ended_ = true;
        reader_.reset();
        return false;
    }
    return true;
}

bool RangeStream::begin()
{
    for (current_ = 0; current_ < segments_.size(); ++current_) {
        if (!openSegment(current_))
            continue;
        const int64_t origin = segments_[current_].originUs;
        const uint32_t timescale = reader_->timescale();
        std::optional<uint64_t> chosen;
        for (;;) {
            const uint64_t at = reader_->position();
            const auto f = reader_->next();
            if (!f || !f->startsWithKeyframe()) {
                if (!f)
                    break;
                continue;
            }
            const int64_t picture = origin + int64_t(f->decode + f->samples.front().offset) * 1000000 / timescale;
            if (picture > startUs_ && chosen)
                break;
            chosen = at;
            firstUs_ = picture;
            shift_ = f->samples.front().offset;
            if (picture > startUs_)
                break;
        }
        if (!chosen)
            continue;
        reader_->seek(*chosen);
        description_ = reader_->description();
        timescale_ = timescale;
        trackId_ = reader_->trackId();
        fileType_ = reader_->fileType();
        movie_ = reader_->movie();
        header_ = fileType_ + movieFor(movie_);
        return true;
    }
    reader_.reset();
    return false;
}

std::optional<FragmentReader::Fragment> RangeStream::nextFragment()
{
    bool needKeyframe = false;
    while (!ended_) {
        if (!reader_) {
            if (++current_ >= segments_.size() || (!openSegment(current_) && ended_))
                return std::nullopt;
            needKeyframe = true;
            shift_ = INT64_MIN;
            continue;
        }
        auto f = reader_->next();
        if (!f) {
            reader_.reset();
            continue;
        }
        // A segment begins with a keyframe.
        if (shift_ == INT64_MIN)
            shift_ = f->samples.front().offset;
        const int64_t origin = segments_[current_].originUs;
        const auto wall = [&](uint64_t ticks) { return origin + (int64_t(ticks) + shift_) * 1000000 / timescale_; };
        if (wall(f->decode) >= endUs_) {
            ended_ = true;
            return std::nullopt;
        }
        // Time the stream has already shown (a clock that stepped back).
        if (lastEndUs_ != INT64_MIN && wall(f->decode + f->duration()) <= lastEndUs_ - SegmentIndex::kJoinUs) {
            needKeyframe = true;
            continue;
        }
        if (needKeyframe && !f->startsWithKeyframe())
            continue;
        needKeyframe = false;
        uint64_t decode = f->decode;
        std::size_t kept = 0;
        uint64_t bytes = 0;
        while (kept < f->samples.size() && wall(decode) < endUs_) {
            decode += f->samples[kept].duration;
            bytes += f->samples[kept].size;
            ++kept;
        }
        f->samples.resize(kept);
        f->dataSize = bytes;
        if (bytes > kMaxFragmentBytes) {
            reader_.reset();
            continue;
        }
        lastEndUs_ = wall(decode);
        return f;
    }
    return std::nullopt;
}

std::string RangeStream::moofOf(const FragmentReader::Fragment& f) const
{
    std::string mfhd;
    B::put32(mfhd, 0);
    B::put32(mfhd, sequence_);
    std::string tfhd;
    B::put32(tfhd, 0x020000); // the data offsets count from the moof
    B::put32(tfhd, trackId_);
    std::string tfdt;
    B::put32(tfdt, 0x01000000);
    B::put64(tfdt, clock_);
    bool negative = false;
    for (const FragmentReader::Sample& s : f.samples)
        negative |= s.offset < 0;
    std::string trun;
    // Every sample with its duration, size, flags and picture offset.
    B::put32(trun, (negative ? 0x01000000u : 0u) | 0xF01u);
    B::put32(trun, uint32_t(f.samples.size()));
    const std::size_t trunAt = trun.size();
    B::put32(trun, 0); // the data offset, below
    for (const FragmentReader::Sample& s : f.samples) {
        B::put32(trun, s.duration);
        B::put32(trun, s.size);
        B::put32(trun, s.flags);
        B::put32(trun, uint32_t(s.offset));
    }
    const std::size_t moofSize = 8 + (8 + mfhd.size()) + 8 + (8 + tfhd.size()) + (8 + tfdt.size()) + (8 + trun.size());
    const uint32_t dataOffset = uint32_t(moofSize + 8);
    trun[trunAt] = char(dataOffset >> 24);
    trun[trunAt + 1] = char(dataOffset >> 16);
    trun[trunAt + 2] = char(dataOffset >> 8);
    trun[trunAt + 3] = char(dataOffset);
    const std::string traf = B::box("traf", B::box("tfhd", tfhd) + B::box("tfdt", tfdt) + B::box("trun", trun));
    return B::box("moof", B::box("mfhd", mfhd) + traf);
}

std::optional<RangeStream::Piece> RangeStream::nextPiece()
{
    auto f = nextFragment();
    if (!f || !reader_)
        return std::nullopt;
    return Piece { current_, std::move(*f) };
}

bool RangeStream::next(const Write& write)
{
    if (!headerSent_) {
        headerSent_ = true;
        return !header_.empty() && write(header_.data(), header_.size());
    }
    const auto f = nextFragment();
    if (!f || !reader_)
        return false;
    std::string data(f->dataSize, '\0');
    // Cut short under us: the stream ends before this fragment.
    if (!reader_->read(f->dataAt, data.data(), data.size())) {
        ended_ = true;
        return false;
    }
    ++sequence_;
    std::string head = moofOf(*f);
    // A fragment's samples are far below 4 GiB.
    B::put32(head, uint32_t(data.size() + 8));
    head += "mdat";
    clock_ += f->duration();
    return write(head.data(), head.size()) && write(data.data(), data.size());
}

} // namespace qvhost
