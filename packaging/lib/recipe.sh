# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# What every recipe of packaging/parts/KIND/ shares, sourced first: it
# stops at the first failure, runs from the top of the tree, and has the
# values that packaging/build-release gives it (its header names them),
# each file of its part, and these helpers:
#
#   file N                   the Nth file of the part's Files, from 1
#   made_of N                the Nth file of the parts it is made of
#   pack_tar DIR NAME ARCHIVE, pack_zip DIR NAME ARCHIVE
#                            DIR/NAME packed the same bytes whatever its
#                            files' owners, modes and times
#   must_answer LABEL COMMAND...
#                            COMMAND, given 125, writes the one answer
#   workflow PRESET          the preset's build, and its tests but with TESTS=no
#   built_here               --built DEB for each package built here from
#                            source, for packaging/notices
#   sbom_check ARCHIVE SBOM MAP PROGRAM NOTICES
#                            an unpacked archive's notices and SBOM are
#                            those of its program, and the SBOM beside it
#   about DIR                what debian/ says of the program: $summary,
#                            $packager, $publisher (its copyright holder),
#                            $copyright (its line, "YEARS HOLDER"), $own_licence
#                            (the licence of its own code), and
#                            DIR/description
#   fill TEMPLATE OUT NAME=VALUE...
#                            TEMPLATE with each @NAME@ its VALUE, in OUT;
#                            NAME:=VALUE, text of the template's own
#                            kind, stands as it is
#   licence_for DISTRIBUTION EXPRESSION
#                            the SBOM's licence EXPRESSION in the
#                            identifiers of DISTRIBUTION (fedora, opensuse,
#                            arch), as packaging/licence-names gives them
#   tarball_of VERSION CPU   CPU's $tarball and $sbom of VERSION in DIST,
#                            and $licence, its SBOM's, which every CPU's
#                            given before has too
#   program_of DIR           the program of the tarball that the part is
#                            made of ($tarball), unpacked in DIR/tree
#                            ($tree), and about DIR
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source packaging/lib/cpus.sh
source packaging/lib/steps.sh
source packaging/lib/answer.sh
source packaging/lib/published.sh
: "${DIST:?a recipe is run by packaging/build-release, which gives DIST}" "${SOURCE_DATE_EPOCH:?}"
read -ra files <<<"${FILES-}"
read -ra made_of_files <<<"${MADE_OF_FILES-}"
file() { echo "${files[$1 - 1]}"; }
made_of() { echo "${made_of_files[$1 - 1]}"; }

pack_tar() { # DIR NAME ARCHIVE
	find "$1/$2" -type d -exec chmod 0755 {} +
	tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
		--format=ustar -cf - "$2" | gzip -9n >"$3"
}
pack_zip() { # DIR NAME ARCHIVE
	find "$1/$2" -type d -exec chmod 0755 {} +
	find "$1/$2" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
	(cd "$1" && find "$2" -print | LC_ALL=C sort | zip -q -X -D -9 "$3" -@)
}

must_answer() { # LABEL COMMAND...
	local got
	got=$(printf '125\n' | "${@:2}") || fail "$1: the program failed"
	[[ $got == "$answer" ]] || fail "$1: the program said: $got"
	echo "$1: answers 125 with: $got"
}

# Each target's own workflow: build, then its tests, from a fresh build
# directory.
workflow() { # PRESET
	rm -rf "build/$1"
	if [[ $TESTS == no ]]; then
		{ cmake --preset "$1" -DBUILD_TESTING=OFF && cmake --build --preset "$1"; } >"$WORK/$1.log" 2>&1
	else
		cmake --workflow --preset "$1" >"$WORK/$1.log" 2>&1
	fi || {
		tail -n 40 "$WORK/$1.log"
		fail "the $1 workflow failed"
	}
	echo "$1: $(grep -E '^-- duration: hardening:' "$WORK/$1.log" | sed 's/^-- duration: //')"
	[[ $TESTS == no ]] || echo "$1: $(grep -E '^[0-9]+% tests passed' "$WORK/$1.log")"
}

