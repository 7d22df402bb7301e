#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The rebuild check of a later day, against a stand-in for
# snapshot.debian.org on 127.0.0.1 (tests/snapshot_server.py), whose one
# import apt-ftparchive makes here from the .deb files of the release's
# own chroot and musl's source, signed by a key made for the test, its
# updates and security suites past their Valid-Until:
#
#   - packaging/release --check DIST --snapshot URL --snapshot-keyring KEY
#     takes every recorded package from it and gives every file OK;
#   - with FILE, the tarball of the CPU that DIST was built on, it takes
#     only the packages that the chroot for FILE holds, fewer than those
#     recorded, and gives FILE and its SBOM OK, beside the whole check;
#   - with one recorded package left out of it, the check names that
#     package and version and builds nothing;
#   - signed by another key than KEY, it is refused, and nothing is built.
#
#   tests/snapshot_check.sh DIST
#
# DIST is a release that packaging/release made in this checkout, whose
# apt downloads (build/chroot/) hold its chroot's packages.  The checks run
# in a clone of the checkout, with a build/ of its own: nothing comes from
# this one's downloads or rebuilds.  Needs what packaging/release needs,
# python3, apt-utils and gpg.
set -uo pipefail
cd "$(dirname "$0")/.."
dist=$(realpath "$1")
for tool in python3 apt-ftparchive gpg dpkg-deb git; do
	command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
mkdir -p build
work=$(mktemp -d "$PWD/build/snapshot-check.XXXXXX")
chmod 0755 "$work"
server=
trap '[[ -z $server ]] || kill "$server" 2>/dev/null; GNUPGHOME=$work/gnupg gpgconf --kill all 2>/dev/null; rm -rf "$work"' EXIT
failures=0
failed() {
	echo "FAIL: $*"
	failures=$((failures + 1))
}
source packaging/lib/buildinfo.sh
# A time as a Release file gives it.
release_date() { LC_ALL=C date -u -d "$1" '+%a, %d %b %Y %H:%M:%S UTC'; }

