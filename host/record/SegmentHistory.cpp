#include "host/record/SegmentHistory.h"

#include "platform/MutexLocker.h"

namespace qvhost {

void SegmentHistory::begun(const std::string& camera, int encoder, const std::string& path, int64_t startUs)
{
    ite::MutexLocker lock(mutex_);
    auto& list = segments_[{ camera, encoder }];
    list.push_back({ path, startUs });
    while (list.size() > kKept)
        list.pop_front();
}

void SegmentHistory::renamed(const std::string& camera, int encoder, const std::string& from, const std::string& to)
{
    ite::MutexLocker lock(mutex_);
    for (Segment& segment : segments_[{ camera, encoder }])
        if (segment.path == from)
            segment.path = to;
}

std::vector<SegmentHistory::Segment> SegmentHistory::recent(const std::string& camera, int encoder) const
{
    ite::MutexLocker lock(mutex_);
    const auto found = segments_.find({ camera, encoder });
    return found == segments_.end() ? std::vector<Segment> {}
                                    : std::vector<Segment>(found->second.begin(), found->second.end());
}

} // namespace qvhost
