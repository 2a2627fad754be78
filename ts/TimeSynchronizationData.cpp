#include "ts/TimeSynchronizationData.h"

#include <QMutexLocker>

PtsToClockMapper::TimeSynchronizationData::TimeSynchronizationData() = default;

void PtsToClockMapper::TimeSynchronizationData::mapLocalTimeToSourceAbsoluteTime(long first, long second)
{
    QMutexLocker lock(&mutex_);
    ++sequence_;
    shift_ = first - second;
}

long PtsToClockMapper::TimeSynchronizationData::localToSourceTimeShift() const
{
    QMutexLocker lock(&mutex_);
    return shift_;
}

long PtsToClockMapper::TimeSynchronizationData::modificationSequence() const
{
    QMutexLocker lock(&mutex_);
    return sequence_;
}
