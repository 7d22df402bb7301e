#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The notices of a static program (packaging/notices), from the map that
# the linker wrote for the program just built: they name the packages of
# what went into it and of nothing else, the check refuses notices with
# one package's copyright taken out, and an input that no package holds
# stops them.  Where CycloneDX's Python library is installed, its SBOM
# names the same packages, loses one whose inputs the map loses, passes
# CycloneDX's schema, and the check refuses it broken by hand.
#
#   notices_check.sh SOURCE_DIR MAP     MAP: the program's, PROGRAM.map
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

# The SBOM, made with the notices in one run.
if ! python3 -c 'import cyclonedx.validation.json, jsonschema, debian.copyright' 2>/dev/null; then
	echo "skipped: the SBOM, for want of python3-cyclonedx-lib, python3-jsonschema and python3-debian"
	exit $((failures > 0))
fi
sbom=$1/packaging/sbom
program=${map%.map}
export COMMIT=0123456789abcdef0123456789abcdef01234567 SOURCE_DATE_EPOCH=1700000000
components() { # SBOM: NAME VERSION of each component, sorted
	python3 -c 'import json, sys
for c in json.load(open(sys.argv[1]))["components"]: print(c["name"], c["version"])' "$1" | LC_ALL=C sort
}
"$notices" --sbom "$program" "$work/sbom.json" "$map" >"$work/NOTICES.sbom" || { echo "FAIL: no SBOM for $map"; exit 1; }
cmp -s "$work/NOTICES" "$work/NOTICES.sbom" || fail "the notices differ when an SBOM is made with them"
"$sbom" --validate "$work/sbom.json" || fail "the SBOM made is not valid CycloneDX"
# The packages of the notices' list, as NAME VERSION without :ARCH.
sed -n '/^====/q; s/^\([^ :]*\)\(:[^ ]*\)* \([^ ]*\):$/\1 \3/p' "$work/NOTICES" | LC_ALL=C sort >"$work/listed"
[[ $(components "$work/sbom.json") == "$(cat "$work/listed")" ]] ||
	fail "the SBOM's components are not the notices' packages: $(components "$work/sbom.json" | tr '\n' ' ')"
python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))["metadata"]["component"]
assert m["hashes"][0]["content"] == sys.argv[2] and m["licenses"][0]["expression"] == "MIT", m' \
	"$work/sbom.json" "$(sha256sum "$program" | cut -d' ' -f1)" || fail "the SBOM does not name the program by its SHA-256 and MIT"
"$notices" --sbom "$program" "$work/again.json" "$map" >/dev/null && cmp -s "$work/sbom.json" "$work/again.json" ||
	fail "two SBOMs of one program differ"
"$notices" --check --sbom "$program" "$work/sbom.json" "$map" "$work/NOTICES" || fail "the check refuses the SBOM just made"

# Each package's inputs taken out of the map in turn: its component goes,
# and the others stay.
mapfile -t loaded < <(sed -n 's/^LOAD \(\/.*\)$/\1/p; s/^\(\/[^ (]*\)(.*)$/\1/p' "$map" | sort -u)
while read -r package version; do
	gone=()
	for input in "${loaded[@]}"; do
		# The notices list a package's files by their paths without "..".
		awk -v p="$package" -v f="  $(realpath -s "$input")" '/^====/ { exit }
			/^[^ ]/ { on = (index($0, p ":") == 1 || index($0, p " ") == 1) }
			on && (index($0, f " ") == 1 || $0 == f) { found = 1 } END { exit !found }' "$work/NOTICES" && gone+=("$input")
	done
	((${#gone[@]})) || { fail "no input of $package found in the map"; continue; }
	grep -v -F -f <(printf 'LOAD %s\n' "${gone[@]}"; printf '%s(\n' "${gone[@]}") "$map" >"$work/less.map"
	"$notices" --sbom "$program" "$work/less.json" "$work/less.map" >/dev/null || { fail "no SBOM without $package"; continue; }
	if [[ $(components "$work/less.json") == "$(grep -v -x -F "$package $version" "$work/listed")" ]]; then
		echo "ok: without $package's inputs in the map, the SBOM has no $package"
	else
		fail "without $package's inputs, the SBOM names: $(components "$work/less.json" | tr '\n' ' ')"
	fi
done <"$work/listed"

# SBOMs broken by hand: the check, or CycloneDX's schema and SPDX's
# grammar, must refuse each.
broken() { # NAME EDIT: python statements on the document d
	python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
exec(sys.argv[2])
print(json.dumps(d, indent=2, ensure_ascii=False))' "$work/sbom.json" "$2" >"$work/$1.json"
}
while IFS='|' read -r name refused_by edit; do
	broken "$name" "$edit"
	if [[ $refused_by == check ]]; then
		"$notices" --check --sbom "$program" "$work/$name.json" "$map" "$work/NOTICES" 2>"$work/said"
	else
		"$sbom" --validate "$work/$name.json" >/dev/null 2>"$work/said"
	fi
	if (($? == 0)); then
		fail "an SBOM with $name passes the $refused_by"
	else
		echo "ok: an SBOM with $name fails the $refused_by: $(tail -n 1 "$work/said" | cut -c1-120)"
	fi
done <<'CASES'
a component's version taken out|check|del d["components"][0]["version"]
another program's SHA-256|check|d["metadata"]["component"]["hashes"][0]["content"] = "0" * 64
a component left out|check|d["components"].pop()
a SHA-256 that is not one|validate|d["metadata"]["component"]["hashes"][0]["content"] = "not-a-sum"
no component name|validate|del d["components"][0]["name"]
a field CycloneDX does not have|validate|d["metadata"]["component"]["commit"] = "0"
a licence that is no SPDX expression|validate|d["components"][0]["licenses"][0]["expression"] = "MIT AND"
CASES

# A package whose copyright file is prose must have its line in
# packaging/licences.
if grep -q '"acknowledgement": "concluded"' "$work/sbom.json"; then
	mkdir -p "$work/tree/debian"
	cp -r "$1/packaging" "$work/tree/"
	cp "$1/debian/changelog" "$1/debian/copyright" "$work/tree/debian/"
	sed -i '/^[^#]/d' "$work/tree/packaging/licences"
	if "$work/tree/packaging/notices" --sbom "$program" "$work/table.json" "$map" >/dev/null 2>"$work/said"; then
		fail "an SBOM is made without the licence table's lines"
	elif ! grep -q 'is not machine-readable, and .*licences has no line for its source package' "$work/said"; then
		fail "without the licence table, it said: $(cat "$work/said")"
	else
		echo "ok: a copyright file in prose without its line in packaging/licences stops the SBOM"
	fi
fi
exit $((failures > 0))
