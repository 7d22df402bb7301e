#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The three Markdown files name only what exists: every preset that a
# command names is a preset of that kind, every preset in a table of
# presets has a workflow, every script that a command runs is there and
# can run, and every path and link into the tree leads to a file.  The
# README's Quick start has the apt-get line, then the run command and the
# test command, as CI reads them.  packaging/README.md's map names every
# file of packaging/, by its path or as parts/KIND/NAME, in the first
# column of a row.  No line is longer than lintian takes.
#
#   docs_check.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
docs=(README.md CONTRIBUTING.md packaging/README.md)
failures=0
bad() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}

mapfile -t configure < <(cmake --list-presets=configure | sed -n 's/^  "\([^"]*\)".*/\1/p')
mapfile -t build < <(cmake --list-presets=build | sed -n 's/^  "\([^"]*\)".*/\1/p')
mapfile -t workflow < <(cmake --list-presets=workflow | sed -n 's/^  "\([^"]*\)".*/\1/p')
((${#configure[@]} && ${#build[@]} && ${#workflow[@]})) || bad "cmake lists no presets"
is_one_of() { # WORD LIST...
	local w=$1 x
	shift
	for x; do [[ $x == "$w" ]] && return 0; done
	return 1
}

for doc in "${docs[@]}"; do
	[[ -f $doc ]] || { bad "$doc is missing"; continue; }
	dir=$(dirname "$doc")

	# Presets in commands.
	while read -r kind name; do
		case $kind in
		--workflow) is_one_of "$name" "${workflow[@]}" || bad "$doc: no workflow preset $name" ;;
		--build) is_one_of "$name" "${build[@]}" || bad "$doc: no build preset $name" ;;
		*) is_one_of "$name" "${configure[@]}" || bad "$doc: no configure preset $name" ;;
		esac
	done < <(grep -oE 'cmake (--workflow |--build )?--preset [A-Za-z0-9_]+' "$doc" |
		sed -E 's/^cmake (--workflow |--build )?--preset /\1 /; s/^ /- /')

	# The first column of a table whose header begins "| preset |".
	while read -r name; do
		is_one_of "$name" "${workflow[@]}" || bad "$doc: the table names preset $name, which has no workflow"
	done < <(awk '/^\| preset \|/ { on = 1; next } on && /^\|/ { print } !/^\|/ { on = 0 }' "$doc" |
		sed -n 's/^| `\([^`]*\)` |.*/\1/p')

	# Scripts that a command line runs, as shown in a code block.
	while read -r script; do
		[[ -x $script ]] || bad "$doc: $script is not an executable file"
	done < <(awk '/^```/ { code = !code; next } code' "$doc" |
		grep -oE '^(sudo )?(bash )?(\.ci|packaging|bench|tests)/[A-Za-z0-9_./-]+' | sed -E 's/^(sudo )?(bash )?//')

	# Paths in the tree: in backticks from the top of the tree, in links
	# from the file's own folder.
	while read -r path; do
		[[ $path == *'<'* || $path == *'*'* || $path == *NAME* || $path == *TRIPLET* || $path == *ARCH* ]] && continue
		[[ -e $path ]] || bad "$doc: \`$path\` does not exist"
	done < <(grep -oE '`[^` ]+`' "$doc" | tr -d '`' |
		grep -E '^(\.ci|src|tests|man|bench|cmake|debian|packaging)/|^(CMakeLists\.txt|CMakePresets\.json|README\.md|CONTRIBUTING\.md|LICENSE|\.clang-tidy)$')
	while read -r link; do
		link=${link%%#*}
		[[ -z $link || $link == *://* ]] && continue
		[[ -e $dir/$link ]] || bad "$doc: the link $link does not lead to a file"
	done < <(grep -oE '\]\([^)]+\)' "$doc" | sed 's/^](//; s/)$//')
done

quick=$(awk '/^## Quick start/ { on = 1 } on && /^```/ { n++; next } on && n == 1' README.md)
[[ $(sed -n 1p <<<"$quick") == 'sudo apt-get install '* ]] ||
	bad "README.md: the Quick start does not begin with the apt-get line"
[[ $(sed -n 2p <<<"$quick") == *'cmake --preset release'*'build/release/duration' ]] ||
	bad "README.md: the Quick start's first command does not build and run the program"
[[ $(sed -n 3p <<<"$quick") == 'cmake --workflow --preset dev' ]] ||
	bad "README.md: the Quick start's second command is not the test command"
# packaging/README.md's map: the first column of each row of the table
# under "## The scripts".
# A name in backticks, or a link's target.
mapfile -t named < <(awk '/^## The scripts/ { on = 1; next } /^## / { on = 0 } on && /^\| [^-]/' packaging/README.md |
	cut -d'|' -f2 | grep -oE '`[^`]+`|\]\([^)]+\)' | sed 's/^`//; s/`$//; s/^](//; s/)$//')
((${#named[@]})) || bad "packaging/README.md has no map of its scripts"
while read -r file; do
	for name in "${named[@]}"; do
		# shellcheck disable=SC2053 # KIND stands for any kind's folder
		[[ $file == ${name//KIND/*} ]] && continue 2
	done
	bad "packaging/README.md: its map has no row for packaging/$file"
done < <(cd packaging && find . -type f ! -path '*/__pycache__/*' ! -name README.md -printf '%P\n' | LC_ALL=C sort)
# lintian refuses a source package with a line of more than 512 bytes,
# its line end counted, in a document (very-long-line-length-in-source-file).
for doc in "${docs[@]}"; do
	long=$(LC_ALL=C awk 'length + 1 > 512 { printf "%s%d", sep, FNR; sep = " " }' "$doc")
	[[ -z $long ]] || bad "$doc: lines of more than 511 bytes and their line end, which lintian refuses: $long"
done

((failures == 0)) || exit 1
echo "docs: every preset, script, path and link exists, every file of packaging/ in its map, each line of at most 511 bytes and its line end"
