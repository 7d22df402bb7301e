#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The notices of a static program (packaging/notices), from the map that
# the linker wrote for the program just built: they name the packages of
# what went into it and of nothing else, the check refuses notices with
# one package's copyright taken out, and an input that no package holds
# stops them.
#
#   notices_check.sh SOURCE_DIR MAP
set -uo pipefail
notices=$1/packaging/notices
map=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
	echo "FAIL: $*"
	failures=$((failures + 1))
}

"$notices" "$map" >"$work/NOTICES" || { echo "FAIL: no notices for $map"; exit 1; }
mapfile -t copyrights < <(sed -n 's|^==== \(/usr/share/doc/.*/copyright\)$|\1|p' "$work/NOTICES")
((${#copyrights[@]})) || fail "the notices hold no package's copyright file"
"$notices" --check "$map" "$work/NOTICES" || fail "the check refuses the notices just made"
# Each section is the whole copyright file, as the package ships it.
for copyright in "${copyrights[@]}"; do
	awk -v head="==== $copyright" '/^==== / { on = ($0 == head); skip = 1; next }
		on && skip { skip = 0; next } on' "$work/NOTICES" | sed '${/^$/d}' >"$work/section"
	cmp -s "$work/section" "$copyright" || fail "the notices do not hold all of $copyright"
	for licence in $(grep -o '/usr/share/common-licenses/[A-Za-z0-9._+-]*[A-Za-z0-9+]' "$copyright" | sort -u); do
		grep -qx "==== $licence" "$work/NOTICES" || fail "$copyright names $licence, which the notices lack"
	done
done

# The program's own objects (relative to the build) are duration's, and
# an archive that the link searched but took nothing from has no part.
! grep -q 'duration_main\.cpp\.o' "$work/NOTICES" || fail "the program's own object is listed"
for archive in $(awk '$1 == "LOAD" && $2 ~ /\.a$/ { print $2 }' "$map"); do
	grep -qF "$archive(" "$map" && continue
	! grep -q "^  $(realpath -s "$archive")" "$work/NOTICES" || fail "$archive is listed, but the linker took nothing from it"
done

# Each package's copyright file taken out in turn.
for copyright in "${copyrights[@]}"; do
	awk -v gone="==== $copyright" '/^==== / { skip = ($0 == gone) } !skip' "$work/NOTICES" >"$work/short"
	if "$notices" --check "$map" "$work/short" 2>"$work/said"; then
		fail "the check passes without $copyright"
	elif ! grep -q "is not the notices of what the linker put into the program" "$work/said"; then
		fail "without $copyright, the check said: $(cat "$work/said")"
	else
		echo "ok: without $copyright the check fails"
	fi
done

# An object file of no package, loaded with the rest.
: >"$work/foreign.o"
sed "/^LOAD .*\.o\$/{p; s|^LOAD .*|LOAD $work/foreign.o|; }" "$map" | awk '!(/foreign\.o$/ && seen++)' >"$work/foreign.map"
if "$notices" "$work/foreign.map" >/dev/null 2>"$work/said"; then
	fail "an object file of no package is passed over"
elif ! grep -qF "$work/foreign.o, which the linker put into the program, is in no installed Debian package" "$work/said"; then
	fail "for an object file of no package, it said: $(cat "$work/said")"
else
	echo "ok: an object file of no package stops the notices"
fi
exit $((failures > 0))