buildinfo=$dist/BUILDINFO
suite=$(field "$buildinfo" Build-Distribution)
read=$(field "$buildinfo" Archive-Lists-Read)
[[ -n $suite && -n $read ]] || { echo "FAIL: $buildinfo records no archive state"; exit 1; }
recorded_packages "$buildinfo" | tr = ' ' | LC_ALL=C sort >"$work/recorded"
mapfile -t recorded <"$work/recorded"
recorded=${#recorded[@]}
musl_version=$(field "$buildinfo" Built-Using | sed -n 's/^musl (= \(.*\))$/\1/p')
native=$(dpkg --print-architecture)

echo "== snapshot: one import from the release's $recorded packages and musl $musl_version's source"
# The release's downloads, as NAME[:ARCH] VERSION FILE POOL-NAME: apt
# keeps an epoch in its file names, the archive's pool does not.
for deb in "build/chroot/apt-archives/$suite"/*.deb; do
	dpkg-deb --show --showformat '${Package} ${Architecture} ${Version}\n' "$deb" |
		awk -v native="$native" -v file="$deb" '{ name = $1; if ($2 != native && $2 != "all") name = name ":" $2
			pool = $3; sub(/^[0-9]+:/, "", pool); print name, $3, file, $1 "_" pool "_" $2 ".deb" }'
done | LC_ALL=C sort -u -k1,2 >"$work/downloaded"
missing=$(LC_ALL=C comm -23 <(awk '{ print $1 "=" $2 }' "$work/recorded" | LC_ALL=C sort) \
	<(awk '{ print $1 "=" $2 }' "$work/downloaded" | LC_ALL=C sort -u) | tr '\n' ' ')
[[ -z $missing ]] || { echo "FAIL: build/chroot/ lacks recorded packages: $missing"; exit 1; }
# musl's source, as apt-get source fetches it from this machine's archive.
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/musl"
/usr/bin/python3 packaging/lib/archives.py "$suite" all | sed 's/^deb /deb-src /' >"$work/apt/sources.list"
apt=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
	-o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o Debug::NoLocking=true)
[[ $suite != testing ]] || apt+=(-o Acquire::Check-Valid-Until=false)
{ apt-get "${apt[@]}" update && (cd "$work/musl" && apt-get "${apt[@]}" source --download-only "musl=$musl_version"); } \
	>"$work/musl.log" 2>&1 || { cat "$work/musl.log"; echo "FAIL: no source of musl $musl_version"; exit 1; }

mkdir -m 0700 "$work/gnupg"
for who in snapshot other; do
	GNUPGHOME=$work/gnupg gpg --batch --quiet --passphrase '' --quick-gen-key "test $who <$who@test.invalid>" ed25519 sign 1d ||
		exit 1
done
GNUPGHOME=$work/gnupg gpg --export snapshot@test.invalid >"$work/snapshot-key.gpg"
chmod 0644 "$work/snapshot-key.gpg"

# An import of each recorded suite, a minute before the lists were read,
# in TREE/archive/: every Release of the date recorded, the updates and
# security suites past their Valid-Until, and every package in the
# release's own suite, but LEFT_OUT.  Its index is made once, for the same
# pool in every tree.
import=$(stamp "$(stamp_date "$read") - 1 minute")
architectures=$(awk -v native="$native" '{ n = split($1, a, ":"); print (n > 1 ? a[2] : native) }' "$work/recorded" | LC_ALL=C sort -u | tr '\n' ' ')
mkdir -p "$work/pool/pool/main"
while read -r _ _ file pool; do ln -f "$file" "$work/pool/pool/main/$pool"; done <"$work/downloaded"
ln -f "$work/musl"/* "$work/pool/pool/main/"
(cd "$work/pool" && apt-ftparchive packages pool/main && apt-ftparchive sources pool/main >Sources) >"$work/pool/Packages" 2>"$work/ftparchive.log" ||
	{ cat "$work/ftparchive.log"; echo "FAIL: apt-ftparchive could not index the pool"; exit 1; }
stanzas() { # PATTERN FILE: the paragraphs of FILE that match PATTERN, or with !PATTERN those that do not
	awk -v pattern="$1" 'BEGIN { RS = ""; ORS = "\n\n"; keep = sub(/^!/, "", pattern) == 0 } ($0 ~ pattern) == keep' "$2"
}
make_import() { # TREE KEY [LEFT_OUT]
	local tree=$1 key=$2 left_out=${3-} archive name date components top arch until
	while read -r archive name date _ components; do
		top=$tree/archive/$archive/$import
		mkdir -p "$top"
		: >"$work/Packages" && : >"$work/Sources"
		if [[ $name == "$suite" ]]; then
			cp -al "$work/pool/pool" "$top/"
			cp "$work/pool/Sources" "$work/Sources"
			if [[ -n $left_out ]]; then
				rm "$top/pool/main/${left_out}_"*.deb
				stanzas "!(^|\n)Package: $left_out(\n|\$)" "$work/pool/Packages" >"$work/Packages"
			else
				cp "$work/pool/Packages" "$work/Packages"
			fi
		fi
		for arch in $architectures; do
			mkdir -p "$top/dists/$name/main/binary-$arch"
			stanzas "(^|\n)Architecture: ($arch|all)(\n|\$)" "$work/Packages" >"$top/dists/$name/main/binary-$arch/Packages"
		done
		mkdir -p "$top/dists/$name/main/source"
		cp "$work/Sources" "$top/dists/$name/main/source/Sources"
		until=()
		[[ $name == "$suite" ]] ||
			until=(-o APT::FTPArchive::Release::Valid-Until="$(release_date "$(stamp_date "$date") + 1 minute")")
		apt-ftparchive -o APT::FTPArchive::Release::Origin=Debian -o APT::FTPArchive::Release::Label="$archive" \
			-o APT::FTPArchive::Release::Suite="$name" -o APT::FTPArchive::Release::Codename="$name" \
			-o APT::FTPArchive::Release::Components="$components" -o APT::FTPArchive::Release::Architectures="${architectures% }" \
			-o APT::FTPArchive::Release::Date="$(release_date "$(stamp_date "$date")")" \
			"${until[@]}" release "$top/dists/$name" >"$work/Release"
		mv "$work/Release" "$top/dists/$name/Release"
		GNUPGHOME=$work/gnupg gpg --batch --quiet --local-user "$key@test.invalid" --digest-algo SHA512 --clearsign \
			--output "$top/dists/$name/InRelease" "$top/dists/$name/Release" || return 1
	done < <(archive_suites "$buildinfo")
}
left_out=make
make_import "$work/tree/whole" snapshot &&
	make_import "$work/tree/one-file" snapshot &&
	make_import "$work/tree/without-$left_out" snapshot "$left_out" &&
	make_import "$work/tree/other-key" other || { echo "FAIL: the imports could not be made"; exit 1; }
recorded_left_out=$(awk -v name="$left_out" '$1 == name { print $2 }' "$work/recorded")
[[ -n $recorded_left_out ]] || { echo "FAIL: BUILDINFO records no $left_out"; exit 1; }

# Its log names the tree of each request, and each check has a tree of
# its own.
python3 -u tests/snapshot_server.py "$work/tree" 5400 >"$work/port" 2>>"$work/server.log" &
server=$!
for _ in $(seq 50); do
	port=$(cat "$work/port")
	[[ -n $port ]] && break
	sleep 0.1
done
[[ -n $port ]] || { cat "$work/server.log"; echo "FAIL: the server did not start"; exit 1; }
url=http://127.0.0.1:$port

# A clone for the check of one file, which must fetch what it needs, and
# one for the others.
git clone -q . "$work/clone" && git clone -q . "$work/clone-one-file" || exit 1
check() { # NAME TREE OPTION...: packaging/release --check from TREE, in the clone (CLONE)
	local name=$1 tree=$2
	shift 2
	(cd "${clone:-$work/clone}" && packaging/release --check "$dist" --snapshot "$url/$tree" "$@") >"$work/$name.log" 2>&1
}
fetched() { # TREE: the .deb files fetched from TREE, which one check alone uses
	grep -Eo "\"GET /$1/archive/[^ ]*/pool/main/[^ ]*\.deb HTTP" "$work/server.log" | sort -u | wc -l
}
expect_refused() { # NAME STATUS PATTERN...
	local name=$1 status=$2 pattern
	shift 2
	if ((status == 0)); then
		failed "$name: the check passed"
	elif grep -q '^== release: [^ ]*, by packaging/parts/' "$work/$name.log"; then
		failed "$name: something was built"
	else
		for pattern; do
			grep -Eq -- "$pattern" "$work/$name.log" || { failed "$name: it did not say $pattern"; return; }
		done
		echo "ok: $name: refused, nothing built: $(grep -E -m 1 -- "$1" "$work/$name.log")"
		return
	fi
	tail -n 30 "$work/$name.log"
}

