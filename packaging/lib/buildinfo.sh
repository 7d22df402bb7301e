# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# A release's BUILDINFO, for the shell: read by packaging/lib/buildinfo.py,
# which refuses one out of form; sourced.
#
#   field FILE NAME          the field NAME: its one line, or each of its
#                            lines without their indent
#   recorded_packages FILE   Installed-Build-Depends, NAME=VERSION a line
#   archive_state FILE       the Archive- fields, as written
#   archive_suites FILE      Archive-Suites, a suite a line, as
#                            ARCHIVE SUITE DATE SHA256 COMPONENTS
#   stamp TIME               TIME, as date reads it ("now", "@SECONDS", a
#                            Release's Date), as BUILDINFO and
#                            snapshot.debian.org write it: 20261217T031244Z
#   stamp_date STAMP         a stamp as date reads it
#   built_on FILE            the program archive of the CPU that the
#                            release of FILE was built on, then each
#                            package made of it, as this tree's tables
#                            name them
#   rebuilt_since CHECKOUT MARKER
#                            the record of what the rebuild came from that
#                            a check in CHECKOUT kept after MARKER was made
#   built_from RECORD NAME   its NAME: from, sources or packages, the
#                            number of packages its chroot held

buildinfo_reader=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/buildinfo.py
field() { /usr/bin/python3 "$buildinfo_reader" "$1" "$2"; }
recorded_packages() { /usr/bin/python3 "$buildinfo_reader" "$1" --packages; }
archive_state() { /usr/bin/python3 "$buildinfo_reader" "$1" --archive-state; }
archive_suites() { field "$1" Archive-Suites; }
stamp() { date -u -d "$1" +%Y%m%dT%H%M%SZ; }
stamp_date() { sed 's/^\(....\)\(..\)\(..\)T\(..\)\(..\)\(..\)Z$/\1-\2-\3 \4:\5:\6 UTC/' <<<"$1"; }
built_on() { # FILE
	local version arch
	version=$(field "$1" Version) && arch=$(field "$1" Build-Architecture) &&
		/usr/bin/python3 "${buildinfo_reader%/*}/parts.py" "${buildinfo_reader%/packaging/lib/*}" "$version" "$arch" built-on
}
rebuilt_since() { find "$1/build/check" -maxdepth 1 -name '*.built-from' -newer "$2" -print -quit 2>/dev/null; }
built_from() { /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }
