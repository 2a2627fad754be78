#!/bin/sh
# Captures a few seconds from two emulated receivers in fast mode, each on
# another transmitter sending the committed fixture over and over, and has
# ffmpeg decode both captures: any message of ffmpeg fails the test.
#
#   decode-capture.sh SIMCAPTURE FFMPEG WORKDIR
set -eu
simcapture=$1
ffmpeg=$2
work=$(mktemp -d "$3/decode-capture.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/air.scenario" <<SCENARIO
pacing fast
receiver 0
receiver 1
transmitter 466 channel 0
  heard-by 0 strength 90
transmitter 467 channel 1
  heard-by 1 strength 80
SCENARIO

export IT930X_SIM_SCENARIO="$work/air.scenario"
for rx in 0 1; do
  "$simcapture" --receiver $rx --channel $rx --seconds 4 "$work/rx$rx.ts" 2>/dev/null
  size=$(wc -c <"$work/rx$rx.ts")
  [ "$size" -gt 100000 ] || { echo "receiver $rx captured only $size bytes"; exit 1; }
  "$ffmpeg" -nostdin -v error -i "$work/rx$rx.ts" -map 0 -f null - >"$work/ffmpeg.log" 2>&1
  if [ -s "$work/ffmpeg.log" ]; then
    echo "ffmpeg on the capture of receiver $rx:"
    cat "$work/ffmpeg.log"
    exit 1
  fi
done
echo "both captures decode"
