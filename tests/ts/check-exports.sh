#!/bin/sh
# The exported surface of the timestamp mapper as a host links to it: every
# operation its header declares is among the library's dynamic symbols.
set -u
lib=$1
symbols=$(nm -DC --defined-only "$lib") || exit 1
status=0
for name in \
  'PtsToClockMapper::PtsToClockMapper(int, PtsToClockMapper::TimeSynchronizationData*, int)' \
  'PtsToClockMapper::updateTimeMapping(int, long)' \
  'PtsToClockMapper::getTimestamp(int)' \
  'PtsToClockMapper::TimeSynchronizationData::TimeSynchronizationData()' \
  'PtsToClockMapper::TimeSynchronizationData::mapLocalTimeToSourceAbsoluteTime(long, long)' \
  'PtsToClockMapper::TimeSynchronizationData::localToSourceTimeShift() const' \
  'PtsToClockMapper::TimeSynchronizationData::modificationSequence() const'
do
  if ! printf '%s\n' "$symbols" | grep -qF " T $name"; then
    echo "not exported: $name"
    status=1
  fi
done
exit $status
