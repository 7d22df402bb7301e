#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The release's RPM and pacman package of this machine's CPU as a user
# of Fedora, openSUSE or Arch meets them: the README's commands, as
# written but for the root, install each with Debian's dnf, zypper and
# pacman, into an empty root of its own (dnf's --installroot, zypper's
# and pacman's --root); there the program answers 125, its manual page
# and notices are where those distributions keep them, and the package
# manager then removes all of it.  zypper's root holds one other package,
# as a system does: Debian's zypper fails to read back an rpm database
# that removing the last package left empty.  As root, or as a normal
# user in a user namespace of its own (unshare -r), where files can be
# root's.
#
#   tests/package_managers_check.sh DIST
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source packaging/lib/answer.sh
source packaging/lib/cpus.sh
for tool in dnf zypper rpm rpmbuild pacman; do
	command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
((EUID == 0)) || exec unshare -r "$0" "$@"
dist=$(realpath "$1")
version=$(dpkg-parsechangelog -S Version)
cpu=$(cpus_where debian "$(dpkg --print-architecture)")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s\n' 'Name: base' 'Version: 1' 'Release: 1' 'Summary: what a system holds besides' \
	'License: MIT' 'BuildArch: noarch' '%description' 'A stand-in.' '%files' >"$work/base.spec"
rpmbuild -bb --quiet --define "_topdir $work/base" "$work/base.spec" >"$work/base.log" 2>&1 ||
	{ cat "$work/base.log"; echo "FAIL: no package of nothing"; exit 1; }
# pacman's own defaults, and no repository.
printf '%s\n' '[options]' 'Architecture = auto' 'SigLevel = Required DatabaseOptional' 'LocalFileSigLevel = Optional' >"$work/pacman.conf"
readme_commands() { # SECTION: the lines of its first block
	awk -v section="### $1" '$0 == section { on = 1; next } on && /^#/ { exit } on && /^```/ { n++; next } on && n == 1' README.md
}
mapfile -t commands < <(readme_commands "With dnf or zypper"; readme_commands "With pacman")
((${#commands[@]} == 3)) || { echo "FAIL: README.md has not its dnf, zypper and pacman commands"; exit 1; }

failures=0
failed() {
	cat "$log"
	echo "FAIL: $tool: $*"
	failures=$((failures + 1))
}
for command in "${commands[@]}"; do
	read -ra words <<<"${command#sudo }"
	tool=${words[0]} root=$work/${words[0]} log=$work/${words[0]}.log
	mkdir -p "$root"
	: >"$log"
	case $tool in
	dnf) options=(--installroot="$root" --setopt=reposdir="$root/none" --releasever=/ -y) arch=$(cpu_field "$cpu" rpm) ;;
	zypper)
		options=(--root "$root" --non-interactive) arch=$(cpu_field "$cpu" rpm)
		rpm --root "$root" -i "$work"/base/RPMS/noarch/base-1-1.noarch.rpm >"$log" 2>&1 || { failed "no package of nothing in the root"; continue; }
		;;
	pacman)
		options=(--root "$root" --dbpath "$root/var/lib/pacman" --config "$work/pacman.conf" --noconfirm) arch=$(cpu_field "$cpu" pacman)
		mkdir -p "$root/var/lib/pacman"
		;;
	*) echo "FAIL: README.md installs with $tool"; exit 1 ;;
	esac
	[[ $arch != - ]] || { echo "skipped: $tool: the release has no package of $cpu for it"; continue; }
	# The README's words, with the release's version and this machine's CPU.
	words=("${words[@]//VERSION/$version}")
	words=("${words[@]//ARCH/$arch}")
	(cd "$dist" && "$tool" "${options[@]}" "${words[@]:1}") >>"$log" 2>&1 || { failed "$command failed"; continue; }
	got=$(printf '125\n' | "$root/usr/bin/duration")
	[[ $got == "$answer" ]] || { failed "the installed program said: $got"; continue; }
	for file in /usr/share/man/man1/duration.1.gz /usr/share/licenses/duration/LICENSE /usr/share/licenses/duration/NOTICES; do
		[[ -f $root$file ]] || failed "installed no $file"
	done
	case $tool in
	pacman) "$tool" "${options[@]}" -R duration ;;
	*) "$tool" "${options[@]}" remove duration ;;
	esac >>"$log" 2>&1 || { failed "removing duration failed"; continue; }
	left=$(find "$root/usr" -name 'duration*')
	[[ -z $left ]] || { failed "removed, it left: $left"; continue; }
	echo "ok: $tool: $command; it answers 125 with: $got; removed, nothing of it is left"
done
((failures == 0)) || exit 1
echo "dnf, zypper and pacman installed, ran and removed it"
