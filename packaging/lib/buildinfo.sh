# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# A release's BUILDINFO (deb822), read as packaging/build-release writes
# it; sourced from the top of the checkout.
#
#   field FILE NAME          the one-line field NAME
#   field_lines FILE NAME    the lines that continue the field NAME
#   recorded_packages FILE   Installed-Build-Depends, NAME=VERSION a line
#   archive_state FILE       the Archive- fields, as written
#   archive_suite ARCHIVE SUITE DATE SHA256 COMPONENTS
#                            a line of Archive-Suites, as written
#   archive_suites FILE      Archive-Suites, a suite a line, as
#                            ARCHIVE SUITE DATE SHA256 COMPONENTS
#   stamp TIME               TIME, as date reads it ("now", "@SECONDS", a
#                            Release's Date), as BUILDINFO and
#                            snapshot.debian.org write it: 20261217T031244Z
#   stamp_date STAMP         a stamp as date reads it

field() { sed -n "s/^$2: //p" "$1"; }
field_lines() { sed -n "/^$2:/,/^[^ ]/{s/^ //p}" "$1"; }
recorded_packages() { # FILE
	field_lines "$1" Installed-Build-Depends | sed -n 's/^\([^ ]*\) (= \([^)]*\)),\{0,1\}$/\1=\2/p'
}
archive_state() { awk '/^Archive-/ { on = 1; print; next } on && /^ / { print; next } { on = 0 }' "$1"; }
archive_suite() { echo " $*"; }
archive_suites() { field_lines "$1" Archive-Suites; }
stamp() { date -u -d "$1" +%Y%m%dT%H%M%SZ; }
stamp_date() { sed 's/^\(....\)\(..\)\(..\)T\(..\)\(..\)\(..\)Z$/\1-\2-\3 \4:\5:\6 UTC/' <<<"$1"; }
