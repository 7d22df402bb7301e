#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The release's RPM of this machine's CPU as a Fedora or openSUSE user
# meets it: the README's commands, as written but for the root, install it
# with Debian's dnf and with zypper, each into an empty root (dnf's
# --installroot, zypper's --root) that holds one other package, as a
# system does; there the program answers 125, its manual page and
# notices are where those distributions keep them, and the package
# manager then removes all of it.  As root, or as a normal user in a user
# namespace of its own (unshare -r), where rpm can own files by root.
#
#   tests/rpm_check.sh DIST
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source packaging/lib/answer.sh
source packaging/lib/cpus.sh
for tool in dnf zypper rpm rpmbuild; do
	command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
((EUID == 0)) || exec unshare -r "$0" "$@"
dist=$(realpath "$1")
version=$(dpkg-parsechangelog -S Version)
arch=$(cpu_field "$(cpus_where debian "$(dpkg --print-architecture)")" rpm)
rpm=duration-$version-1.$arch.rpm
[[ -f $dist/$rpm ]] || { echo "FAIL: $dist holds no $rpm"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the root holds besides: a package of nothing.
printf '%s\n' 'Name: base' 'Version: 1' 'Release: 1' 'Summary: what a system holds besides' \
	'License: MIT' 'BuildArch: noarch' '%description' 'A stand-in.' '%files' >"$work/base.spec"
rpmbuild -bb --quiet --define "_topdir $work/base" "$work/base.spec" >"$work/base.log" 2>&1 ||
	{ cat "$work/base.log"; echo "FAIL: no package of nothing"; exit 1; }
mapfile -t commands < <(awk '/^### With dnf or zypper/ { on = 1; next } on && /^#/ { exit }
	on && /^```/ { n++; next } on && n == 1' README.md)
((${#commands[@]} == 2)) || { echo "FAIL: README.md's dnf and zypper section has not its two commands"; exit 1; }

failures=0
failed() {
	cat "$log"
	echo "FAIL: $tool: $*"
	failures=$((failures + 1))
}
for command in "${commands[@]}"; do
	read -ra words <<<"${command#sudo }"
	tool=${words[0]} root=$work/${words[0]} log=$work/${words[0]}.log
	case $tool in
	dnf) options=(--installroot="$root" --setopt=reposdir="$root/none" --releasever=/ -y) ;;
	zypper) options=(--root "$root" --non-interactive) ;;
	*) echo "FAIL: README.md installs with $tool"; exit 1 ;;
	esac
	mkdir "$root"
	rpm --root "$root" -i "$work"/base/RPMS/noarch/base-1-1.noarch.rpm >"$log" 2>&1 || { failed "no package of nothing in the root"; continue; }
	# The README's words, with the release's version and this machine's CPU.
	words=("${words[@]//VERSION/$version}")
	words=("${words[@]//ARCH/$arch}")
	(cd "$dist" && "$tool" "${options[@]}" "${words[@]:1}") >>"$log" 2>&1 || { failed "$command failed"; continue; }
	got=$(printf '125\n' | "$root/usr/bin/duration")
	[[ $got == "$answer" ]] || { failed "the installed program said: $got"; continue; }
	for file in /usr/share/man/man1/duration.1.gz /usr/share/licenses/duration/LICENSE /usr/share/licenses/duration/NOTICES; do
		[[ -f $root$file ]] || failed "installed no $file"
	done
	"$tool" "${options[@]}" remove duration >>"$log" 2>&1 || { failed "remove duration failed"; continue; }
	left=$(rpm --root "$root" -qa | grep -v '^base-1-1\.noarch$'; find "$root/usr" -name 'duration*')
	[[ -z $left ]] || { failed "removed, it left: $left"; continue; }
	echo "ok: $tool: $command; it answers 125 with: $got; removed, nothing is left"
done
((failures == 0)) || exit 1
echo "rpm: installed, run and removed by dnf and zypper"
