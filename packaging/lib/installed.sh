# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# What a chroot holds, as BUILDINFO records it and the rebuild check
# compares it; sourced from the top of the checkout, inside the release's
# chroot and beside it.
#
#   installed_packages ROOT   the packages installed at ROOT, NAME VERSION
#                             a line, sorted; NAME:ARCH for another
#                             architecture's (ROOT / inside the chroot)

installed_packages() { # ROOT
	dpkg-query --admindir="$1/var/lib/dpkg" -W -f '${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' |
		awk -v native="$(dpkg --print-architecture)" '$1 == "ii" {
			name = $2; if ($3 != native && $3 != "all") name = name ":" $3; print name, $4 }' |
		LC_ALL=C sort
}
