#include "host/rtsp/RtpGroupCache.h"

#include <cstring>

#include <gst/rtp/gstrtpbuffer.h>

namespace qvhost {

namespace {

constexpr uint8_t kSequenceParameterSet = 7;
constexpr uint8_t kAggregate = 24; // STAP-A: NAL units one after another, each with its size

} // namespace

RtpGroupCache::Header RtpGroupCache::headerOf(GstBuffer* packet)
{
    Header header;
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(packet, GST_MAP_READ, &rtp))
        return header;
    header.valid = true;
    header.marker = gst_rtp_buffer_get_marker(&rtp) != FALSE;
    header.sequence = gst_rtp_buffer_get_seq(&rtp);
    header.timestamp = gst_rtp_buffer_get_timestamp(&rtp);
    const auto* payload = static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp));
    const guint size = gst_rtp_buffer_get_payload_len(&rtp);
    if (size >= 1) {
        const uint8_t type = payload[0] & 0x1f;
        header.startsGroup = type == kSequenceParameterSet
            || (type == kAggregate && size >= 4 && (payload[3] & 0x1f) == kSequenceParameterSet);
    }
    gst_rtp_buffer_unmap(&rtp);
    return header;
}

namespace {

// Whether sequence number a comes after b (RFC 3550's modular order).
bool after(uint16_t a, uint16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0;
}

// The packet with another timestamp: a header of its own before the
// payload it shares with the cached packet.
GstBuffer* retimed(GstBuffer* packet, uint32_t timestamp)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(packet, GST_MAP_READ, &rtp))
        return nullptr;
    const gsize headerSize = gst_rtp_buffer_get_header_len(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    constexpr gsize kTimestampAt = 4; // after the flags, the payload type and the sequence number
    GstBuffer* head = gst_buffer_new_allocate(nullptr, headerSize, nullptr);
    GstMapInfo map;
    gst_buffer_map(head, &map, GST_MAP_WRITE);
    gst_buffer_extract(packet, 0, map.data, headerSize);
    const uint32_t network = g_htonl(timestamp);
    std::memcpy(map.data + kTimestampAt, &network, sizeof network);
    gst_buffer_unmap(head, &map);
    GstBuffer* payload
        = gst_buffer_copy_region(packet, GST_BUFFER_COPY_MEMORY, headerSize, gst_buffer_get_size(packet) - headerSize);
    return gst_buffer_append(head, payload);
}

} // namespace

RtpGroupCache::~RtpGroupCache()
{
    clear();
}

void RtpGroupCache::clear()
{
    for (GstBuffer* packet : packets_)
        gst_buffer_unref(packet);
    packets_.clear();
    bytes_ = 0;
}

void RtpGroupCache::breakGroup()
{
    clear();
    broken_ = true;
}

RtpGroupCache::Header RtpGroupCache::add(GstBuffer* packet)
{
    const Header header = headerOf(packet);
    if (!header.valid)
        return header;
    if (header.startsGroup) {
        clear();
        broken_ = false;
    } else if (packets_.empty() || broken_) {
        return header;
    }
    packets_.push_back(gst_buffer_ref(packet));
    bytes_ += gst_buffer_get_size(packet);
    if (packets_.size() == 1 || static_cast<int32_t>(header.timestamp - newestTimestamp_) > 0)
        newestTimestamp_ = header.timestamp;
    if (packets_.size() > kMaxPackets || bytes_ > kMaxBytes)
        breakGroup();
    return header;
}

uint16_t RtpGroupCache::firstSequence() const
{
    return packets_.empty() ? 0 : headerOf(packets_.front()).sequence;
}

uint32_t RtpGroupCache::squeezed(uint32_t timestamp, uint32_t squeeze) const
{
    // Differences modulo 2^32: the timestamps may wrap within the group.
    const int64_t before = static_cast<int32_t>(newestTimestamp_ - timestamp);
    return newestTimestamp_ - static_cast<uint32_t>(before / static_cast<int64_t>(squeeze));
}

GstBufferList* RtpGroupCache::replay(uint32_t squeeze, const uint16_t* afterSequence) const
{
    GstBufferList* list = nullptr;
    for (GstBuffer* packet : packets_) {
        const Header header = headerOf(packet);
        if (afterSequence && !after(header.sequence, *afterSequence))
            continue;
        GstBuffer* copy = retimed(packet, squeezed(header.timestamp, squeeze));
        if (!copy)
            continue;
        if (!list)
            list = gst_buffer_list_new_sized(static_cast<guint>(packets_.size()));
        gst_buffer_list_add(list, copy);
    }
    return list;
}

} // namespace qvhost
