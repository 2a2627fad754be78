#include "host/record/WholeMp4.h"

#include <algorithm>

#include "host/record/Mp4Boxes.h"

namespace qvhost {

namespace {

using B = Mp4Boxes;

// A full box's field written over in place: 32 or 64 bits at its offset
// in the body, by the box's version.
std::string patched(const B::Child& box, std::size_t at32, std::size_t at64, uint64_t value)
{
    std::string body(box.body);
    const bool v1 = !body.empty() && uint8_t(body[0]) == 1;
    std::string field;
    if (v1)
        B::put64(field, value);
    else
        B::put32(field, uint32_t(value));
    const std::size_t at = v1 ? at64 : at32;
    if (at + field.size() <= body.size())
        body.replace(at, field.size(), field);
    return B::box(box.whole.substr(4, 4), body);
}

uint32_t timescaleOf(const B::Child& box, std::size_t at32, std::size_t at64)
{
    const bool v1 = !box.body.empty() && uint8_t(box.body[0]) == 1;
    const std::size_t at = v1 ? at64 : at32;
    return at + 4 <= box.body.size() ? B::be32(box.body.data() + at) : 0;
}

// Run-length pairs of a value per sample: (count, value).
template <typename Value> std::string runs(const std::vector<FragmentReader::Sample>& samples, Value value)
{
    std::string body;
    uint32_t entries = 0;
    std::string pairs;
    for (std::size_t i = 0; i < samples.size();) {
        std::size_t j = i;
        while (j < samples.size() && value(samples[j]) == value(samples[i]))
            ++j;
        B::put32(pairs, uint32_t(j - i));
        B::put32(pairs, uint32_t(value(samples[i])));
        ++entries;
        i = j;
    }
    B::put32(body, entries);
    return body + pairs;
}

std::string fullBox(std::string_view type, uint32_t versionAndFlags, const std::string& body)
{
    std::string head;
    B::put32(head, versionAndFlags);
    return B::box(type, head + body);
}

} // namespace

WholeMp4::WholeMp4(RangeStream& range)
{
    std::vector<FragmentReader::Sample> samples;
    for (const auto& s : range.segments())
        paths_.push_back(s.path);
    while (auto piece = range.nextPiece()) {
        if (piece->fragment.samples.empty())
            continue;
        chunks_.push_back({ piece->segment, piece->fragment.dataAt, piece->fragment.dataSize, data_ });
        data_ += piece->fragment.dataSize;
        samples.insert(samples.end(), piece->fragment.samples.begin(), piece->fragment.samples.end());
        chunkSamples_.push_back(uint32_t(piece->fragment.samples.size()));
    }
    if (chunks_.empty())
        return;
    header_ = layout(samples, range);
}

WholeMp4::~WholeMp4() = default;

std::string WholeMp4::layout(const std::vector<FragmentReader::Sample>& samples, const RangeStream& range) const
{
    const std::string_view source = std::string_view(range.movie()).substr(8);
    const auto mvhd = B::child(source, "mvhd");
    const auto tkhd = B::at(source, { "trak", "tkhd" });
    const auto mdhd = B::at(source, { "trak", "mdia", "mdhd" });
    const auto hdlr = B::at(source, { "trak", "mdia", "hdlr" });
    const auto minf = B::at(source, { "trak", "mdia", "minf" });
    const auto stsd = B::at(source, { "trak", "mdia", "minf", "stbl", "stsd" });
    if (!mvhd || !tkhd || !mdhd || !hdlr || !minf || !stsd)
        return {};
    uint64_t duration = 0;
    for (const FragmentReader::Sample& s : samples)
        duration += s.duration;
    const uint32_t trackScale = timescaleOf(*mdhd, 12, 20);
    const uint32_t movieScale = timescaleOf(*mvhd, 12, 20);
    const uint64_t movieDuration = trackScale ? duration * movieScale / trackScale : 0;

    std::string stss, sizes;
    uint32_t keyframes = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].keyframe()) {
            B::put32(stss, uint32_t(i + 1));
            ++keyframes;
        }
        B::put32(sizes, samples[i].size);
    }
    std::string stssBody;
    B::put32(stssBody, keyframes);
    std::string stszBody;
    B::put32(stszBody, 0);
    B::put32(stszBody, uint32_t(samples.size()));
    std::string stscBody, stscEntries;
    uint32_t stscCount = 0;
    for (std::size_t i = 0; i < chunkSamples_.size(); ++i) {
        if (i > 0 && chunkSamples_[i] == chunkSamples_[i - 1])
            continue;
        B::put32(stscEntries, uint32_t(i + 1));
        B::put32(stscEntries, chunkSamples_[i]);
        B::put32(stscEntries, 1);
        ++stscCount;
    }
    B::put32(stscBody, stscCount);
    bool negative = false;
    for (const FragmentReader::Sample& s : samples)
        negative |= s.offset < 0;

    const auto moovWith = [&](uint64_t dataStart) {
        std::string offsets;
        B::put32(offsets, uint32_t(chunks_.size()));
        uint64_t at = dataStart;
        for (const Chunk& c : chunks_) {
            B::put64(offsets, at);
            at += c.size;
        }
        const std::string table = std::string(stsd->whole)
            + fullBox("stts", 0, runs(samples, [](const FragmentReader::Sample& s) { return s.duration; }))
            + fullBox("ctts", negative ? 0x01000000u : 0u,
                runs(samples, [](const FragmentReader::Sample& s) { return uint32_t(s.offset); }))
            + fullBox("stss", 0, stssBody + stss) + fullBox("stsc", 0, stscBody + stscEntries)
            + fullBox("stsz", 0, stszBody + sizes) + fullBox("co64", 0, offsets);
        std::string media;
        B::forEach(minf->body, [&](std::string_view t, const B::Child& c) {
            if (t != "stbl")
                media.append(c.whole);
        });
        media += B::box("stbl", table);
        const std::string track = patched(*tkhd, 20, 28, movieDuration)
            + B::box("mdia", patched(*mdhd, 16, 24, duration) + std::string(hdlr->whole) + B::box("minf", media));
        std::string movie = patched(*mvhd, 16, 24, movieDuration) + B::box("trak", track);
        if (const auto udta = B::child(source, "udta"))
            movie.append(udta->whole);
        return B::box("moov", movie);
    };
    const std::string& ftyp = range.fileType();
    // The chunks' places depend on the movie box's size, which does not.
    const uint64_t moovSize = moovWith(0).size();
    std::string header = ftyp + moovWith(ftyp.size() + moovSize + 16);
    B::put32(header, 1);
    header += "mdat";
    B::put64(header, data_ + 16);
    return header;
}

bool WholeMp4::writeAt(uint64_t offset, uint64_t length, const Write& write)
{
    if (offset < header_.size()) {
        const std::size_t n = std::size_t(std::min<uint64_t>(length, header_.size() - offset));
        return write(header_.data() + offset, n);
    }
    const uint64_t at = offset - header_.size();
    const auto after
        = std::upper_bound(chunks_.begin(), chunks_.end(), at, [](uint64_t v, const Chunk& c) { return v < c.start; });
    if (after == chunks_.begin() || at >= data_)
        return false;
    const Chunk& chunk = *(after - 1);
    if (chunk.segment != readerSegment_) {
        reader_ = std::make_unique<FragmentReader>(paths_[chunk.segment]);
        readerSegment_ = chunk.segment;
    }
    const uint64_t within = at - chunk.start;
    std::string data(std::size_t(std::min<uint64_t>(length, chunk.size - within)), '\0');
    return reader_->isOpen() && reader_->read(chunk.at + within, data.data(), data.size())
        && write(data.data(), data.size());
}

} // namespace qvhost
