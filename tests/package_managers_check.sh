#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The release's RPM and pacman repositories, and its RPM and pacman
# package of this machine's CPU, as a user of Fedora, openSUSE or Arch
# meets them: the README's commands, as written but for the address and
# the root, run with Debian's dnf, zypper and pacman, each time into an
# empty root of its own (dnf's --installroot, zypper's --root, pacman's
# RootDir), from the release served on 127.0.0.1.  Each package manager
# itself:
#
#   - refuses, and installs nothing, a repository that is not signed, one
#     signed by another key, one whose index has one byte changed (RPM's
#     primary.xml.gz, pacman's duration.db), and one whose package has one
#     byte changed, each as the release signed it but for that;
#   - installs duration from a repository of an older version, made here
#     by packaging/repositories, signed by KEY, which answers 125;
#   - updates it to the release, which answers 125, and removes it, and
#     nothing of it is left;
#   - installs the downloaded package alone, and removes it.
#
#   tests/package_managers_check.sh DIST KEY
#
# DIST is a release signed by gpg's key KEY (packaging/release --sign),
# made in this checkout.  zypper's root holds one other package, as a
# system does: Debian's zypper fails to read back an rpm database that
# removing the last package left empty.  pacman's root has its keyring
# made, as an Arch system has.  The installs run as root, or as a normal
# user in a user namespace of its own (unshare -r), where files can be
# root's.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
top=$PWD
source packaging/lib/answer.sh
source packaging/lib/cpus.sh

