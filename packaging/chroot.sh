# Clean chroots of a Debian release, for CI, debian-check and the release;
# sourced, from the top of the checkout, as root:
#
#   source packaging/chroot.sh [SUITE]   SUITE: a Debian release by its
#                                        codename (trixie), or testing;
#                                        this machine's own by default
#
#   chroot_base              SUITE's base bootstrapped, unless it is kept
#   chroot_new ROOT          a fresh chroot of SUITE at ROOT, with /proc
#   chroot_all_sources ROOT  SUITE with its updates and security suites,
#                            as this machine has them for its own release
#   chroot_keep_downloads ROOT
#                            apt's downloaded packages kept between runs
#   chroot_terminals ROOT    pseudo-terminals of its own
#   chroot_checkout ROOT DIR the checkout's files as they stand, committed
#                            or not, copied to DIR in ROOT
#   chroot_apt ROOT LOG ARG...
#                            apt-get ARG... in ROOT, its output in LOG; when
#                            it fails, says which packages the archive
#                            could not give, if that was the cause
#   chroot_remove ROOT       everything mounted under ROOT unmounted, and
#                            ROOT removed
#   chroot_packages ROOT     the packages installed at ROOT, NAME VERSION a
#                            line, sorted; NAME:ARCH for another
#                            architecture's (ROOT / inside the chroot)
#
# The base is debootstrap's buildd variant, made once from the Debian
# archive that this machine's apt uses, read from its configuration when
# it is needed (no address is written in any file), and kept in
# build/chroot/ to save its download; remove it to start from scratch.
# Where this machine has no apt, or to use another archive, ARCHIVE and
# SECURITY_ARCHIVE give the addresses.  apt's downloads are kept there
# too: apt checks each one against the archive's signed index before it
# installs it.

chroot_suite=${1:-$(. /etc/os-release && echo "${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}")}
chroot_cache=$PWD/build/chroot

# This machine's Debian archives, "URI SUFFIX COMPONENTS" a line: SUFFIX
# is what follows the release's codename in the suite's (-updates,
# -security, or nothing), so that the same suites can be named for
# another release.
chroot_archives() {
	if [[ -n ${ARCHIVE-} ]]; then
		echo "$ARCHIVE - main"
		echo "$ARCHIVE -updates main"
		[[ -z ${SECURITY_ARCHIVE-} ]] || echo "$SECURITY_ARCHIVE -security main"
		return
	fi
	command -v apt-get >/dev/null || { echo "this machine has no apt: give ARCHIVE (and SECURITY_ARCHIVE)" >&2; return 1; }
	local own
	own=$(. /etc/os-release && echo "${VERSION_CODENAME-}")
	apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(COMPONENT) $(ORIGIN)' 'Identifier: Packages' |
		awk -v own="$own" '$4 == "Debian" && ($2 == own || index($2, own "-") == 1) {
			suffix = substr($2, length(own) + 1); print $1, (suffix == "" ? "-" : suffix), $3 }' |
		sort -u | awk '{ key = $1 " " $2; if (!(key in parts)) order[n++] = key; parts[key] = parts[key] " " $3 }
			END { for (i = 0; i < n; i++) print order[i] parts[order[i]] }'
}

chroot_base() {
	local base=$chroot_cache/$chroot_suite-buildd.tar mirror
	command -v debootstrap >/dev/null || { echo "debootstrap is not installed" >&2; return 1; }
	mkdir -p "$chroot_cache"
	if [[ ! -f $base ]]; then
		mirror=$(chroot_archives | awk '$2 == "-" { print $1; exit }')
		[[ -n $mirror ]] || { echo "found no Debian archive in this machine's apt sources" >&2; return 1; }
		echo "bootstrapping $chroot_suite (buildd variant) into $base"
		rm -rf "$base.root"
		debootstrap --variant=buildd "$chroot_suite" "$base.root" "$mirror" >"$chroot_cache/debootstrap-$chroot_suite.log" 2>&1 || {
			tail -n 20 "$chroot_cache/debootstrap-$chroot_suite.log" >&2
			echo "the Debian archive at $mirror could not give a base system of $chroot_suite: see the lines above" >&2
			return 1
		}
		tar -C "$base.root" -cf "$base.part" . && mv "$base.part" "$base"
		rm -rf "$base.root"
	fi
}

chroot_new() { # ROOT
	local root=$1
	chroot_base || return 1
	mkdir -p "$root"
	tar -C "$root" -xf "$chroot_cache/$chroot_suite-buildd.tar"
	mount -t proc proc "$root/proc"
	if [[ $chroot_suite == testing ]]; then
		# The archive here serves testing as it stood on one day, and apt
		# refuses a Release file past its Valid-Until date, as it refuses
		# a snapshot's.  The signatures are still checked.  The stable
		# releases need no such leave.
		echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99valid-until"
	fi
}

chroot_all_sources() { # ROOT
	chroot_archives | awk -v s="$chroot_suite" '{ $2 = s ($2 == "-" ? "" : $2); print "deb " $0 }' >"$1/etc/apt/sources.list"
	[[ -s $1/etc/apt/sources.list ]] || { echo "found no Debian archive in this machine's apt sources" >&2; return 1; }
}

chroot_keep_downloads() { # ROOT
	# One folder a release: apt locks it while it downloads.
	mkdir -p "$chroot_cache/apt-archives/$chroot_suite/partial"
	mount --bind "$chroot_cache/apt-archives/$chroot_suite" "$1/var/cache/apt/archives"
	# Packages are unpacked without a sync after each file: a chroot that
	# is thrown away after one build needs no crash safety.
	echo force-unsafe-io >"$1/etc/dpkg/dpkg.cfg.d/unsafe-io"
	echo 'APT::Keep-Downloaded-Packages "true";' >"$1/etc/apt/apt.conf.d/keep-downloads"
}

chroot_terminals() { # ROOT
	mkdir -p "$1/dev/pts"
	mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$1/dev/pts"
	rm -f "$1/dev/ptmx"
	ln -s pts/ptmx "$1/dev/ptmx"
}

chroot_checkout() { # ROOT DIR
	mkdir -p "$1$2"
	git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -C "$1$2" -xf -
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

chroot_apt() { # ROOT LOG ARG...
	local root=$1 log=$2 problems
	shift 2
	chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
		apt-get -y -q --no-install-recommends "$@" >>"$log" 2>&1 && return 0
	tail -n 30 "$log" >&2
	problems=$(archive_problems "$log")
	if [[ -n $problems ]]; then
		echo "== the Debian archive cannot give what $chroot_suite needs today; this is not a fault of duration:" >&2
		sed 's/^/   /' <<<"$problems" >&2
	fi
	echo "apt-get $1 failed in the chroot of $chroot_suite" >&2
	return 1
}

mounts_under() { # ROOT
	awk -v r="$1" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts
}

chroot_remove() { # ROOT
	local root=$1 mounts
	[[ -d $root ]] || return 0
	root=$(realpath "$root")
	# The deepest first.
	mapfile -t mounts < <(mounts_under "$root" | sort -r)
	for m in "${mounts[@]}"; do umount "$m" || umount -l "$m"; done
	if [[ -n $(mounts_under "$root") ]]; then
		echo "$root still has mounts; not removing it" >&2
		return 1
	fi
	rm -rf "$root"
}

chroot_packages() { # ROOT
	dpkg-query --admindir="$1/var/lib/dpkg" -W -f '${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' |
		awk -v native="$(dpkg --print-architecture)" '$1 == "ii" {
			name = $2; if ($3 != native && $3 != "all") name = name ":" $3; print name, $4 }' |
		LC_ALL=C sort
}
