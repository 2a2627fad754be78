#include "host/record/EditList.h"

#include <algorithm>
#include <cstring>

namespace qvhost {

namespace {

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A box in a buffer: where it starts and ends.
struct Box {
    std::size_t at;
    std::size_t end;
};

// The first box of that type among the boxes inside parent. Only 32-bit box
// sizes: the muxer's movie box never needs more.
std::optional<Box> find(const uint8_t* data, Box parent, const char* type)
{
    std::size_t at = parent.at;
    while (at + 8 <= parent.end) {
        const uint32_t size = be32(data + at);
        if (size < 8 || at + size > parent.end)
            return std::nullopt;
        if (std::memcmp(data + at + 4, type, 4) == 0)
            return Box { at, at + size };
        at += size;
    }
    return std::nullopt;
}

std::optional<Box> inside(const uint8_t* data, std::optional<Box> parent, const char* type)
{
    return parent ? find(data, { parent->at + 8, parent->end }, type) : std::nullopt;
}

// A version 0 full box whose 32-bit field at offset lies within it.
bool hasField(const uint8_t* data, std::optional<Box> box, std::size_t offset)
{
    return box && data[box->at + 8] == 0 && box->at + offset + 4 <= box->end;
}

} // namespace

std::optional<EditList::Placed> EditList::locate(const uint8_t* data, std::size_t size)
{
    const auto moov = find(data, { 0, size }, "moov");
    const auto mvhd = inside(data, moov, "mvhd");
    const auto trak = inside(data, moov, "trak");
    const auto tkhd = inside(data, trak, "tkhd");
    const auto elst = inside(data, inside(data, trak, "edts"), "elst");
    const auto mdhd = inside(data, inside(data, trak, "mdia"), "mdhd");
    // Version 0 headers only: their durations are 32 bits wide and can be
    // written in place.
    if (!hasField(data, mvhd, 24) || !hasField(data, elst, 20) || be32(data + elst->at + 12) != 1)
        return std::nullopt;
    Placed placed;
    placed.movieTimescale = be32(data + mvhd->at + 20);
    placed.movieAt = mvhd->at + 24;
    placed.editAt = elst->at + 16;
    placed.mediaTimeAt = elst->at + 20;
    if (hasField(data, tkhd, 28))
        placed.trackAt = tkhd->at + 28;
    if (hasField(data, mdhd, 24)) {
        placed.trackTimescale = be32(data + mdhd->at + 20);
        placed.mediaAt = mdhd->at + 24;
    }
    if (!placed.movieTimescale || !placed.trackTimescale)
        return std::nullopt;
    return placed;
}

bool EditList::holdsMovie(const std::vector<uint8_t>& header)
{
    return find(header.data(), { 0, header.size() }, "moov").has_value();
}

std::optional<EditList::Placed> EditList::insert(std::vector<uint8_t>& header)
{
    const uint8_t* data = header.data();
    const auto moov = find(data, { 0, header.size() }, "moov");
    const auto trak = inside(data, moov, "trak");
    const auto tkhd = inside(data, trak, "tkhd");
    if (!tkhd)
        return std::nullopt;
    // The muxer writes one of its own for some streams: that one is used.
    if (inside(data, trak, "edts"))
        return locate(data, header.size());

    uint8_t box[kBoxSize] = {};
    put32(box, kBoxSize);
    std::memcpy(box + 4, "edts", 4);
    put32(box + 8, kBoxSize - 8);
    std::memcpy(box + 12, "elst", 4);
    // Version 0, no flags, one entry: duration, media time, rate 1.0.
    put32(box + 20, 1);
    put32(box + 32, 0x00010000);
    put32(header.data() + moov->at, uint32_t(moov->end - moov->at + kBoxSize));
    put32(header.data() + trak->at, uint32_t(trak->end - trak->at + kBoxSize));
    header.insert(header.begin() + static_cast<std::ptrdiff_t>(tkhd->end), box, box + kBoxSize);
    return locate(header.data(), header.size());
}

std::vector<EditList::Patch> EditList::durations(const Placed& placed, uint64_t ticks)
{
    std::vector<Patch> patches;
    const auto add = [&](uint64_t at, uint64_t value) {
        if (at == 0)
            return;
        Patch patch { at, {} };
        put32(patch.bytes, static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)));
        patches.push_back(patch);
    };
    const uint64_t movie = (ticks * placed.movieTimescale + placed.trackTimescale / 2) / placed.trackTimescale;
    add(placed.editAt, movie);
    add(placed.movieAt, movie);
    add(placed.trackAt, movie);
    add(placed.mediaAt, ticks);
    return patches;
}

std::vector<EditList::Patch> EditList::start(const Placed& placed, int64_t ticks)
{
    Patch patch { placed.mediaTimeAt, {} };
    put32(patch.bytes, static_cast<uint32_t>(std::clamp<int64_t>(ticks, 0, INT32_MAX)));
    return { patch };
}

} // namespace qvhost
