# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The run's own folder, and its long commands run so that a signal stops
# them at once, for the scripts that make or use chroots
# (packaging/lib/chroot.py); sourced from the top of the checkout.
#
#   workdir NAME              $work, build/NAME.XXXXXX, removed as the
#                             run ends, however it ends
#   in_background COMMAND...  COMMAND's exit status; SIGINT or SIGTERM to
#                             the run stops it first
#
# bash runs a trap only once its foreground command has ended: a command
# in the background, waited for, lets the trap run at once.

# Readable from a chroot's user namespace, where this user's files belong
# to no one.
workdir() { # NAME
	mkdir -p build
	work=$(mktemp -d "$PWD/build/$1.XXXXXX")
	chmod 0755 "$work"
	trap 'rm -rf --one-file-system "$work"' EXIT
	trap 'stop_background; exit 130' INT
	trap 'stop_background; exit 143' TERM
}
in_background() { # COMMAND...
	local status=0
	"$@" </dev/null &
	background=$!
	wait "$background" || status=$?
	background=
	return "$status"
}
# chroot.py, told to end, stops what it runs in stages.
stop_background() {
	[[ -n ${background-} ]] || return 0
	kill -TERM "$background" 2>/dev/null || true
	wait "$background" 2>/dev/null || true
}
