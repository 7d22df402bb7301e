#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# A run stopped while it works in its chroot leaves nothing behind: it
# ends with the signal's status, no process of it is left, no mount in
# its folders, and neither its temporary folders in build/ and
# /tmp nor a partial build/dist/ are.
#
#   tests/interrupt_check.sh TERM|INT PATTERN COMMAND...
#
# COMMAND starts in a session of its own; once a line of its output
# matches PATTERN, TERM goes to COMMAND alone (as a time limit sends it),
# or INT to its whole process group (as Ctrl-C at a terminal does).  Its
# temporary folders are told from those of other runs beside it: in /tmp,
# it has a TMPDIR of its own, where mmdebstrap, sbuild and mktemp make
# theirs; in build/, they are named after it, build/NAME.*
# (build/release.XXXXXXXX), or as FOLDERS says in the environment
# (debian-check-SUITE.*).
set -uo pipefail
cd "$(dirname "$0")/.."
signal=$1 pattern=$2
shift 2
log=$(mktemp)
marker=$(mktemp)
tmp=$(mktemp -d)
# Its chroots in TMPDIR are reached from a user namespace.
chmod 0755 "$tmp"
trap 'rm -f "$log" "$marker"; rm -rf "$tmp"' EXIT
mkdir -p build
before=$(ls -d build/dist 2>/dev/null)
name=$(basename "$1")

# As from a terminal: a command started in the background here would
# ignore SIGINT.
TMPDIR=$tmp setsid env --default-signal=INT "$@" >"$log" 2>&1 &
pid=$!
until grep -Eq -- "$pattern" "$log"; do
	kill -0 "$pid" 2>/dev/null || { cat "$log"; echo "FAIL: $* ended before its output matched $pattern"; exit 1; }
	sleep 1
done
echo "$*: stopping it with SIG$signal at: $(grep -Em1 -- "$pattern" "$log")"
case $signal in
TERM) kill -TERM "$pid" ;;
INT) kill -INT -- "-$pid" ;;
*) echo "FAIL: no signal $signal"; exit 1 ;;
esac
wait "$pid"
status=$?
failures=0
failed() {
	echo "FAIL: $*"
	failures=$((failures + 1))
}
want=143
[[ $signal == INT ]] && want=130
[[ $status -eq $want ]] || failed "exit $status, expected $want"
# What the stopped tools forked ends as they end; init reaps it a moment
# later.
for _ in $(seq 10); do
	sleep 1
	left=$(ps -o pid=,args= -s "$pid")
	[[ -n $left ]] || break
done
[[ -z $left ]] || failed "processes left: $left"
temporary=$(find build -maxdepth 1 -type d -name "${FOLDERS:-$name.*}" -newer "$marker" 2>/dev/null)
[[ -z $temporary ]] || failed "temporary folders left in build/: $temporary"
# As root, mmdebstrap mounts this machine's /proc and /sys in the chroot.
# Its own folders' alone: piuparts, as root, mounts in another's beside it.
mounted=$(awk '{ print $5 }' /proc/self/mountinfo | while read -r point; do
	[[ $point != "$PWD"/build/${FOLDERS:-$name.*}/* && $point != "$tmp"/* ]] || echo "$point"
done)
[[ -z $mounted ]] || failed "mounts left: $mounted"
in_tmp=$(ls -A "$tmp")
[[ -z $in_tmp ]] || failed "chroots or temporary files left in its TMPDIR: $in_tmp"
[[ $(ls -d build/dist 2>/dev/null) == "$before" ]] || failed "build/dist/ was made"
((failures == 0)) || { tail -n 30 "$log"; exit 1; }
echo "stopped with SIG$signal: exit $status, no process, chroot or temporary folder left"
