#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The release's apt repository as a Debian user meets it: in a clean
# chroot of each SUITE, the release's keyring and duration.sources are put
# where duration.sources says, its URIs pointed at the release served on
# 127.0.0.1 and nothing else changed; then apt, as it comes:
#
#   - refuses, and installs nothing, a repository that is not signed, one
#     signed by another key, one whose Packages has one byte changed, and
#     one whose .deb has one byte changed;
#   - installs duration from the release, which answers 125;
#   - takes, with apt-get upgrade, the same repository step run again on
#     the release's .deb files made a newer version here, and signed by
#     KEY.
#
#   tests/apt_check.sh DIST KEY SUITE...
#
# DIST is a release signed by gpg's key KEY (packaging/release --sign).
# Each case is a folder of its own, and the served address a link that
# the chroot's hook turns to the next one.  Run as the release's user;
# needs what packaging/lib/chroot.py needs, python3, apt-utils and gpg.
set -uo pipefail
cd "$(dirname "$0")/.."
source packaging/lib/answer.sh

if [[ ${1-} == --cases ]]; then
	# Inside mmdebstrap's customize hook: ROOT is the chroot, LINK the
	# link that its address serves.
	root=$2 link=$3 version=$4 newer=$5
	failures=0
	in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
	serve() { # CASE: its folder at the address, and nothing of the one before in apt's lists
		ln -sfn "$1" "$link"
		rm -f "$root"/var/lib/apt/lists/127.0.0.1_*
	}
	failed() {
		echo "FAIL: $1"
		sed 's/^/   /' "$root/tmp/apt.log"
		failures=$((failures + 1))
	}
	installed() { in_root dpkg-query -W -f '${db:Status-Abbrev}${Version}' duration 2>/dev/null; }
	refused() { # CASE PATTERN: apt-get update, unless the case is a .deb, and install fail, saying PATTERN
		local update=0 install=0
		serve "$1"
		in_root apt-get update >"$root/tmp/apt.log" 2>&1 || update=$?
		in_root apt-get install -y --no-install-recommends duration >>"$root/tmp/apt.log" 2>&1 || install=$?
		if [[ $1 != deb-changed && $update -eq 0 ]]; then
			failed "$1: apt-get update did not fail"
		elif [[ $install -eq 0 || $(installed) == ii* ]]; then
			failed "$1: duration was installed"
		elif ! grep -Eq -- "$2" "$root/tmp/apt.log"; then
			failed "$1: apt did not say $2"
		else
			echo "ok: $1: refused: $(grep -Eo -m 1 -- "$2" "$root/tmp/apt.log")"
		fi
	}
	answers() { # CASE VERSION
		local got
		got=$(printf '125\n' | in_root duration)
		if [[ $(installed) != "ii $2" ]]; then
			failed "$1: duration $2 is not what is installed: $(installed)"
		elif [[ $got != "$answer" ]]; then
			failed "$1: duration said: $got"
		else
			echo "ok: $1: duration $2 installed, and it answers 125"
		fi
	}
	refused unsigned 'is not signed'
	refused other-key 'NO_PUBKEY [0-9A-F]+|Missing key [0-9A-F]+'
	refused index-changed 'Hash Sum mismatch'
	refused deb-changed 'Hash Sum mismatch'
	serve release
	{ in_root apt-get update && in_root apt-get install -y --no-install-recommends duration; } >"$root/tmp/apt.log" 2>&1 ||
		failed "release: apt-get could not install duration"
	answers release "$version"
	serve newer
	{ in_root apt-get update && in_root apt-get upgrade -y; } >"$root/tmp/apt.log" 2>&1 ||
		failed "newer: apt-get upgrade failed"
	answers newer "$newer"
	exit $((failures > 0))
fi

