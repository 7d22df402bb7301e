#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# packaging/release --check against release folders that must fail, after
# the check of the real release has passed:
#
#   tests/release_check.sh DIST KEY [TAR]
#
# With TAR, the chroot kept by packaging/release --chroot TAR that DIST
# was made in, later than TAR was: DIST's BUILDINFO records the archive
# state of TAR's package lists, which its packages came from, not that of
# the later day.
#
# DIST is a release that `packaging/release --check DIST` has just rebuilt,
# so the folders made here from it reuse that rebuild, except the one whose
# BUILDINFO records a version that does not exist, which must stop before
# anything is built.  A kind's own cases are in its folder
# (packaging/parts/KIND/release-cases.sh), sourced here, with expect and
# sums.  Each check of the whole release is asked to sign
# with gpg's key KEY, and none may: SHA256SUMS.sig stays as it was.  Run
# as the check's user.
set -uo pipefail
cd "$(dirname "$0")/.."
source packaging/lib/cpus.sh
source packaging/lib/buildinfo.sh
dist=$(realpath "$1")
key=$2
chroot_tar=${3-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
sums() { /usr/bin/python3 packaging/lib/sums.py "$@"; }
# The files of LOG's check said to be VERDICT, OK or FAILED, sorted.
said() { sed -En "s/: ($2)\$//p" "$1" | LC_ALL=C sort; }
listed_but() { sums "$dist/SHA256SUMS" names | grep -vxF "$1" | LC_ALL=C sort; }

expect() { # NAME STATUS PATTERN... : the check's status and lines of its output, of FILES alone where set
	local name=$1 want=$2 got pattern
	shift 2
	local signatures sign=(--sign "$key")
	signatures=$(sha256sum 2>/dev/null <"$work/$name/SHA256SUMS.sig")
	[[ -z ${FILES-} ]] || sign=()
	# shellcheck disable=SC2086 # FILES are names without spaces
	packaging/release --check "$work/$name" "${sign[@]}" ${FILES-} >"$work/$name.log" 2>&1
	got=$?
	if [[ $(sha256sum 2>/dev/null <"$work/$name/SHA256SUMS.sig") != "$signatures" ]]; then
		echo "FAIL: $name: the check failed, but SHA256SUMS.sig was signed"
		failures=$((failures + 1))
		return
	fi
	if [[ $got -ne $want ]]; then
		echo "FAIL: $name: exit $got, expected $want"
		tail -n 20 "$work/$name.log"
		failures=$((failures + 1))
		return
	fi
	for pattern; do
		if [[ $pattern == '!'* ]]; then
			! grep -Eq -- "${pattern#!}" "$work/$name.log" && continue
		else
			grep -Eq -- "$pattern" "$work/$name.log" && continue
		fi
		echo "FAIL: $name: output does not match $pattern"
		cat "$work/$name.log"
		failures=$((failures + 1))
		return
	done
	echo "ok: $name"
}

# The program of the CPU that the release was built on replaced, and its
# line in SHA256SUMS with it, as whoever replaced it would: the rebuild
# shows it.  Every other listed file stays OK, and the keyring is FAILED:
# its keys signed the sums before.
tarball=$(built_on "$dist/BUILDINFO" | sed -n 1p) || { echo "FAIL: $dist/BUILDINFO names no CPU of the release that it was built on"; exit 1; }
cp -r "$dist" "$work/replaced"
printf 'x' >>"$work/replaced/$tarball"
sums "$work/replaced/SHA256SUMS" resum "$tarball" || exit 1
expect replaced 1 "^$tarball: FAILED\$" '^duration-archive-keyring.asc: FAILED$' 'none of its keys made a signature in SHA256SUMS.sig'
[[ $(said "$work/replaced.log" OK) == "$(listed_but "$tarball")" ]] ||
	{ echo "FAIL: replaced: not every other file is OK"; failures=$((failures + 1)); }
# The same, checked alone: the tarball FAILED, its SBOM OK, and no other
# file said to be either.  A file that is OK alone passes.
cp -r "$work/replaced" "$work/replaced-alone"
FILES=$tarball expect replaced-alone 1 "^$tarball: FAILED\$" "^${tarball%.tar.gz}.cdx.json: OK\$"
[[ $(said "$work/replaced-alone.log" 'OK|FAILED') == "$(printf '%s\n' "$tarball" "${tarball%.tar.gz}.cdx.json" | LC_ALL=C sort)" ]] ||
	{ echo "FAIL: replaced-alone: files besides the tarball and its SBOM were judged"; failures=$((failures + 1)); }
other=duration-$(field "$dist/BUILDINFO" Version).tar.gz
cp -r "$work/replaced" "$work/replaced-other"
FILES=$other expect replaced-other 0 "^$other: OK\$" "!^$tarball: "

# A program whose archive lacks musl's notice, with its sum made to
# match, as a packer who dropped it would publish it: the rebuild, whose
# archive has every notice, shows it.  A CPU whose musl the release
# builds, where there is one.
notice_cpu=$({ cpus_where musl-dev built; cpus; } | head -n 1)
notice_tarball=$(cd "$dist" && ls duration-*-"$notice_cpu"-linux.tar.gz)
name=${notice_tarball%.tar.gz}
cp -r "$dist" "$work/notice-gone"
mkdir "$work/unpacked"
tar -C "$work/unpacked" -xzf "$dist/$notice_tarball"
grep -qx '==== /usr/share/doc/musl-dev/copyright' "$work/unpacked/$name/NOTICES" ||
	{ echo "FAIL: $notice_tarball has no notice of musl"; exit 1; }
awk '/^==== / { skip = ($0 == "==== /usr/share/doc/musl-dev/copyright") } !skip' \
	"$work/unpacked/$name/NOTICES" >"$work/NOTICES" && mv "$work/NOTICES" "$work/unpacked/$name/NOTICES"
tar -C "$work/unpacked" --sort=name --owner=0 --group=0 --numeric-owner --format=ustar -cf - "$name" |
	gzip -9n >"$work/notice-gone/$notice_tarball"
sums "$work/notice-gone/SHA256SUMS" resum "$notice_tarball" || exit 1
expect notice-gone 1 "^$notice_tarball: FAILED\$" "^$notice_tarball: how it differs, by diffoscope: "
# diffoscope's report has a part for the member that differs, which shows
# how.
report=$(sed -n "s/^$notice_tarball: how it differs, by diffoscope: //p" "$work/notice-gone.log")
if [[ ! -s $report ]]; then
	echo "FAIL: notice-gone: no report of diffoscope's"
	failures=$((failures + 1))
elif ! grep -q -- "── $name/NOTICES\$" "$report"; then
	echo "FAIL: notice-gone: diffoscope's report has no part for $name/NOTICES"
	failures=$((failures + 1))
else
	echo "ok: notice-gone: diffoscope's report names $name/NOTICES"
fi

# An SBOM beside its archive that is no longer the one inside it, its sum
# made to match: the rebuild, whose SBOM is the archive's, shows it, and
# the archive stays OK.
sbom=${tarball%.tar.gz}.cdx.json
cp -r "$dist" "$work/sbom-changed"
sed -i '0,/"version": "[^"]*"/s//"version": "0.0.0"/' "$work/sbom-changed/$sbom"
tar -xzOf "$dist/$tarball" "${tarball%.tar.gz}/$sbom" | cmp -s - "$work/sbom-changed/$sbom" &&
	{ echo "FAIL: the changed SBOM is still the one inside $tarball"; exit 1; }
sums "$work/sbom-changed/SHA256SUMS" resum "$sbom" || exit 1
expect sbom-changed 1 "^$sbom: FAILED\$" "^$tarball: OK\$"

# A SHA256SUMS that speaks for less or more than the rebuild makes, or
# lists the same sums in another order: the check passes only where the
# two agree line for line.
left_out=$(sums "$dist/SHA256SUMS" names | head -n 1)
cp -r "$dist" "$work/left-out"
sums "$work/left-out/SHA256SUMS" drop "$left_out" || exit 1
expect left-out 1 "^$left_out: FAILED\$" 'the rebuild makes it, and .* does not list it'
[[ $(said "$work/left-out.log" OK) == "$(listed_but "$left_out")" ]] ||
	{ echo "FAIL: left-out: not every listed file is OK"; failures=$((failures + 1)); }
cp -r "$dist" "$work/extra"
echo extra >"$work/extra/duration-extra.txt"
(cd "$work/extra" && sha256sum duration-extra.txt >>SHA256SUMS)
expect extra 1 '^duration-extra.txt: FAILED$' 'the rebuild makes no such file'
cp -r "$dist" "$work/reordered"
LC_ALL=C sort -r "$dist/SHA256SUMS" >"$work/reordered/SHA256SUMS"
# Every file is OK, and the keyring FAILED: its keys signed the sums in
# their order.
expect reordered 1 'not as the rebuild.s SHA256SUMS does' '^duration-archive-keyring.asc: FAILED$'
[[ $(said "$work/reordered.log" FAILED) == duration-archive-keyring.asc ]] ||
	{ echo "FAIL: reordered: a file besides the keyring FAILED"; failures=$((failures + 1)); }

# Each kind's own cases, of what its packages carry, where it has them.
for cases in packaging/parts/*/release-cases.sh; do
	# shellcheck source=/dev/null
	source "$cases"
done

# A download damaged on its way, against the published sums.
cp -r "$dist" "$work/damaged"
printf 'x' >>"$work/damaged/$tarball"
expect damaged 1 "^$tarball: FAILED\$"

# A recorded version that the archive does not have: a clear error that
# names it, then the snapshot archive, which cannot be reached here, and
# nothing built.
mkdir "$work/gone"
cp "$dist/SHA256SUMS" "$work/gone/"
sed 's/^ make (= [^)]*)/ make (= 0.0-gone)/' "$dist/BUILDINFO" >"$work/gone/BUILDINFO"
grep -q '^ make (= 0.0-gone)' "$work/gone/BUILDINFO" || { echo "FAIL: no make in BUILDINFO"; exit 1; }
expect gone 1 'make 0.0-gone: not in the archive' 'so the snapshot archive' \
	'does not serve http://snapshot.debian.org/archive/debian(-security)?/[0-9]{8}T[0-9]{6}Z/dists/' '!== release: [^ ]*, by packaging/parts/'

# The same for a package that a file checked alone needs only because
# what it needs depends on it: the archive's indices, read before the
# build, lack its recorded version, so the snapshot archive is asked.
mkdir "$work/gone-dependency"
cp "$dist/SHA256SUMS" "$work/gone-dependency/"
sed 's/^ libc6 (= [^)]*)/ libc6 (= 0.0-gone)/' "$dist/BUILDINFO" >"$work/gone-dependency/BUILDINFO"
grep -q '^ libc6 (= 0.0-gone)' "$work/gone-dependency/BUILDINFO" || { echo "FAIL: no libc6 in BUILDINFO"; exit 1; }
FILES=$tarball expect gone-dependency 1 'libc6 0.0-gone: not in the archive' 'so the snapshot archive' \
	'does not serve http://snapshot.debian.org/' '!== release: [^ ]*, by packaging/parts/'

# A commit that this checkout does not have.
mkdir "$work/unknown"
cp "$dist/SHA256SUMS" "$work/unknown/"
sed "s/^Commit: .*/Commit: $(printf '0%.0s' {1..40})/" "$dist/BUILDINFO" >"$work/unknown/BUILDINFO"
expect unknown 1 'is not in this checkout'

if [[ -n $chroot_tar ]]; then
	tar -xOf "$chroot_tar" ./build/archive-state >"$work/tar-state" || { echo "FAIL: $chroot_tar holds no archive state"; exit 1; }
	archive_state "$dist/BUILDINFO" >"$work/recorded-state"
	if ! grep -q '^Archive-Suites:$' "$work/tar-state"; then
		echo "FAIL: kept-chroot: $chroot_tar's archive state has no suites"
		failures=$((failures + 1))
	elif ! diff -u "$work/tar-state" "$work/recorded-state"; then
		echo "FAIL: kept-chroot: BUILDINFO does not record the archive state of $chroot_tar"
		failures=$((failures + 1))
	else
		echo "ok: kept-chroot: BUILDINFO records $chroot_tar's archive state, $(grep '^Archive-Lists-Read' "$work/tar-state")"
	fi
fi

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "all release checks behaved"
