# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Clean chroots of a Debian release, for CI, debian-check and the
# benchmark, made by mmdebstrap as the release makes its own
# (packaging/lib/chroot.py) and thrown away after one use; sourced from
# the top of the checkout.  As root, or as a normal user with
# subordinate ids (/etc/subuid, /etc/subgid): mmdebstrap then makes it in
# a user namespace (its unshare mode), and hooks go in and out of it.
#
#   source packaging/chroot.sh [SUITE]   SUITE: a Debian release by its
#                                        codename (trixie), or testing;
#                                        this machine's own by default
#
#   chroot_sources [all]     SUITE's sources.list lines: the release alone,
#                            or with its updates and security suites, as
#                            this machine has them for its own release
#   chroot_run LOG SOURCES OPTION...
#                            mmdebstrap's buildd variant of SUITE from
#                            SOURCES, with mmdebstrap's OPTIONs (packages,
#                            architectures, hooks), its output in LOG; when
#                            it fails, LOG's last lines and, unless
#                            chroot_quiet is set, chroot_report; after
#                            chroot_workdir, in whose $work it keeps its
#                            copy of apt's downloads
#   chroot_report LOG        which packages the archive could not give, if
#                            that was why the chroot failed
#   chroot_archive_problems LOG
#                            those packages alone
#   chroot_background LOG COMMAND..., chroot_wait, chroot_stop
#                            a command that makes or uses a chroot, run
#                            by packaging/lib/chroot.py so that SIGINT
#                            and SIGTERM end it, and what it started, at
#                            once
#   chroot_workdir NAME      $work, a folder of the run's own in build/,
#                            removed as the run ends, however it ends
#   chroot_target            where chroot_run puts the chroot: a tar file,
#                            or by default nowhere (/dev/null)
#   chroot_checkout TAR      the checkout's files, committed or not, in TAR
#
# The archive is the one that this machine's apt uses, or ARCHIVE and
# SECURITY_ARCHIVE (packaging/lib/archives.py).  apt's downloads are kept
# in build/chroot/; remove it to start from scratch.

chroot_suite=${1:-$(. /etc/os-release && echo "${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}")}
chroot_cache=$PWD/build/chroot

# The sources.list lines of SUITE: the release alone, as the build
# daemons have it, or with "all" its updates and security suites too.
chroot_sources() { # [all]
	/usr/bin/python3 packaging/lib/archives.py "$chroot_suite" ${1-}
}

# mmdebstrap, by packaging/lib/chroot.py, as the release makes its
# chroot: apt's downloads kept one folder a release, the hooks' output
# shown.  In the background, so that a signal to this shell reaches its
# trap at once, which ends it (chroot_stop).
chroot_run() { # LOG SOURCES OPTION...
	local log=$1 sources=$2 lines status=0
	shift 2
	command -v mmdebstrap >/dev/null || { echo "mmdebstrap is not installed" >&2; return 1; }
	[[ -n $sources ]] || { echo "found no Debian archive in this machine's apt sources" >&2; return 1; }
	mapfile -t lines <<<"$sources"
	/usr/bin/python3 packaging/lib/chroot.py "$chroot_suite" "$chroot_cache" "$work" "$log" "${chroot_target:-/dev/null}" \
		"$@" -- "${lines[@]}" </dev/null &
	chroot_pid=$!
	chroot_wait || status=$?
	((status)) || return 0
	[[ -n ${chroot_quiet-} ]] || chroot_report "$log"
	return 1
}

# Why the chroot of LOG failed, past the last lines that chroot_run
# shows: what the archive could not give, if that was the cause.
chroot_report() { # LOG
	local problems
	problems=$(chroot_archive_problems "$1")
	if [[ -n $problems ]]; then
		echo "== the Debian archive cannot give what $chroot_suite needs today; this is not a fault of duration:" >&2
		sed 's/^/   /' <<<"$problems" >&2
	fi
	echo "the chroot of $chroot_suite failed: $1" >&2
}

# archive_problems of what apt said in LOG, while the chroot was made or
# in a hook that runs apt-get: never another hook's output.
chroot_archive_problems() { # LOG
	awk 'BEGIN { apt = 1 } /^I: running (special hook|--[a-z]+-hook)/ { apt = /chroot "\$1" apt-get /; next }
		/^I: / { apt = 1 } apt' "$1" | archive_problems /dev/stdin
}

# A command that makes or uses a chroot (sbuild, autopkgtest, piuparts),
# its output in LOG, run by packaging/lib/chroot.py in the background, so
# that a signal to this shell reaches its trap at once: chroot_wait waits
# for it, and the callers' traps of SIGINT and SIGTERM call chroot_stop,
# which has chroot.py end it as it ends mmdebstrap, in stages.
chroot_background() { # LOG COMMAND...
	/usr/bin/python3 packaging/lib/chroot.py --tool "$@" </dev/null &
	chroot_pid=$!
}
chroot_wait() {
	local status=0
	wait "$chroot_pid" || status=$?
	chroot_pid=
	return "$status"
}
chroot_stop() {
	[[ -n ${chroot_pid-} ]] || return 0
	kill -TERM "$chroot_pid" 2>/dev/null || true
	wait "$chroot_pid" 2>/dev/null || true
	chroot_pid=
}

# A folder of the run's own, build/NAME.XXXXXX, in $work: readable from
# the chroot's user namespace, where this user's files belong to no one,
# and removed when the run ends.  Stopped by SIGINT or SIGTERM, the run
# first ends the tool that holds its chroot (chroot_stop).
chroot_workdir() { # NAME
	mkdir -p build
	work=$(mktemp -d "$PWD/build/$1.XXXXXX")
	chmod 0755 "$work"
	trap 'rm -rf "$work"' EXIT
	trap 'chroot_stop; exit 130' INT
	trap 'chroot_stop; exit 143' TERM
}

# The checkout's files as they stand, committed or not, as a tar file for
# mmdebstrap's tar-in hook.
chroot_checkout() { # TAR
	git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf "$1"
}

# What the archive could not give, from apt-get's output: a package or
# version it does not have, a package whose dependencies it cannot meet,
# a file it did not serve.  Empty when apt failed for another reason.
archive_problems() { # LOG
	sed -n -E \
		-e "s/^E: Unable to locate package (.*)\$/\1: not in the archive/p" \
		-e "s/^E: Package '(.*)' has no installation candidate\$/\1: not in the archive/p" \
		-e "s/^E: Version '(.*)' for '(.*)' was not found\$/\2 version \1: not in the archive/p" \
		-e "s/^ ([^ ]+) : (Pre)?Depends: (.*) but it is not (installable|going to be installed)\$/\1: needs \3, which the archive cannot give/p" \
		-e "s/^ +(Pre)?Depends: (.*) but it is not (installable|going to be installed)\$/  and \2/p" \
		-e 's/^E: Failed to fetch [^ ]*\/([^/_ ]+)_([^_ ]+)_([^_ ]+)\.deb +(.*)$/\1 \2 (\3): the archive answered \4/p' \
		-e 's/^E: Failed to fetch ([^ ]+) +(.*)$/\1: \2/p' \
		-e 's/^(E|W): (The repository .*|Release file .* is not valid yet.*|.* is expired.*)$/\2/p' "$1" |
		sed 's/%2[bB]/+/g; s/%3[aA]/:/g'
}
