#include "host/record/SegmentFrames.h"

#include <fcntl.h>
#include <optional>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace qvhost {

bool SegmentFrames::read(const std::string& path, int64_t startUs, int64_t fromUs, std::vector<Frame>& frames)
{
    // Never through a symbolic link put in a segment's place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return false;
    const AVBitStreamFilter* annexB = av_bsf_get_by_name("h264_mp4toannexb");
    AVBSFContext* filter = nullptr;
    bool ok = avformat_find_stream_info(input, nullptr) >= 0 && input->nb_streams > 0 && annexB
        && av_bsf_alloc(annexB, &filter) >= 0
        && avcodec_parameters_copy(filter->par_in, input->streams[0]->codecpar) >= 0;
    if (ok) {
        filter->time_base_in = input->streams[0]->time_base;
        ok = av_bsf_init(filter) >= 0;
    }
    AVPacket* packet = ok ? av_packet_alloc() : nullptr;
    const std::size_t before = frames.size();
    std::optional<int64_t> first; // the first picture's time in the file
    bool reached = false;
    auto take = [&] {
        while (av_bsf_receive_packet(filter, packet) == 0) {
            const AVRational base = input->streams[0]->time_base;
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (!first)
                first = pts;
            const int64_t timestamp = startUs + av_rescale_q(pts - *first, base, AVRational { 1, 1000000 });
            const bool keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            // Until fromUs, only the last group of pictures is kept.
            if (keyframe && !reached && timestamp <= fromUs) {
                frames.resize(before);
            }
            reached = reached || timestamp >= fromUs;
            frames.push_back({ std::vector<uint8_t>(packet->data, packet->data + packet->size), timestamp, keyframe });
            av_packet_unref(packet);
        }
    };
    while (ok && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index != 0) {
            av_packet_unref(packet);
            continue;
        }
        ok = av_bsf_send_packet(filter, packet) >= 0;
        av_packet_unref(packet);
        take();
    }
    if (ok && av_bsf_send_packet(filter, nullptr) >= 0)
        take();
    // A segment that ends before fromUs gives its last group of pictures.
    av_packet_free(&packet);
    av_bsf_free(&filter);
    avformat_close_input(&input);
    return ok || frames.size() > before;
}

} // namespace qvhost
