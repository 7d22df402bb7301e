#!/bin/bash
# The Debian packaging agrees with the sources it packages:
#
#   debian_check.sh version SOURCE_DIR VERSION   debian/changelog's top entry is VERSION
#   debian_check.sh copyright SOURCE_DIR         debian/copyright holds LICENSE's text
set -euo pipefail
check=$1
source_dir=$2

case $check in
version)
	top=$(sed -n '1s/^duration (\([^)]*\)) .*/\1/p' "$source_dir/debian/changelog")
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
	;;
*)
	echo "unknown check: $check" >&2
	exit 1
	;;
esac
