#include "bench/AvformatDemux.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "ts/DeviceBuffer.h"

namespace bench {

AvformatDemux::AvformatDemux()
{
    av_log_set_level(AV_LOG_ERROR);
}

int AvformatDemux::readPacket(void* opaque, uint8_t* to, int size)
{
    auto* self = static_cast<AvformatDemux*>(opaque);
    const std::size_t left = self->size_ - self->position_;
    if (left == 0)
        return AVERROR_EOF;
    const std::size_t n = std::min(left, static_cast<std::size_t>(size));
    std::memcpy(to, self->data_ + self->position_, n);
    self->position_ += n;
    return static_cast<int>(n);
}

namespace {

void readAll(AVFormatContext* format, uint64_t& frameCount, uint64_t& frameBytes)
{
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        ++frameCount;
        frameBytes += static_cast<uint64_t>(packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

} // namespace

bool AvformatDemux::runFile(const char* path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path, av_find_input_format("mpegts"), nullptr) != 0)
        return false;
    readAll(format, frameCount, frameBytes);
    avformat_close_input(&format);
    return true;
}

bool AvformatDemux::run(const uint8_t* data, std::size_t size)
{
    data_ = data;
    size_ = size;
    position_ = 0;
    // Reads of the size a device read delivers.
    constexpr int kIoSize = static_cast<int>(ite::DeviceBuffer::kReadSize);
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoSize));
    AVIOContext* io = avio_alloc_context(ioBuffer, kIoSize, 0, this, &readPacket, nullptr, nullptr);
    AVFormatContext* format = avformat_alloc_context();
    format->pb = io;
    bool opened = avformat_open_input(&format, nullptr, av_find_input_format("mpegts"), nullptr) == 0;
    if (opened) {
        readAll(format, frameCount, frameBytes);
        avformat_close_input(&format);
    } else {
        avformat_free_context(format);
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return opened;
}

} // namespace bench
