#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Chroots made side by side share a release's apt downloads, as CI's jobs
# do: RUNS chroots at once (8 by default) start from one cache of 300
# packages, and each adds one of its own and changes one of the 300.
# Each must be made, and the cache must end with the 300 as they were and
# every one added: a package it has is never replaced, since a clone
# that links the cache in at that moment would find the name gone.  The
# chroots install nothing and read no package lists, so that no archive
# is needed; the cache is one of the test's own.
#
#   tests/chroot_cache_check.sh [RUNS]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
runs=${1:-8}
source packaging/lib/workdir.sh
workdir chroot-cache-check
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
cache=$work/cache/apt-archives/$suite
mkdir -p "$cache"
for i in $(seq 300); do head -c 100000 /dev/urandom >"$cache/seed$i.deb"; done
(cd "$cache" && sha256sum seed*.deb) >"$work/seeds"

# Beside them, hard links to the cache made and removed, as a clone that
# links the cache in and is then removed does: each changes the files'
# status, which tar takes for a change of the file.
: >"$work/linking"
while [[ -f $work/linking ]]; do cp -al "$cache" "$work/linked" && rm -rf "$work/linked"; done &
linker=$!
pids=()
for i in $(seq "$runs"); do
	/usr/bin/python3 packaging/lib/chroot.py "$suite" "$work/run$i.log" --cache="$work/cache" --variant=custom --skip=update \
		--essential-hook="cd \"\$1/var/cache/apt/archives\" && echo $i >added$i.deb && echo $i >seed1.deb" >/dev/null 2>&1 &
	pids+=($!)
done
failures=0
for i in $(seq "$runs"); do
	wait "${pids[i - 1]}" && continue
	echo "FAIL: chroot $i of $runs was not made:"
	tail -n 5 "$work/run$i.log"
	failures=$((failures + 1))
done
rm "$work/linking"
wait "$linker"
(cd "$cache" && sha256sum --quiet -c "$work/seeds") || { echo "FAIL: the cache lost or changed packages it had"; failures=$((failures + 1)); }
for i in $(seq "$runs"); do
	[[ $(cat "$cache/added$i.deb" 2>/dev/null) == "$i" ]] || { echo "FAIL: the cache lacks what chroot $i added"; failures=$((failures + 1)); }
done
((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "ok: $runs chroots made side by side from one cache of 300 packages, which kept them and gained the $runs added"
