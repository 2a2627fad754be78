#!/bin/sh
# The receiver's operations as the layers above and the tools have always
# called them, on RxDevice itself: each forwards to one of its parts and is
# defined out of line, so that it stays among the library's dynamic symbols.
set -u
lib=$1
symbols=$(nm -DC --defined-only "$lib") || exit 1
status=0
while IFS= read -r name; do
  [ -n "$name" ] || continue
  if ! printf '%s\n' "$symbols" | grep -qF " T ite::RxDevice::$name"; then
    echo "not exported: ite::RxDevice::$name"
    status=1
  fi
done <<'NAMES'
startWatchDog()
stopWatchDog()
requestStop()
stopRequested() const
watchDogRunning() const
testChannel(int, int&, int&, int&)
findBestTx()
lockAndStart(int, int)
namedTransmitter(ite::RcPacketBuffer const&, unsigned short&)
transmitterOf(std::span<unsigned char const, 188ul>, unsigned short&)
sendRC(ite::RcCommand*)
sendRC(ite::RcCommand*, unsigned int)
processRcQueue()
updateTxParams()
configureTx()
updateOSD()
changeChannel(unsigned int)
setEncoderParams(unsigned int, qvcip::LiveStreamConfig const&)
getEncoderParams(unsigned int, qvcip::LiveStreamConfig&)
resolution(unsigned int, int&, int&, float&)
resolutionPassive(unsigned int, int&, int&, float&)
NAMES
[ $status -eq 0 ] && echo "the receiver's forwarders are exported"
exit $status