status=0
check "without-$left_out" "without-$left_out" --snapshot-keyring "$work/snapshot-key.gpg" || status=$?
expect_refused "without-$left_out" "$status" "$left_out.*: not in the archive" \
	"cannot be installed from the snapshot archive at $url/without-$left_out; nothing was built"
status=0
check other-key other-key --snapshot-keyring "$work/snapshot-key.gpg" || status=$?
expect_refused other-key "$status" 'NO_PUBKEY|not signed|Missing key' "cannot be installed from the snapshot archive at $url/other-key; nothing was built"

tarball=$(built_on "$buildinfo" | sed -n 1p) || { echo "FAIL: $buildinfo names no CPU of the release that it was built on"; exit 1; }
# One file, beside the whole release.
touch "$work/started"
clone=$work/clone-one-file check one-file one-file --snapshot-keyring "$work/snapshot-key.gpg" "$tarball" &
one_file=$!
start=$SECONDS
status=0
check whole whole --snapshot-keyring "$work/snapshot-key.gpg" || status=$?
mapfile -t listed < <(/usr/bin/python3 packaging/lib/sums.py "$dist/SHA256SUMS" names)
fetched=$(fetched whole)
record=$(rebuilt_since "$work/clone" "$work/started")
# The check passes only where every listed file is OK.
if ((status)); then
	tail -n 40 "$work/whole.log"
	failed "whole: the check failed"
elif [[ -z $record ]] || [[ $(built_from "$record" from) != "the snapshot archive at $url/whole" ]]; then
	failed "whole: not built from the snapshot archive at $url/whole, but from ${record:+$(built_from "$record" from)}"
elif ((fetched != recorded || $(built_from "$record" packages) != recorded)); then
	failed "whole: $fetched packages were fetched from the snapshot, for a chroot of $(built_from "$record" packages), not the $recorded recorded"
else
	grep -E "^  [a-z-]+ [a-z-]+ at [0-9T]+Z: " "$work/whole.log"
	echo "ok: whole: every one of the ${#listed[@]} files OK, all $fetched packages from $url/whole, in $((SECONDS - start)) s"
fi

status=0
wait "$one_file" || status=$?
fetched=$(fetched one-file)
record=$(rebuilt_since "$work/clone-one-file" "$work/started")
held=
[[ -z $record ]] || held=$(built_from "$record" packages)
if ((status)); then
	tail -n 40 "$work/one-file.log"
	failed "one-file: the check of $tarball failed"
elif [[ $(sed -n 's/: OK$//p' "$work/one-file.log" | tr '\n' ' ') != "$tarball ${tarball%.tar.gz}.cdx.json " ]]; then
	cat "$work/one-file.log"
	failed "one-file: not $tarball and its SBOM alone OK"
elif [[ -z $held ]] || ((fetched != held || held >= recorded)); then
	failed "one-file: $fetched packages fetched, for a chroot of ${held:-an unknown number of} packages of the $recorded recorded"
else
	echo "ok: one-file: $tarball and its SBOM OK, from $fetched of the $recorded recorded packages, beside the whole"
fi

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "all snapshot checks behaved"
