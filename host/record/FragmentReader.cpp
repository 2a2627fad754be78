#include "host/record/FragmentReader.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

#include "host/record/Mp4Boxes.h"

namespace qvhost {

namespace {

using B = Mp4Boxes;

// The boxes read whole are capped: the moof of a 2 s fragment is a few KiB.
constexpr uint64_t kMaxReadBox = 16 << 20;
// Seconds from 1900 (NTP) to 1970 (Unix).
constexpr uint64_t kNtpToUnix = 2208988800ull;

bool fullBox(std::string_view body, uint32_t& version, uint32_t& flags)
{
    if (body.size() < 4)
        return false;
    const uint32_t word = B::be32(body.data());
    version = word >> 24;
    flags = word & 0xFFFFFF;
    return true;
}

} // namespace

uint64_t FragmentReader::Fragment::duration() const
{
    uint64_t total = 0;
    for (const Sample& s : samples)
        total += s.duration;
    return total;
}

FragmentReader::FragmentReader(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC))
{
    struct stat st { };
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        size_ = static_cast<uint64_t>(st.st_size);
}

FragmentReader::~FragmentReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FragmentReader::read(uint64_t at, void* into, uint64_t n) const
{
    auto* out = static_cast<char*>(into);
    while (n > 0) {
        const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(at));
        if (got <= 0)
            return false;
        out += got;
        at += static_cast<uint64_t>(got);
        n -= static_cast<uint64_t>(got);
    }
    return true;
}

std::optional<FragmentReader::Box> FragmentReader::box(uint64_t at) const
{
    uint8_t head[16];
    if (at + 8 > size_ || !read(at, head, 8))
        return std::nullopt;
    Box b { at, B::be32(head), 8, std::string(reinterpret_cast<const char*>(head + 4), 4) };
    if (b.size == 1) {
        if (at + 16 > size_ || !read(at + 8, head + 8, 8))
            return std::nullopt;
        b.size = B::be64(head + 8);
        b.header = 16;
    } else if (b.size == 0) {
        b.size = size_ - at;
    }
    return b;
}

bool FragmentReader::readHeader()
{
    if (fd_ < 0)
        return false;
    at_ = 0;
    while (moov_.empty()) {
        const auto b = box(at_);
        if (!b || b->size < b->header || b->at + b->size > size_)
            return false;
        if (b->type == "ftyp" || b->type == "moov") {
            if (b->size > kMaxReadBox)
                return false;
            std::string whole(b->size, '\0');
            if (!read(b->at, whole.data(), whole.size()))
                return false;
            (b->type == "ftyp" ? ftyp_ : moov_) = std::move(whole);
        } else if (b->type == "moof" || b->type == "mdat") {
            return false;
        }
        at_ += b->size;
    }
    return parseMovie();
}

bool FragmentReader::parseMovie()
{
    const std::string_view moov = std::string_view(moov_).substr(8);
    const auto tkhd = B::at(moov, { "trak", "tkhd" });
    const auto mdhd = B::at(moov, { "trak", "mdia", "mdhd" });
    const auto stsd = B::at(moov, { "trak", "mdia", "minf", "stbl", "stsd" });
    if (!tkhd || !mdhd || !stsd || tkhd->body.size() < 16 || mdhd->body.size() < 24)
        return false;
    const bool longTimes = uint8_t(mdhd->body[0]) == 1;
    timescale_ = B::be32(mdhd->body.data() + (longTimes ? 20 : 12));
    trackId_ = B::be32(tkhd->body.data() + (uint8_t(tkhd->body[0]) == 1 ? 20 : 12));
    stsd_ = std::string(stsd->whole);
    const auto trex = B::at(moov, { "mvex", "trex" });
    if (trex && trex->body.size() >= 24) {
        defaultDuration_ = B::be32(trex->body.data() + 12);
        defaultSize_ = B::be32(trex->body.data() + 16);
        defaultFlags_ = B::be32(trex->body.data() + 20);
    }
    return timescale_ > 0;
}

std::optional<FragmentReader::Fragment> FragmentReader::next()
{
    if (fd_ < 0 || moov_.empty() || damaged_)
        return std::nullopt;
    std::optional<std::pair<int64_t, int64_t>> wall; // from a prft box
    while (at_ + 8 <= size_) {
        const auto b = box(at_);
        if (!b)
            return std::nullopt;
        if (b->size < b->header) {
            damaged_ = true;
            return std::nullopt;
        }
        if (b->at + b->size > size_)
            return std::nullopt; // cut short, or still being written
        if (b->type == "prft" && b->size >= b->header + 24 && b->size <= 64) {
            std::string body(b->size - b->header, '\0');
            if (!read(b->at + b->header, body.data(), body.size()))
                return std::nullopt;
            const bool v1 = uint8_t(body[0]) == 1;
            const uint64_t ntp = B::be64(body.data() + 8);
            const int64_t media = v1 ? int64_t(B::be64(body.data() + 16)) : int64_t(B::be32(body.data() + 16));
            const int64_t seconds = int64_t(ntp >> 32) - int64_t(kNtpToUnix);
            const int64_t micros = int64_t(((ntp & 0xFFFFFFFFu) * 1000000) >> 32);
            wall = { { seconds * 1000000 + micros, media } };
        } else if (b->type == "moof") {
            const auto data = box(b->at + b->size);
            if (b->size > kMaxReadBox || (data && data->size < data->header)) {
                damaged_ = true;
                return std::nullopt;
            }
            if (!data || data->at + data->size > size_)
                return std::nullopt;
            std::string moof(b->size, '\0');
            Fragment fragment;
            if (!read(b->at, moof.data(), moof.size()))
                return std::nullopt;
            if (data->type != "mdat" || !parseFragment(moof, b->at, fragment)
                || fragment.dataAt < data->at + data->header
                || fragment.dataAt + fragment.dataSize > data->at + data->size) {
                damaged_ = true;
                return std::nullopt;
            }
            if (wall) {
                fragment.wallUs = wall->first;
                fragment.wallMedia = wall->second;
            }
            at_ = data->at + data->size;
            return fragment;
        }
        // The trailer's index, free space: nothing to play.
        at_ += b->size;
    }
    return std::nullopt;
}

