#pragma once
// The RTP packets of a stream's current group of pictures, as its one
// payloader made them: from the last packet that carries the sequence
// parameter set (the payloader sends the parameter sets before every
// keyframe) to the newest. A client that joins a stream already playing is
// sent these first, so that it decodes a picture at once instead of waiting
// for the next keyframe.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gst/gst.h>

namespace qvhost {

class RtpGroupCache {
public:
    // A group longer than this is not kept: a client that joins during it
    // waits for the next keyframe instead.
    static constexpr std::size_t kMaxPackets = 16384;
    static constexpr std::size_t kMaxBytes = 32u << 20;

    // What the cache and its users read of a packet's header.
    struct Header {
        bool valid = false;
        bool marker = false; // the frame's last packet
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
        bool startsGroup = false; // carries the sequence parameter set
    };
    static Header headerOf(GstBuffer* packet);

    RtpGroupCache() = default;
    ~RtpGroupCache();
    RtpGroupCache(const RtpGroupCache&) = delete;
    RtpGroupCache& operator=(const RtpGroupCache&) = delete;

    // A packet that left the payloader (a reference is taken); its header.
    Header add(GstBuffer* packet);
    // The frames given to the payloader have a hole: keep nothing until the
    // next group starts.
    void breakGroup();
    void clear();

    bool empty() const { return packets_.empty(); }
    // The sequence number of the first packet kept (valid when not empty).
    uint16_t firstSequence() const;

    // Copies for one client of the packets kept (their own headers, the
    // payloads shared), with their timestamps
    // squeezed towards the newest by the given factor (a client's jitter
    // buffer paces packets by their timestamps: the group at its real pace
    // would keep the client that far behind the live picture). Only the
    // packets after `after` when given (those the client has had already are
    // left out). The caller owns the list; null when nothing is kept.
    GstBufferList* replay(uint32_t squeeze, const uint16_t* after = nullptr) const;

    // The RTP timestamp a packet with this timestamp is given by replay().
    uint32_t squeezed(uint32_t timestamp, uint32_t squeeze) const;

private:
    std::vector<GstBuffer*> packets_;
    std::size_t bytes_ = 0;
    uint32_t newestTimestamp_ = 0;
    bool broken_ = false;
};

} // namespace qvhost
