#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The hardening that configuration took (cmake/hardening.cmake), checked on
# the program that was built:
#
#   hardening_check.sh own PROGRAM READELF OBJDUMP NAME...
#   hardening_check.sh debian PROGRAM NAME...
#
# Each NAME is one that configuration printed after "duration: hardening:".
# "debian" hands an ELF program to Debian's hardening-check (devscripts),
# which judges PIE, relro, bind-now and, in a dynamic program, fortify;
# "own" checks only what it cannot see: a static-pie program (it takes one
# for a shared library), fortify in a static program (it looks for the
# checked calls in the C library that the program loads), packed
# relocations, and the PE flags.
set -eu  # no pipefail: grep -q may leave readelf writing to a closed pipe
mode=$1
program=$2
shift 2

fail() {
	echo "FAIL: $*" >&2
	exit 1
}
has() { # NAME: configuration took it
	local name
	for name in "${names[@]}"; do [[ $name == "$1" ]] && return 0; done
	return 1
}

if [[ $mode == debian ]]; then
	names=("$@")
	[[ ${#names[@]} -gt 0 ]] || fail "configuration took no hardening"
	command -v hardening-check >/dev/null || { echo "hardening-check (devscripts) is not installed: not checked"; exit 77; }
	# No function of the program gets a canary, and no C library that it is
	# linked with here marks its start files for IBT/SHSTK, so hardening-check
	# finds neither; the other checks it skips are those configuration did
	# not take (musl has no fortified calls; a plain static program has no
	# PIE and binds everything before main).
	options=(--nostackprotector --nocfprotection)
	# Debian 13's and later hardening-check also look for AArch64's branch
	# protection, on every CPU: the program is not built with
	# -mbranch-protection.  An option it does not know, it refuses (2).
	known=0
	hardening-check --nobranchprotection --help >/dev/null 2>&1 || known=$?
	[[ $known -eq 2 ]] || options+=(--nobranchprotection)
	has fortify || options+=(--nofortify)
	has pie || has static-pie || options+=(--nopie)
	has relro || options+=(--norelro)
	has bind-now && ! has static || options+=(--nobindnow)
	echo "hardening-check ${options[*]}"
	hardening-check "${options[@]}" "$program"
	exit
fi
[[ $mode == own ]] || fail "usage: hardening_check.sh own PROGRAM READELF OBJDUMP NAME... | debian PROGRAM NAME..."
readelf=$1
objdump=$2
shift 2
[[ $# -gt 0 ]] || fail "configuration took no hardening"

elf_type() { "$readelf" -hW "$program" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p'; }
segments() { "$readelf" -lW "$program"; }
dynamic() { "$readelf" -dW "$program"; }
symbols() { "$readelf" -sW "$program"; "$readelf" --dyn-syms -W "$program"; }
pe_flags() { "$objdump" -p "$program" | sed -n '/^DllCharacteristics/,/^[A-Z]/p'; }
no_interpreter() { ! segments | grep -q INTERP; }
no_libraries() { ! dynamic | grep -q '(NEEDED)'; }

checked=0
for name; do
	case $name in
	static-pie)
		[[ $(elf_type) == DYN ]] || fail "static-pie: not position-independent ($(elf_type))"
		no_interpreter || fail "static-pie: has a program interpreter"
		no_libraries || fail "static-pie: needs shared libraries"
		;;
	static)
		no_interpreter || fail "static: has a program interpreter"
		no_libraries || fail "static: needs shared libraries"
		;;
	fortify)
		no_libraries || continue
		# The program's one printf becomes the C library's checked form.
		symbols | grep -q '__printf_chk' || fail "fortify: printf is not __printf_chk"
		;;
	pack-relative-relocs)
		dynamic | grep -q '(RELR)' || fail "pack-relative-relocs: no RELR table"
		;;
	aslr)
		pe_flags | grep -q DYNAMIC_BASE || fail "aslr: no DYNAMIC_BASE"
		"$objdump" -h "$program" | grep -q '\.reloc' || fail "aslr: no relocations to move the program with"
		;;
	high-entropy-va)
		pe_flags | grep -q HIGH_ENTROPY_VA || fail "high-entropy-va: no HIGH_ENTROPY_VA"
		;;
	dep)
		pe_flags | grep -q NX_COMPAT || fail "dep: no NX_COMPAT"
		;;
	no-timestamp)
		"$objdump" -p "$program" | grep -Eq '^Time/Date[[:space:]]+(Thu Jan  1 00:00:00 1970|0+)$' ||
			fail "no-timestamp: $("$objdump" -p "$program" | grep '^Time/Date')"
		;;
	pie | relro | bind-now)
		continue # hardening-check's
		;;
	*)
		fail "unknown hardening: $name"
		;;
	esac
	echo "$name: checked"
	checked=$((checked + 1))
done
((checked)) || { echo "nothing here that hardening-check cannot see"; exit 77; }
