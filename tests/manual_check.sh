#!/bin/bash
# The manual page: mandoc finds nothing to fix in it, and man renders it
# with its sections.  Exits 77, which CTest shows as skipped, when mandoc
# or man is missing.
#
#   manual_check.sh PAGE
set -euo pipefail
page=$1
for tool in mandoc man; do
	command -v "$tool" >/dev/null || {
		echo "skipped: $tool is not installed"
		exit 77
	}
done
# Only the page's own findings count; a notice about the machine's manual
# database names no line of the page.
lint=$(mandoc -Tlint "$page" 2>&1) || {
	echo "$lint"
	exit 1
}
if grep -F "$(basename "$page"):" <<<"$lint"; then
	exit 1
fi
rendered=$(MANWIDTH=80 man -l "$page")
for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES; do
	grep -qx "$section" <<<"$rendered" || {
		echo "no $section section in the rendered page" >&2
		exit 1
	}
done
