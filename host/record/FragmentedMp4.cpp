#include "host/record/FragmentedMp4.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvhost {

namespace {

// A box's body in a buffer read whole (moov and moof are small).
struct Span {
    const uint8_t* data;
    uint64_t size;
};

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t be64(const uint8_t* p)
{
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

// The body of the first child box of that type.
std::optional<Span> child(Span parent, const char* type)
{
    uint64_t at = 0;
    while (at + 8 <= parent.size) {
        uint64_t size = be32(parent.data + at);
        uint64_t header = 8;
        if (size == 1) {
            if (at + 16 > parent.size)
                return std::nullopt;
            size = be64(parent.data + at + 8);
            header = 16;
        } else if (size == 0) {
            size = parent.size - at;
        }
        if (size < header || at + size > parent.size)
            return std::nullopt;
        if (std::memcmp(parent.data + at + 4, type, 4) == 0)
            return Span { parent.data + at + header, size - header };
        at += size;
    }
    return std::nullopt;
}

uint32_t timescaleOf(Span moov)
{
    const auto trak = child(moov, "trak");
    const auto mdia = trak ? child(*trak, "mdia") : std::nullopt;
    const auto mdhd = mdia ? child(*mdia, "mdhd") : std::nullopt;
    if (!mdhd || mdhd->size < 4)
        return 0;
    const uint64_t at = mdhd->data[0] == 1 ? 20 : 12;
    return mdhd->size >= at + 4 ? be32(mdhd->data + at) : 0;
}

// The fragment's first decode time, its duration and its sample count.
struct FragmentTime {
    uint64_t start = 0;
    uint64_t duration = 0;
    uint64_t samples = 0;
};

std::optional<FragmentTime> timeOf(Span moof)
{
    const auto traf = child(moof, "traf");
    const auto tfhd = traf ? child(*traf, "tfhd") : std::nullopt;
    const auto tfdt = traf ? child(*traf, "tfdt") : std::nullopt;
    const auto trun = traf ? child(*traf, "trun") : std::nullopt;
    if (!tfhd || !tfdt || !trun || tfhd->size < 8 || tfdt->size < 8 || trun->size < 8)
        return std::nullopt;
    FragmentTime time;
    time.start = tfdt->data[0] == 1 ? (tfdt->size >= 12 ? be64(tfdt->data + 4) : 0) : be32(tfdt->data + 4);

    const uint32_t headerFlags = be32(tfhd->data) & 0xFFFFFF;
    uint64_t at = 8;
    if (headerFlags & 0x01)
        at += 8;
    if (headerFlags & 0x02)
        at += 4;
    uint32_t defaultDuration = 0;
    if (headerFlags & 0x08) {
        if (at + 4 > tfhd->size)
            return std::nullopt;
        defaultDuration = be32(tfhd->data + at);
    }

    const uint32_t runFlags = be32(trun->data) & 0xFFFFFF;
    time.samples = be32(trun->data + 4);
    at = 8;
    if (runFlags & 0x01)
        at += 4;
    if (runFlags & 0x04)
        at += 4;
    const uint64_t entry
        = 4 * (((runFlags >> 8) & 1) + ((runFlags >> 9) & 1) + ((runFlags >> 10) & 1) + ((runFlags >> 11) & 1));
    if (!(runFlags & 0x100)) {
        time.duration = time.samples * defaultDuration;
        return time;
    }
    for (uint64_t i = 0; i < time.samples; ++i, at += entry) {
        if (at + 4 > trun->size)
            return std::nullopt;
        time.duration += be32(trun->data + at);
    }
    return time;
}

class File {
public:
    // The output folder's files are read where they are, never through a
    // link.
    explicit File(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC))
        , owned_(true)
    {
    }
    explicit File(int fd)
        : fd_(fd)
        , owned_(false)
    {
    }
    ~File()
    {
        if (owned_ && fd_ >= 0)
            ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open() const { return fd_ >= 0; }
    uint64_t size() const
    {
        struct stat st { };
        return ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
    }
    bool read(uint64_t at, void* into, uint64_t n) const
    {
        return ::pread(fd_, into, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    }

private:
    int fd_;
    bool owned_;
};

std::optional<FragmentedMp4::Layout> scanFile(const File& file);

// The boxes read whole are capped: a moof of a 2 s fragment is a few KiB.
constexpr uint64_t kMaxReadBox = 16 << 20;

} // namespace

std::optional<FragmentedMp4::Layout> FragmentedMp4::scan(const std::string& path)
{
    return scanFile(File(path));
}

std::optional<FragmentedMp4::Layout> FragmentedMp4::scan(int fd)
{
    return scanFile(File(fd));
}

namespace {

std::optional<FragmentedMp4::Layout> scanFile(const File& file)
{
    using Layout = FragmentedMp4::Layout;
    if (!file.open())
        return std::nullopt;
    Layout layout;
    layout.size = file.size();
    uint64_t at = 0;
    std::optional<FragmentTime> pending; // a moof waiting for its mdat
    bool haveTime = false;
    std::vector<uint8_t> body;
    while (at + 8 <= layout.size) {
        uint8_t head[16];
        if (!file.read(at, head, 8))
            break;
        uint64_t size = be32(head);
        uint64_t header = 8;
        if (size == 1) {
            if (!file.read(at + 8, head + 8, 8))
                break;
            size = be64(head + 8);
            header = 16;
        } else if (size == 0) {
            size = layout.size - at;
        }
        if (size < header || at + size > layout.size)
            break; // cut short here
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "moov" || type == "moof") {
            if (size - header > kMaxReadBox)
                break;
            body.resize(size - header);
            if (!file.read(at + header, body.data(), body.size()))
                break;
            const Span span { body.data(), body.size() };
            if (type == "moov") {
                layout.hasMovie = true;
                layout.timescale = timescaleOf(span);
                layout.wholeEnd = at + size;
            } else {
                pending = timeOf(span);
                if (!pending)
                    break;
            }
        } else if (type == "mdat" && pending) {
            if (!haveTime)
                layout.firstTime = pending->start;
            haveTime = true;
            layout.endTime = pending->start + pending->duration;
            layout.samples += pending->samples;
            ++layout.fragments;
            layout.wholeEnd = at + size;
            pending.reset();
        } else if (!pending) {
            // ftyp before the movie, the trailer's index after the fragments.
            layout.wholeEnd = at + size;
        }
        at += size;
    }
    if (!layout.hasMovie)
        layout.wholeEnd = 0;
    return layout;
}

} // namespace

} // namespace qvhost
