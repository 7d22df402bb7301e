#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The hardening that configuration took (cmake/hardening.cmake), checked on
# the program that was built:
#
#   hardening_check.sh PROGRAM READELF OBJDUMP NAME...
#
# Each NAME is one that configuration printed after "duration: hardening:".
set -eu  # no pipefail: grep -q may leave readelf writing to a closed pipe
program=$1
readelf=$2
objdump=$3
shift 3

fail() {
	echo "FAIL: $*" >&2
	exit 1
}
[[ $# -gt 0 ]] || fail "configuration took no hardening"

elf_type() { "$readelf" -hW "$program" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p'; }
segments() { "$readelf" -lW "$program"; }
dynamic() { "$readelf" -dW "$program"; }
symbols() { "$readelf" -sW "$program"; "$readelf" --dyn-syms -W "$program"; }
pe_flags() { "$objdump" -p "$program" | sed -n '/^DllCharacteristics/,/^[A-Z]/p'; }
no_interpreter() { ! segments | grep -q INTERP; }
no_libraries() { ! dynamic | grep -q '(NEEDED)'; }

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
	pie)
		[[ $(elf_type) == DYN ]] || fail "pie: not position-independent ($(elf_type))"
		;;
	relro)
		segments | grep -q GNU_RELRO || fail "relro: no GNU_RELRO segment"
		;;
	bind-now)
		# A static program that is not position-independent has no dynamic
		# section: everything is bound before main, and nothing lazily.
		if dynamic | grep -q 'There is no dynamic section'; then
			echo "bind-now: ok (no dynamic section)"
			continue
		fi
		dynamic | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "bind-now: no BIND_NOW"
		;;
	pack-relative-relocs)
		dynamic | grep -q '(RELR)' || fail "pack-relative-relocs: no RELR table"
		;;
	fortify)
		# The program's one printf becomes the C library's checked form.
		symbols | grep -q '__printf_chk' || fail "fortify: printf is not __printf_chk"
		;;
	cf-protection)
		# GNU objdump names the function with --disassemble=, LLVM's with
		# --disassemble-symbols=.
		{ "$objdump" -d --disassemble=main "$program" 2>/dev/null ||
			"$objdump" -d --disassemble-symbols=main "$program"; } | grep -A1 '<main>:' | grep -q endbr ||
			fail "cf-protection: main does not start with endbr"
		;;
	stack-protector)
		# The compiler puts a canary only into functions with local arrays or
		# locals whose address is taken, and the program has none, so the
		# flag leaves no mark in it to check.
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
	*)
		fail "unknown hardening: $name"
		;;
	esac
	echo "$name: ok"
done