[[ $# -ge 3 ]] || { echo "usage: tests/apt_check.sh DIST KEY SUITE..." >&2; exit 2; }
dist=$(realpath "$1") key=$2
shift 2
for tool in python3 apt-ftparchive gpg dpkg-deb mmdebstrap; do
	command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
[[ -f $dist/InRelease && -f $dist/duration.sources ]] || { echo "FAIL: $dist holds no signed apt repository"; exit 1; }
version=$(dpkg-deb -f "$(ls "$dist"/duration_*_"$(dpkg --print-architecture)".deb | head -n 1)" Version)
newer=$version+newer
source packaging/lib/workdir.sh
workdir apt-check
served=$work/served
# The hook, root of a user namespace, turns the link: to it this user's
# folder belongs to no one.
mkdir -m 0777 "$served"

step() { echo "== apt: $*"; }
step "the cases, each a folder of its own, from $dist"
mkdir "$served/release"
cp -a "$dist"/. "$served/release/"
for case in unsigned other-key index-changed deb-changed newer; do
	cp -a "$served/release" "$served/$case"
done
rm "$served/unsigned/InRelease"
# Another key, in a home of its own.
mkdir -m 0700 "$work/gnupg"
GNUPGHOME=$work/gnupg gpg --batch --quiet --passphrase '' --quick-gen-key 'not the maker <other@test.invalid>' ed25519 sign 1d &&
	GNUPGHOME=$work/gnupg packaging/repositories --sign other@test.invalid "$served/other-key" >/dev/null || exit 1
# One byte of each, the sums and signature left as published.
sed -i '0,/^Description: convert/s//Description: Convert/' "$served/index-changed/Packages"
cmp -s "$served/index-changed/Packages" "$served/release/Packages" && { echo "FAIL: no Description in Packages"; exit 1; }
deb=$(cd "$served/release" && ls duration_*_"$(dpkg --print-architecture)".deb)
python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(-1, 2); b = f.read(1); f.seek(-1, 2); f.write(bytes([b[0] ^ 1]))' \
	"$served/deb-changed/$deb"
# The next version: the release's .deb files with a higher Version, and
# the repository step run on them.
rm "$served/newer/"*.deb
for deb in "$served/release/"*.deb; do
	rm -rf "$work/deb"
	dpkg-deb -R "$deb" "$work/deb"
	sed -i "s/^Version: .*/Version: $newer/" "$work/deb/DEBIAN/control"
	dpkg-deb --root-owner-group -b "$work/deb" "$served/newer/duration_${newer}_$(dpkg-deb -f "$deb" Architecture).deb" >/dev/null
done
SOURCE_DATE_EPOCH=$(($(date -d "$(sed -n 's/^Date: //p' "$dist/Release")" +%s) + 60)) packaging/repositories apt "$served/newer" &&
	packaging/repositories --sign "$key" "$served/newer" || { echo "FAIL: the repository step failed on version $newer"; exit 1; }
# apt asks again for a file only where the server says it changed since
# the Last-Modified it was given, to the second: the next version's files
# are later than the release's, however soon after the release this runs.
touch -d "@$(($(stat -c %Y "$served/release/InRelease") + 2))" "$served/newer"/*

# Served on 127.0.0.1 alone, and for an hour at most.
timeout 3600 python3 -u -m http.server --bind 127.0.0.1 --directory "$served" 0 >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; GNUPGHOME=$work/gnupg gpgconf --kill all; rm -rf "$work"' EXIT
for _ in $(seq 50); do
	port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/server.log")
	[[ -n $port ]] && break
	sleep 0.1
done
[[ -n $port ]] || { cat "$work/server.log"; echo "FAIL: the server did not start"; exit 1; }
keyring=$(sed -n 's/^Signed-By: //p' "$dist/duration.sources")
sed "s|^URIs: .*|URIs: http://127.0.0.1:$port/address/|" "$dist/duration.sources" >"$work/duration.sources"
keyring_file=$work/$(basename "$keyring")
cp "$dist/$(basename "$keyring")" "$keyring_file" || { echo "FAIL: $dist has no keyring $(basename "$keyring")"; exit 1; }
chmod 0644 "$work/duration.sources" "$keyring_file"

failures=0
for suite in "$@"; do
	start=$SECONDS
	step "$suite: a clean chroot, the keyring in $(dirname "$keyring"), duration.sources pointed at 127.0.0.1:$port"
	status=passed
	in_background /usr/bin/python3 packaging/lib/chroot.py "$suite" "$work/chroot-$suite.log" --with-updates \
		--customize-hook="mkdir -p \"\$1$(dirname "$keyring")\"" \
		--customize-hook="copy-in $keyring_file $(dirname "$keyring")" \
		--customize-hook="copy-in $work/duration.sources /etc/apt/sources.list.d" \
		--customize-hook="$PWD/tests/apt_check.sh --cases \"\$1\" $served/address $version $newer" ||
		{ status=FAILED; failures=$((failures + 1)); }
	step "$suite: $status in $((SECONDS - start)) s"
done
((failures == 0)) || { echo "FAIL: apt on $failures of $# releases"; exit 1; }
echo "apt: every case behaved on $*"
