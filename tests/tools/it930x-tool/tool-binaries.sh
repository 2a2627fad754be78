#!/bin/sh
# The production tool runs over the production library and carries no
# emulator code; the sim tool runs over the sim library.
#   tool-binaries.sh PRODUCTION_TOOL SIM_TOOL
set -eu
tool=$1
sim=$2
fail() { echo "FAIL: $*"; exit 1; }

nm -C "$tool" | grep -q 'ite::tool::ToolCommandLine' || fail "$tool has no symbols to check"
if nm -C "$tool" | grep -q 'ite::sim::'; then fail "$tool carries emulator code"; fi
ldd "$tool" | grep -q 'libit930x\.so' || fail "$tool does not load libit930x.so"
if ldd "$tool" | grep -q 'libit930x_sim'; then fail "$tool loads the sim library"; fi
library=$(ldd "$tool" | awk '/libit930x\.so/ { print $3 }')
if nm -C "$library" | grep -q 'ite::sim::'; then fail "$library carries emulator code"; fi
ldd "$sim" | grep -q 'libit930x_sim\.so' || fail "$sim does not load the sim library"
echo "tool binaries are apart"
