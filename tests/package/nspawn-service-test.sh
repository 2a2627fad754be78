#!/bin/sh
# The package installed in a booted Debian 12 container: the unit starts,
# tells systemd it is ready with its status, and a main process that stops
# (SIGSTOP: no more watchdog pings) is killed and started again.
# Usage: nspawn-service-test.sh PACKAGE_DIR SIM_LIBRARY SCENARIO CACHE_DIR FIXTURE_DIR
# (FIXTURE_DIR: the video the sim library reads, where it was built to.)
# Exits 77 (skipped) with the reason where the machine cannot do it.
set -eu
packages=$1 sim=$2 scenario=$3 cache=$4 fixtures=$5
skip() { echo "skipped: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "needs root for systemd-nspawn"
command -v systemd-nspawn >/dev/null || skip "no systemd-nspawn (package systemd-container)"
deb=$(ls "$packages"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || skip "no package in $packages"
root=$cache/bookworm
# The container's systemd wants the unified cgroup hierarchy; nothing
# registers with a machine manager that may not run here.
export SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 SYSTEMD_NSPAWN_USE_CGNS=0
nspawn() { systemd-nspawn -q --register=no --keep-unit -D "$root" "$@"; }

if [ ! -x "$root/lib/systemd/systemd" ]; then
    command -v debootstrap >/dev/null || skip "no debootstrap to make a Debian 12 root"
    rm -rf "$root"
    mkdir -p "$cache"
    debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm "$root" >"$cache/debootstrap.log" 2>&1 ||
        skip "debootstrap failed (no package registry?), see $cache/debootstrap.log"
fi
nspawn /bin/true >/dev/null 2>&1 || skip "systemd-nspawn cannot start a container here"

# The package as an administrator installs it, and the sim library with the
# emulated air in place of receivers.
cp "$deb" "$root/root/qvhost.deb"
nspawn apt-get update -q >"$cache/install.log" 2>&1 || skip "no package registry for the dependencies, see $cache/install.log"
nspawn env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall /root/qvhost.deb >>"$cache/install.log" 2>&1 ||
    { cat "$cache/install.log"; echo "the package did not install"; exit 1; }
mkdir -p "$root/opt/qvhost-test" "$root/etc/systemd/system/qvhost.service.d"
cp "$sim" "$root/opt/qvhost-test/"
cp "$scenario" "$root/opt/qvhost-test/air.scenario"
cat >"$root/etc/systemd/system/qvhost.service.d/test.conf" <<UNIT
[Service]
ExecStart=
ExecStart=/usr/libexec/qvhost/qvhost run --config /etc/qvhost/qvhost.toml --plugin /opt/qvhost-test/$(basename "$sim")
Environment=IT930X_SIM_SCENARIO=/opt/qvhost-test/air.scenario
# The video the sim library reads, wherever the tree is: the unit's own
# /tmp and /home views would hide a tree there.
BindReadOnlyPaths=$fixtures
# A stopped host is found within seconds here.
WatchdogSec=5
UNIT

# What runs once the container has booted: its lines go to a file the test
# reads after the container powered off.
cat >"$root/opt/qvhost-test/check.sh" <<'CHECK'
#!/bin/sh
out=/opt/qvhost-test/result
show() { systemctl show qvhost -p "$1" --value; }
wait_for() { # property value seconds
    i=0
    while [ "$(show "$1")" != "$2" ] && [ $i -lt "$3" ]; do sleep 1; i=$((i + 1)); done
    [ "$(show "$1")" = "$2" ]
}
{
    systemctl start qvhost && echo "started"
    wait_for ActiveState active 60 && echo "ready"
    i=0
    until show StatusText | grep -q '^[1-9][0-9]* of [1-9][0-9]* camera(s) streaming' || [ $i -ge 60 ]; do
        sleep 1; i=$((i + 1))
    done
    echo "status: $(show StatusText)"
    first=$(show MainPID)
    kill -STOP "$first" && echo "stopped $first"
    i=0
    while { [ "$(show MainPID)" = "$first" ] || [ "$(show ActiveState)" != active ]; } && [ $i -lt 90 ]; do
        sleep 1; i=$((i + 1))
    done
    echo "restarts: $(show NRestarts)"
    [ "$(show MainPID)" != "$first" ] && [ "$(show ActiveState)" = active ] && echo "restarted as $(show MainPID)"
    journalctl -u qvhost --no-pager | tail -n 25
} >"$out" 2>&1
systemctl poweroff
CHECK
chmod +x "$root/opt/qvhost-test/check.sh"
cat >"$root/etc/systemd/system/qvhost-test.service" <<'UNIT'
[Unit]
After=multi-user.target
[Service]
Type=oneshot
ExecStart=/opt/qvhost-test/check.sh
[Install]
WantedBy=multi-user.target
UNIT
ln -sf /etc/systemd/system/qvhost-test.service "$root/etc/systemd/system/multi-user.target.wants/qvhost-test.service"
rm -f "$root/opt/qvhost-test/result"

timeout 240 systemd-nspawn -q --register=no --keep-unit -D "$root" --bind-ro="$fixtures" --boot >"$cache/boot.log" 2>&1 ||
    true
rm -f "$root/etc/systemd/system/multi-user.target.wants/qvhost-test.service"
result=$(cat "$root/opt/qvhost-test/result" 2>/dev/null || echo "no result: the container did not run the check")
echo "$result"
for line in started ready "status: [1-9][0-9]* of [1-9][0-9]* camera(s) streaming" "stopped " "restarted as "; do
    echo "$result" | grep -q "^$line" || { echo "missing: $line"; exit 1; }
done
