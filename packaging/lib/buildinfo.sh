# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# A release's BUILDINFO (deb822), read as packaging/build-release writes
# it; sourced from the top of the checkout.
#
#   field FILE NAME          the one-line field NAME
#   field_lines FILE NAME    the lines that continue the field NAME
#   recorded_packages FILE   Installed-Build-Depends, NAME=VERSION a line
#   stamp_date STAMP         a time as BUILDINFO and snapshot.debian.org
#                            write it (20261217T031244Z), as date reads it

field() { sed -n "s/^$2: //p" "$1"; }
field_lines() { sed -n "/^$2:/,/^[^ ]/{s/^ //p}" "$1"; }
recorded_packages() { # FILE
	field_lines "$1" Installed-Build-Depends | sed -n 's/^\([^ ]*\) (= \([^)]*\)),\{0,1\}$/\1=\2/p'
}
stamp_date() { sed 's/^\(....\)\(..\)\(..\)T\(..\)\(..\)\(..\)Z$/\1-\2-\3 \4:\5:\6 UTC/' <<<"$1"; }
