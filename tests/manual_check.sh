#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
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
# Only the page's own findings count.  A notice about the machine's manual
# database names no line of the page, and whether a page it refers to,
# such as strerror(3), is installed says nothing about this one.
# mandoc's status is 1 or 2 for findings, which are judged below, and 3 or
# more when it could not read the page.
status=0
lint=$(mandoc -Tlint "$page" 2>&1) || status=$?
if ((status > 2)); then
	echo "$lint"
	exit 1
fi
if grep -F "$(basename "$page"):" <<<"$lint" | grep -v 'STYLE: referenced manual not found'; then
	exit 1
fi
rendered=$(MANWIDTH=80 man -l "$page")
for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES; do
	grep -qx "$section" <<<"$rendered" || {
		echo "no $section section in the rendered page" >&2
		exit 1
	}
done
