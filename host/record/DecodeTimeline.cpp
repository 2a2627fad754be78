#include "host/record/DecodeTimeline.h"

#include <algorithm>

namespace qvhost {

std::vector<DecodeTimeline::Times> DecodeTimeline::assign(const std::vector<int64_t>& presentation)
{
    // The n-th frame decodes at the n-th presentation time in sorted order,
    // moved earlier by the largest amount a frame is shown before that.
    std::vector<int64_t> sorted = presentation;
    std::sort(sorted.begin(), sorted.end());
    int64_t needed = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i)
        needed = std::max(needed, sorted[i] - presentation[i]);
    delay_ = started_ ? std::max(delay_, needed) : needed;

    std::vector<Times> times;
    times.reserve(presentation.size());
    for (std::size_t i = 0; i < presentation.size(); ++i) {
        int64_t decode = sorted[i] - delay_;
        if (i == 0 && promised_)
            decode = *promised_;
        else if (started_ && decode <= lastDecode_)
            decode = lastDecode_ + 1;
        started_ = true;
        lastDecode_ = decode;
        times.push_back({ std::max(presentation[i], decode), decode });
    }
    promised_.reset();
    return times;
}

int64_t DecodeTimeline::promiseNext(int64_t presentation)
{
    if (!started_)
        return presentation;
    promised_ = std::max(presentation - delay_, lastDecode_ + 1);
    return *promised_;
}

void DecodeTimeline::reset()
{
    started_ = false;
    delay_ = 0;
    lastDecode_ = 0;
    promised_.reset();
}

} // namespace qvhost