# The README's lines of the Nth block of its SECTION.
readme_block() { # SECTION N
	awk -v section="### $1" -v want="$2" '$0 == section { on = 1; next } on && /^#/ { exit }
		on && /^```/ { n++; next } on && n == 2 * want - 1' "$top/README.md"
}

if [[ ${1-} == --cases ]]; then
	# As root, or root of a user namespace: WORK is the run's folder,
	# PORT that of the server of WORK/served/address.
	work=$2 port=$3 version=$4 older=$5 cpu=$6 fingerprint=$7
	failures=0
	failed() {
		echo "FAIL: $tool: $*"
		sed 's/^/   /' "$log"
		failures=$((failures + 1))
	}
	# The package managers, pointed at the root; the README's commands
	# are otherwise run as written.
	sudo() { "$@"; }
	dnf() { command dnf --installroot="$root" --setopt=reposdir="$root/etc/yum.repos.d" --releasever=/ -y "${refresh[@]}" "$@"; }
	zypper() { command zypper --root "$root" --non-interactive "$@"; }
	rpm() { command rpm --root "$root" "$@"; }
	pacman() { command pacman --config "$root/etc/pacman.conf" --noconfirm "$@"; }
	pacman-key() { command pacman-key --config "$root/etc/pacman.conf" "$@"; }
	serve() { ln -sfn "$1" "$work/served/address"; }
	run_block() { # SECTION N [TOOL]: its lines, each that starts with TOOL where given
		local line
		while IFS= read -r line; do
			[[ -z ${3-} || $line == "sudo $3 "* ]] || continue
			line=${line//\/etc\//$root/etc/} line=${line//VERSION/$version} line=${line//ARCH/$arch}
			eval "${line//FINGERPRINT/$fingerprint}" || return 1
		done < <(readme_block "$1" "$2")
	}
	fresh_root() { # the tool's empty root, as its system would have it
		root=$work/root
		[[ ! -d $root/etc/pacman.d/gnupg ]] || gpgconf --homedir "$root/etc/pacman.d/gnupg" --kill all
		rm -rf "$root" && cp -a "$work/empty-$tool" "$root"
	}
	installed() {
		case $tool in
		pacman) pacman -Q duration 2>/dev/null | sed -n 's/^duration \(.*\)-1$/\1/p' ;;
		*) rpm -q --quiet duration && rpm -q --qf '%{VERSION}' duration ;;
		esac
	}
	answers() { # WHAT VERSION
		local got
		got=$(printf '125\n' | "$root/usr/bin/duration" 2>&1)
		if [[ $(installed) != "$2" ]]; then
			failed "$1: duration $2 is not what is installed: $(installed)"
		elif [[ $got != "$answer" ]]; then
			failed "$1: the installed program said: $got"
		else
			echo "ok: $tool: $1: duration $2 installed, and it answers 125"
			return 0
		fi
		return 1
	}
	removed() { # WHAT
		local left
		case $tool in
		pacman) pacman -R duration ;;
		*) "$tool" remove duration ;;
		esac >>"$log" 2>&1 || { failed "$1: removing duration failed"; return; }
		left=$([[ ! -d $root/usr ]] || find "$root/usr" -name 'duration*')
		[[ -z $left ]] || { failed "$1: removed, it left: $left"; return; }
		echo "ok: $tool: $1: removed, and nothing of it is left"
	}

	# The roots to copy: zypper's with one package, pacman's with its
	# settings and keyring.
	mkdir -p "$work/empty-dnf/etc/yum.repos.d" "$work/empty-zypper/etc/zypp/repos.d"
	command rpm --root "$work/empty-zypper" -i "$work/base/RPMS/noarch/base-1-1.noarch.rpm" >"$work/base.log" 2>&1 ||
		{ cat "$work/base.log"; echo "FAIL: zypper: no package of nothing in its root"; exit 1; }
	# pacman's settings name its root: the path that each case's has.
	root=$work/root
	mkdir -p "$root/var/lib/pacman" "$root/var/cache/pacman/pkg" "$root/etc/pacman.d"
	printf '%s\n' '[options]' "RootDir = $root/" "DBPath = $root/var/lib/pacman/" "CacheDir = $root/var/cache/pacman/pkg/" \
		"GPGDir = $root/etc/pacman.d/gnupg/" "HookDir = $root/etc/pacman.d/hooks/" "LogFile = $root/var/log/pacman.log" \
		"Architecture = $(cpu_field "$cpu" pacman)" 'SigLevel = Required DatabaseOptional' 'LocalFileSigLevel = Optional' \
		>"$root/etc/pacman.conf"
	pacman-key --init >"$work/keyring.log" 2>&1 || { cat "$work/keyring.log"; echo "FAIL: pacman-key --init failed"; exit 1; }
	gpgconf --homedir "$root/etc/pacman.d/gnupg" --kill all
	mv "$root" "$work/empty-pacman"

	# What each says when it refuses a case, and where its commands are.
	declare -A says=(
		[dnf:unsigned]='GPG signature is not available' [dnf:other-key]='Bad GPG signature'
		[dnf:index-changed]='Downloading error\(s\): repodata/primary.xml.gz' [dnf:package-changed]="checksum doesn't match"
		[zypper:unsigned]="'repomd.xml' from repository 'duration' is unsigned"
		[zypper:other-key]="'repomd.xml' from repository 'duration' is signed with an unknown key"
		[zypper:index-changed]="Can't provide ./repodata/primary.xml.gz" [zypper:package-changed]='wrong checksum'
		[pacman:unsigned]="failed retrieving file 'duration.db.sig'" [pacman:other-key]='key "[0-9A-F]+" is unknown'
		[pacman:index-changed]='signature from ".*" is invalid' [pacman:package-changed]='invalid or corrupted package \(checksum\)'
	)
	declare -A repository=([dnf]=1 [zypper]=2 [pacman]=1) download=([dnf]=3 [zypper]=3 [pacman]=2)
	declare -A section=([dnf]="With dnf or zypper" [zypper]="With dnf or zypper" [pacman]="With pacman")
	declare -A update=([dnf]="dnf upgrade" [zypper]="zypper update" [pacman]="pacman -Syu")
	# The older repository's metadata is seconds old here, not days: dnf
	# and zypper are told to read it again, as they would by then.
	declare -A refresh_first=([dnf]="" [zypper]="zypper refresh" [pacman]="")
	declare -A arch_of=([dnf]=$(cpu_field "$cpu" rpm) [zypper]=$(cpu_field "$cpu" rpm) [pacman]=$(cpu_field "$cpu" pacman))
	cd "$work/download" || exit 1
	for tool in dnf zypper pacman; do
		log=$work/$tool.log arch=${arch_of[$tool]} refresh=()
		[[ $arch != - ]] || { echo "skipped: $tool: the release has no package of $cpu for it"; continue; }
		readme_block "${section[$tool]}" "${repository[$tool]}" | grep -q "^sudo $tool " ||
			{ echo "FAIL: README.md has not its commands for $tool's repository"; failures=$((failures + 1)); continue; }
		for case in unsigned other-key index-changed package-changed; do
			fresh_root
			serve "$case"
			status=0
			run_block "${section[$tool]}" "${repository[$tool]}" >"$log" 2>&1 || status=$?
			if ((status == 0)); then
				failed "$case: the README's commands did not fail"
			elif [[ -e $root/usr/bin/duration || -n $(installed) ]]; then
				failed "$case: duration was installed: $(installed)"
			elif ! grep -Eq -- "${says[$tool:$case]}" "$log"; then
				failed "$case: $tool did not say ${says[$tool:$case]}"
			else
				echo "ok: $tool: $case: refused: $(grep -Eo -m 1 -- "${says[$tool:$case]}" "$log")"
			fi
		done
		fresh_root
		serve older
		run_block "${section[$tool]}" "${repository[$tool]}" >"$log" 2>&1 || { failed "older: the README's commands failed"; continue; }
		answers "the repository of version $older" "$older" || continue
		serve release
		refresh=(--refresh)
		{ eval "${refresh_first[$tool]}" && eval "${update[$tool]}"; } >"$log" 2>&1 || { failed "release: ${update[$tool]} failed"; continue; }
		answers "${update[$tool]} from the release's repository" "$version" && removed "the release's repository"
		fresh_root
		run_block "${section[$tool]}" "${download[$tool]}" "$tool" >"$log" 2>&1 || { failed "download: the README's command failed"; continue; }
		answers "the downloaded package" "$version" && removed "the downloaded package"
	done
	gpgconf --homedir "$root/etc/pacman.d/gnupg" --kill all 2>/dev/null
	exit $((failures > 0))
fi

[[ $# -eq 2 ]] || { echo "usage: tests/package_managers_check.sh DIST KEY" >&2; exit 2; }
dist=$(realpath "$1") key=$2
for tool in dnf zypper rpm rpmbuild pacman pacman-key repo-add createrepo_c bsdtar zstd gpg python3; do
	command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
[[ -f $dist/repodata/repomd.xml.asc && -f $dist/duration.repo && -f $dist/duration.pacman.conf ]] ||
	{ echo "FAIL: $dist holds no signed RPM and pacman repositories"; exit 1; }
version=$(dpkg-parsechangelog -S Version) older=0
cpu=$(cpus_where debian "$(dpkg --print-architecture)")
rpm_arch=$(cpu_field "$cpu" rpm) pacman_arch=$(cpu_field "$cpu" pacman)
fingerprint=$(gpg --batch --with-colons --fingerprint "$key" | awk -F: '$1 == "fpr" { print $10; exit }')
[[ -n $fingerprint ]] || { echo "FAIL: gpg has no key $key"; exit 1; }
epoch=$(sed -n 's/^Source-Date-Epoch: //p' "$dist/BUILDINFO")
work=$(mktemp -d)
trap 'kill "${server-}" 2>/dev/null; GNUPGHOME=$work/gnupg gpgconf --kill all; rm -rf "$work"' EXIT
served=$work/served
mkdir -p "$served" "$work/base"

step() { echo "== package managers: $*"; }
step "the cases, each a folder of its own, from $dist"
cp -a "$dist" "$served/release"
for case in unsigned other-key index-changed package-changed; do
	cp -a "$served/release" "$served/$case"
done
rm "$served/unsigned/repodata/repomd.xml.asc" "$served/unsigned/pacman/"*/*.sig
mkdir -m 0700 "$work/gnupg"
GNUPGHOME=$work/gnupg gpg --batch --quiet --passphrase '' --quick-gen-key 'not the maker <other@test.invalid>' ed25519 sign 1d &&
	GNUPGHOME=$work/gnupg packaging/repositories --sign other@test.invalid "$served/other-key" >/dev/null || exit 1
# One byte of an index, and of a package, each with the sums and
# signatures as published.
changed=$served/index-changed
gzip -dc "$changed/repodata/primary.xml.gz" | sed '0,/<summary>C/s//<summary>c/' | gzip -9n >"$work/primary.xml.gz"
mv "$work/primary.xml.gz" "$changed/repodata/"
if [[ $pacman_arch != - ]]; then
	mkdir "$work/db"
	bsdtar -xf "$changed/pacman/$pacman_arch/duration.db" -C "$work/db"
	sed -i '/^%DESC%$/{n; s/^C/c/}' "$work/db"/*/desc
	(cd "$work/db" && bsdtar -czf "$changed/pacman/$pacman_arch/duration.db" -- *)
	cmp -s "$changed/pacman/$pacman_arch/duration.db" "$dist/pacman/$pacman_arch/duration.db" && { echo "FAIL: the test did not change duration.db"; exit 1; }
fi
cmp -s <(gzip -dc "$changed/repodata/primary.xml.gz") <(gzip -dc "$dist/repodata/primary.xml.gz") && { echo "FAIL: the test did not change primary.xml.gz"; exit 1; }
for package in "$served"/package-changed/duration-*."$rpm_arch".rpm "$served/package-changed/pacman/$pacman_arch"/*.pkg.tar.zst; do
	[[ ! -f $package ]] || python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(-1, 2); b = f.read(1); f.seek(-1, 2); f.write(bytes([b[0] ^ 1]))' "$package"
done

# The older version: this CPU's RPM built again from packaging/duration.spec
# with its program, and its pacman package with the version it records
# changed; a repository of each, as the release makes them, signed by KEY.
step "an older version, $older, and its repositories, signed by $key"
mkdir "$served/older" "$work/tree" "$work/about"
tar -xzf "$dist/duration-$version-$cpu-linux.tar.gz" -C "$work/tree" || exit 1
printf '%s\n' 'An older version.' >"$work/about/description"
printf '%s\n' "* Thu Jan 01 2026 test <test@test.invalid> - $older-1" '- An older version.' >"$work/about/changelog"
printf '%s\n' 'Name: base' 'Version: 1' 'Release: 1' 'Summary: what a system holds besides' \
	'License: MIT' 'BuildArch: noarch' '%description' 'A stand-in.' '%files' >"$work/base.spec"
if [[ $rpm_arch != - ]]; then
	rpmbuild -bb --quiet --target "$rpm_arch" --define "_topdir $work/older-rpm" --define "version $older" --define "licence MIT" \
		--define "summary duration" --define "packager test" --define "url https://duration.invalid/" \
		--define "tree $work/tree/duration-$version-$cpu-linux" --define "about $work/about" packaging/duration.spec >"$work/rpmbuild.log" 2>&1 &&
		cp "$work/older-rpm/RPMS/$rpm_arch/duration-$older-1.$rpm_arch.rpm" "$served/older/" &&
		SOURCE_DATE_EPOCH=$((epoch - 86400)) packaging/repositories rpm "$served/older" >/dev/null ||
		{ cat "$work/rpmbuild.log"; echo "FAIL: no older RPM and its repository"; exit 1; }
fi
rpmbuild -bb --quiet --define "_topdir $work/base" "$work/base.spec" >"$work/base.log" 2>&1 ||
	{ cat "$work/base.log"; echo "FAIL: no package of nothing"; exit 1; }
if [[ $pacman_arch != - ]]; then
	mkdir -p "$work/pacman" "$served/older/pacman/$pacman_arch"
	bsdtar -xf "$dist/pacman/$pacman_arch/duration-$version-1-$pacman_arch.pkg.tar.zst" -C "$work/pacman"
	sed -i "s/^pkgver = .*/pkgver = $older-1/" "$work/pacman/.PKGINFO"
	(cd "$work/pacman" && bsdtar -cf - .PKGINFO .BUILDINFO .MTREE usr) | zstd -q -19 >"$served/older/pacman/$pacman_arch/duration-$older-1-$pacman_arch.pkg.tar.zst" &&
		SOURCE_DATE_EPOCH=$((epoch - 86400)) packaging/repositories pacman "$served/older" >/dev/null ||
		{ echo "FAIL: no older pacman package and its repository"; exit 1; }
fi
packaging/repositories --sign "$key" "$served/older" >/dev/null || exit 1
# pacman asks again for a database only where the server dates it later
# than the one it has: the release's are later than the older version's.
find "$served/older" -type f -exec touch -d "@$(($(date +%s) - 3600))" {} +
find "$served" -path "$served/older" -prune -o -type f -exec touch {} +

# Served on 127.0.0.1 alone, and for an hour at most.
timeout 3600 python3 -u -m http.server --bind 127.0.0.1 --directory "$served" 0 >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
	port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/server.log")
	[[ -n $port ]] && break
	sleep 0.1
done
[[ -n $port ]] || { cat "$work/server.log"; echo "FAIL: the server did not start"; exit 1; }
# The download a user checked, its address that of the server, and the
# keyring that dnf reads in the root, as dnf reads a file:// address
# outside it.
cp -a "$dist" "$work/download"
address=$(sed '/^#/d; /^$/d' packaging/published-at)
sed -i "s|$address|http://127.0.0.1:$port/address/|; s|=file:///etc/|=file://$work/root/etc/|" \
	"$work/download/duration.repo" "$work/download/duration.pacman.conf"
grep -q "127.0.0.1:$port" "$work/download/duration.repo" && grep -q "127.0.0.1:$port" "$work/download/duration.pacman.conf" ||
	{ echo "FAIL: duration.repo or duration.pacman.conf does not name $address"; exit 1; }

step "dnf, zypper and pacman, each into empty roots, from 127.0.0.1:$port"
cases=("$0" --cases "$work" "$port" "$version" "$older" "$cpu" "$fingerprint")
if ((EUID == 0)); then "${cases[@]}"; else unshare -r "${cases[@]}"; fi || { echo "FAIL: a package manager did not behave"; exit 1; }
echo "dnf, zypper and pacman refused every changed repository, installed, updated and removed duration"
