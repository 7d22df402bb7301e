#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# What the chroots say when apt-get fails (packaging/chroot.sh): a package
# that the archive does not have, does not serve or cannot satisfy is
# named as the archive's problem, and a failure of any other kind is not.
# The logs are apt's own words.
#
#   apt_errors_check.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
source packaging/chroot.sh bookworm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() { # NAME EXPECTED: archive_problems of the log on stdin
	cat >"$work/$1.log"
	local got
	got=$(archive_problems "$work/$1.log")
	if [[ $got != "$2" ]]; then
		printf 'FAIL: %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$got"
		failures=$((failures + 1))
	else
		echo "ok: $1"
	fi
}

expect not-served "libc6 2.41-12+deb13u5 (armel): the archive answered 404  Not Found [IP: 203.0.113.80 80]" <<'LOG'
Get:1 http://deb.debian.org/debian trixie/main armel libc6 armel 2.41-12+deb13u5 [2380 kB]
Err:1 http://deb.debian.org/debian trixie/main armel libc6 armel 2.41-12+deb13u5
  404  Not Found [IP: 203.0.113.80 80]
E: Failed to fetch http://deb.debian.org/debian/pool/main/g/glibc/libc6_2.41-12%2bdeb13u5_armel.deb  404  Not Found [IP: 203.0.113.80 80]
E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?
LOG

expect unknown "no-such-package: not in the archive" <<'LOG'
Reading package lists...
Building dependency tree...
Reading state information...
E: Unable to locate package no-such-package
LOG

expect unmet "libc6-dev:armel: needs libc6:armel (= 2.41-12), which the archive cannot give" <<'LOG'
Some packages could not be installed. This may mean that you have
requested an impossible situation or if you are using the unstable
distribution that some required packages have not yet been created
or been moved out of Incoming.
The following information may help to resolve the situation:

The following packages have unmet dependencies:
 libc6-dev:armel : Depends: libc6:armel (= 2.41-12) but it is not installable
E: Unable to correct problems, you have held broken packages.
LOG

expect version "make version 0.0-gone: not in the archive" <<'LOG'
E: Version '0.0-gone' for 'make' was not found
LOG

# A package's own script failing is not the archive's doing, nor is a
# lock that another apt holds.
expect script-failed "" <<'LOG'
Setting up wine (10.0~repack-6) ...
dpkg: error processing package wine (--configure):
 installed wine package post-installation script subprocess returned error exit status 1
Errors were encountered while processing:
 wine
E: Sub-process /usr/bin/dpkg returned an error code (1)
LOG

expect locked "" <<'LOG'
E: Could not get lock /var/cache/apt/archives/lock. It is held by process 16372 (apt-get)
E: Unable to lock directory /var/cache/apt/archives/
LOG

((failures == 0)) || exit 1