built_here() {
	local deb
	for deb in "$BUILT_HERE"/*.deb; do
		[[ ! -f $deb ]] || printf '%s\n' --built "$deb"
	done
}
sbom_check() { # ARCHIVE SBOM MAP PROGRAM NOTICES
	local built
	mapfile -t built < <(built_here)
	packaging/notices --check --sbom "$4" "$(dirname "$4")/$2" "${built[@]}" "$3" "$5" ||
		fail "$1: its notices or SBOM are not those of what its program holds"
	cmp -s "$(dirname "$4")/$2" "$DIST/$2" || fail "$2 is not the SBOM inside $1"
	packaging/sbom --validate "$DIST/$2" | sed "s|^$DIST/||"
}

about() { # DIR
	/usr/bin/python3 -c 'import sys; from debian import deb822
control = list(deb822.Deb822.iter_paragraphs(open("debian/control")))
files = list(deb822.Deb822.iter_paragraphs(open("debian/copyright")))[1]
copyright = files["Copyright"].strip()
text = control[1]["Description"].split("\n")
print("\t".join([text[0][:1].upper() + text[0][1:], control[0]["Maintainer"], copyright.split(" ", 1)[1], copyright,
                 files["License"].split("\n")[0].strip()]))
print("\n".join("" if line.strip() == "." else line.strip() for line in text[1:]), file=open(sys.argv[1], "w"))' \
		"$1/description" >"$1/fields"
	IFS=$'\t' read -r summary packager publisher copyright own_licence <"$1/fields"
}
fill() { # TEMPLATE OUT NAME=VALUE...
	/usr/bin/python3 -c 'import re, sys
values = dict(value.split("=", 1) for value in sys.argv[3:])
# Each value as its template reads it: a spec takes %% for a %, and a
# PKGBUILD, whose values stand in single quotes, closes and reopens them
# around a quote.
if sys.argv[1].endswith(".spec.in"):
    values = {name: value if name.endswith(":") else value.replace("%", "%%") for name, value in values.items()}
elif sys.argv[1].endswith("PKGBUILD.in"):
    values = {name: value if name.endswith(":") else value.replace("\x27", "\x27\\\x27\x27") for name, value in values.items()}
values = {name[:-1] if name.endswith(":") else name: value for name, value in values.items()}
with open(sys.argv[1]) as f:
    text = re.sub(r"@([A-Z0-9_]+)@", lambda m: values[m.group(1)], f.read())
with open(sys.argv[2], "w") as f:
    f.write(text)' "$@" || fail "$1: a value marked by @ has none"
}
licence_for() { # DISTRIBUTION EXPRESSION
	/usr/bin/python3 -c 'import re, sys
lines = open("packaging/licence-names").read().splitlines()
header = next(line.split()[1:] for line in lines if line.startswith("# SBOM "))
rows = [line.split() for line in lines if line.strip() and not line.startswith("#")]
if sys.argv[1] not in header[1:] or any(len(row) != len(header) for row in rows):
    sys.exit(f"packaging/licence-names has no column {sys.argv[1]}, or a line its header does not describe")
names = {row[0]: row[header.index(sys.argv[1])] for row in rows}
print(re.sub(r"[A-Za-z0-9.+-]+", lambda m: names.get(m.group(0), m.group(0)), sys.argv[2]))' "$1" "$2" || fail "no licence for $1"
}
tarball_of() { # VERSION CPU
	local own
	tarball=duration-$1-$2-linux.tar.gz sbom=duration-$1-$2-linux.cdx.json
	[[ -f $DIST/$tarball && -f $DIST/$sbom ]] || fail "$DIST holds no $tarball and $sbom"
	own=$(/usr/bin/python3 packaging/sbom --licence "$DIST/$sbom")
	# One licence speaks for the packages of every CPU.
	[[ -z ${licence-} || $own == "$licence" ]] || fail "$sbom gives the licence $own, another than the other CPUs' $licence"
	licence=$own
}
program_of() { # DIR
	tarball=$(made_of 1)
	mkdir -p "$1/tree"
	tar -C "$1/tree" -xzf "$DIST/$tarball"
	tree=$(echo "$1/tree/"*)
	about "$1"
}
