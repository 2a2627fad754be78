#!/bin/sh
# promtool with the arguments given; exit 77 (skipped), saying why, where it
# is not installed.
if ! command -v promtool >/dev/null; then
    echo "promtool is missing: scripts/setup installs it with Debian's package prometheus"
    exit 77
fi
exec promtool "$@"
