# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# A release's BUILDINFO: read by python3-debian's deb822 reader
# (packaging/lib/buildinfo), and the form of the archive state that
# packaging/lib/archive-state writes into it; sourced.
#
#   field FILE NAME          the field NAME: its one line, or each of its
#                            lines without their indent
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

buildinfo_reader=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/buildinfo
field() { "$buildinfo_reader" "$1" "$2"; }
recorded_packages() { "$buildinfo_reader" "$1" --packages; }
archive_state() { "$buildinfo_reader" "$1" --archive-state; }
archive_suite() { echo " $*"; }
archive_suites() { field "$1" Archive-Suites; }
stamp() { date -u -d "$1" +%Y%m%dT%H%M%SZ; }
stamp_date() { sed 's/^\(....\)\(..\)\(..\)T\(..\)\(..\)\(..\)Z$/\1-\2-\3 \4:\5:\6 UTC/' <<<"$1"; }