bool FragmentReader::parseFragment(const std::string& moof, uint64_t moofAt, Fragment& fragment) const
{
    const std::string_view body = std::string_view(moof).substr(8);
    const auto traf = B::child(body, "traf");
    const auto tfhd = traf ? B::child(traf->body, "tfhd") : std::nullopt;
    const auto tfdt = traf ? B::child(traf->body, "tfdt") : std::nullopt;
    uint32_t version = 0, flags = 0;
    if (!tfhd || !tfdt || !fullBox(tfhd->body, version, flags) || tfhd->body.size() < 8)
        return false;
    uint64_t base = moofAt;
    std::size_t at = 8;
    auto field = [&](std::string_view from, std::size_t& pos, std::size_t bytes) -> std::optional<uint64_t> {
        if (pos + bytes > from.size())
            return std::nullopt;
        const uint64_t v = bytes == 8 ? B::be64(from.data() + pos) : B::be32(from.data() + pos);
        pos += bytes;
        return v;
    };
    uint32_t duration = defaultDuration_, size = defaultSize_, sampleFlags = defaultFlags_;
    std::optional<uint64_t> v;
    if ((flags & 0x01) && !(v = field(tfhd->body, at, 8)))
        return false;
    if (flags & 0x01)
        base = *v;
    if ((flags & 0x02) && !field(tfhd->body, at, 4))
        return false;
    if ((flags & 0x08) && !(v = field(tfhd->body, at, 4)))
        return false;
    if (flags & 0x08)
        duration = uint32_t(*v);
    if ((flags & 0x10) && !(v = field(tfhd->body, at, 4)))
        return false;
    if (flags & 0x10)
        size = uint32_t(*v);
    if ((flags & 0x20) && !(v = field(tfhd->body, at, 4)))
        return false;
    if (flags & 0x20)
        sampleFlags = uint32_t(*v);

    if (!fullBox(tfdt->body, version, flags))
        return false;
    at = 4;
    const auto decode = field(tfdt->body, at, version == 1 ? 8 : 4);
    if (!decode)
        return false;
    fragment.decode = *decode;

    bool first = true;
    uint64_t next = 0; // where the next run's data would follow
    bool ok = true;
    const bool parsed = B::forEach(traf->body, [&](std::string_view type, const B::Child& trun) {
        if (type != "trun" || !ok)
            return;
        uint32_t runVersion = 0, runFlags = 0;
        std::size_t pos = 4;
        const auto count = fullBox(trun.body, runVersion, runFlags) ? field(trun.body, pos, 4) : std::nullopt;
        if (!count || *count > 1000000) {
            ok = false;
            return;
        }
        uint64_t dataAt = first ? base : next;
        if (runFlags & 0x01) {
            const auto offset = field(trun.body, pos, 4);
            if (!offset) {
                ok = false;
                return;
            }
            dataAt = base + uint64_t(int64_t(int32_t(uint32_t(*offset))));
        }
        if (first)
            fragment.dataAt = dataAt;
        else if (dataAt != next)
            ok = false; // the runs' samples are not one after the other
        std::optional<uint64_t> firstFlags;
        if ((runFlags & 0x04) && !(firstFlags = field(trun.body, pos, 4)))
            ok = false;
        for (uint64_t i = 0; ok && i < *count; ++i) {
            Sample s { duration, size, i == 0 && firstFlags ? uint32_t(*firstFlags) : sampleFlags, 0 };
            auto take = [&](uint32_t bit, auto& into) {
                if (!(runFlags & bit))
                    return;
                const auto f = field(trun.body, pos, 4);
                if (!f)
                    ok = false;
                else
                    into = static_cast<std::remove_reference_t<decltype(into)>>(*f);
            };
            uint32_t offset = 0;
            take(0x100, s.duration);
            take(0x200, s.size);
            take(0x400, s.flags);
            take(0x800, offset);
            if (!ok)
                break;
            s.offset = runVersion == 1 ? int32_t(offset) : int32_t(std::min<uint32_t>(offset, INT32_MAX));
            fragment.dataSize += s.size;
            fragment.samples.push_back(s);
        }
        next = fragment.dataAt + fragment.dataSize;
        first = false;
    });
    return parsed && ok && !first && !fragment.samples.empty();
}

} // namespace qvhost
