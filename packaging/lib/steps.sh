# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# How the release's scripts report, beside the machine and in the chroot
# alike; sourced from the top of the checkout.
#
#   step TEXT   a step begins
#   fail TEXT   the run stops here, saying why

step() { echo "== release: $*"; }
fail() {
	echo "release: FAIL: $*" >&2
	exit 1
}
