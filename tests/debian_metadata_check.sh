#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The Debian packaging agrees with the sources it packages:
#
#   debian_metadata_check.sh version SOURCE_DIR VERSION
#       debian/changelog's top entry is VERSION
#   debian_metadata_check.sh copyright SOURCE_DIR
#       debian/copyright holds LICENSE's text, and its holder and licence
#       are those that every file states
set -euo pipefail
check=$1
source_dir=$2

case $check in
version)
	# Read by dpkg's own parser, as every packaging script reads it.
	command -v dpkg-parsechangelog >/dev/null || { echo "dpkg-parsechangelog is not installed: not checked"; exit 77; }
	top=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
	[[ $top == "$3" ]] || {
		echo "debian/changelog's top entry is '$top', project(VERSION) is '$3'" >&2
		exit 1
	}
	;;
copyright)
	# The stand-alone licence paragraph, indented by one space with " ."
	# for an empty line, is LICENSE's text after its title and copyright
	# line.
	diff -u <(sed '1,4d' "$source_dir/LICENSE") \
		<(awk 'on { sub(/^ /, ""); sub(/^\.$/, ""); print }
			prev == "" && $0 == "License: MIT" { on = 1 }
			{ prev = $0 }' "$source_dir/debian/copyright") ||
		{
			echo "debian/copyright's licence is not LICENSE's" >&2
			exit 1
		}
	cmp "$source_dir/LICENSE" "$source_dir/LICENSES/MIT.txt" || {
		echo "LICENSES/MIT.txt is not LICENSE" >&2
		exit 1
	}
	# Every file's SPDX tags, in its header or in .reuse/dep5, against the
	# one "Files: *" paragraph; an SPDX document (the source tarball's), like
	# reuse, is passed over.
	expected=$(awk '/^Files: \*$/ { on = 1; next } on && /^Copyright: / { sub(/^Copyright: /, ""); print "copyright " $0 }
		on && /^License: / { print "licence " $2; exit }' "$source_dir/debian/copyright")
	stated=$(cd "$source_dir" && {
		grep -rhE --exclude-dir=build --exclude-dir=.git --exclude='*.spdx' 'SPDX-(FileCopyrightText|License-Identifier)(: )' . |
			sed -E 's/^.*SPDX-FileCopyrightText[:] /copyright /; s/^.*SPDX-License-Identifier[:] /licence /; s/ *(\*\/|-->)$//'
		sed -n 's/^Copyright: /copyright /p; s/^License: /licence /p' .reuse/dep5
	} | LC_ALL=C sort -u)
	[[ $stated == "$expected" ]] || {
		printf 'the files state:\n%s\ndebian/copyright says:\n%s\n' "$stated" "$expected" >&2
		exit 1
	}
	;;
*)
	echo "unknown check: $check" >&2
	exit 1
	;;
esac
