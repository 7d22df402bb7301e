#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# packaging/release --check DIST FILE, for one download alone, beside the
# check of the whole release: each FILE given here must come out OK, with
# the SBOM beside it and no other file, from a chroot that holds fewer
# packages than BUILDINFO records, each at its recorded version; and from
# the archive, though it lacks a recorded version that FILE does not need.
#
#   tests/one_file_check.sh DIST [FILE...]
#
# FILE is by default the program archive of the CPU that DIST was built
# on, and each package that the release makes of it.
# DIST is a release that packaging/release made in this checkout.  The
# check runs in a clone, with a build/ of its own, so that it reuses no
# rebuild of this one; apt's downloads (build/chroot/) are linked into it,
# so that it downloads no package again.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source packaging/lib/buildinfo.sh
dist=$(realpath "$1")
shift
if ((!$#)); then
	mapfile -t built_on < <(built_on "$dist/BUILDINFO")
	((${#built_on[@]})) || { echo "FAIL: $dist/BUILDINFO names no CPU of the release that it was built on"; exit 1; }
	set -- "${built_on[@]}"
fi
mkdir -p build
work=$(mktemp -d "$PWD/build/one-file-check.XXXXXX")
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/clone" || exit 1
mkdir "$work/clone/build"
[[ ! -d build/chroot ]] || cp -al build/chroot "$work/clone/build/"
failures=0
mapfile -t recorded < <(recorded_packages "$dist/BUILDINFO")
recorded=${#recorded[@]}

for file; do
	log=$work/${file//\//_}.log
	start=$SECONDS
	touch "$work/started"
	(cd "$work/clone" && packaging/release --check "$dist" "$file") >"$log" 2>&1
	status=$?
	record=$(rebuilt_since "$work/clone" "$work/started")
	case $file in
	*.tar.gz | *.zip) expected=$(printf '%s\n' "$file" "${file%.*}.cdx.json" | sed 's/\.tar\.cdx\.json$/.cdx.json/' | LC_ALL=C sort) ;;
	*) expected=$file ;;
	esac
	held=
	[[ -z $record ]] || held=$(built_from "$record" packages)
	if ((status)); then
		echo "FAIL: $file: the check failed (exit $status)"
	elif [[ $(sed -n 's/: OK$//p' "$log" | LC_ALL=C sort) != "$expected" ]]; then
		echo "FAIL: $file: the files said to be OK are not $(tr '\n' ' ' <<<"$expected")"
	elif grep -q ': FAILED$' "$log"; then
		echo "FAIL: $file: a file FAILED"
	elif [[ -z $held ]] || ((held >= recorded)); then
		echo "FAIL: $file: the chroot held ${held:-an unknown number of} packages, not fewer than the $recorded recorded"
	else
		echo "ok: $file: $(tr '\n' ' ' <<<"$expected")OK, from $held of the $recorded recorded packages, in $((SECONDS - start)) s"
		continue
	fi
	tail -n 40 "$log"
	failures=$((failures + 1))
done

# A recorded version that the archive no longer serves, of a package that
# the first FILE does not need (the zip's): its check still builds from
# the archive, as the archive's indices say before the build.
mkdir "$work/lost"
cp "$dist/SHA256SUMS" "$work/lost/"
sed 's/^ zip (= [^)]*)/ zip (= 0.0-gone)/' "$dist/BUILDINFO" >"$work/lost/BUILDINFO"
log=$work/lost.log
touch "$work/started"
if ! grep -q '^ zip (= 0.0-gone)' "$work/lost/BUILDINFO"; then
	echo "FAIL: $dist/BUILDINFO records no zip"
	failures=$((failures + 1))
elif ! (cd "$work/clone" && packaging/release --check "$work/lost" "$1") >"$log" 2>&1; then
	echo "FAIL: $1, with zip's version lost: the check failed"
	tail -n 40 "$log"
	failures=$((failures + 1))
elif record=$(rebuilt_since "$work/clone" "$work/started") && [[ -z $record ]]; then
	echo "FAIL: $1, with zip's version lost: the check kept no record of what it was built from"
	failures=$((failures + 1))
elif [[ $(built_from "$record" from) != "the archive" ]] || ! grep -qx "$1: OK" "$log"; then
	echo "FAIL: $1, with zip's version lost: not OK from the archive, but from $(built_from "$record" from)"
	cat "$log"
	failures=$((failures + 1))
else
	echo "ok: $1, with zip's version lost: OK from the archive, $(built_from "$record" packages) packages"
fi

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "every file checked alone was OK"
