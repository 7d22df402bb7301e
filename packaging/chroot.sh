# A clean chroot of this machine's Debian release, for debian-check and
# release; sourced by both, from the top of the checkout, as root.
#
#   chroot_new ROOT          a fresh chroot at ROOT, with /proc mounted
#   chroot_all_sources ROOT  every apt source that this machine has for its
#                            release (the security and updates suites too)
#   chroot_keep_downloads ROOT
#                            apt's downloaded packages kept between runs
#   chroot_terminals ROOT    pseudo-terminals of its own
#   chroot_remove ROOT       everything mounted under ROOT unmounted, and
#                            ROOT removed
#   chroot_packages ROOT     the packages installed at ROOT, NAME VERSION a
#                            line, sorted; NAME:ARCH for another
#                            architecture's (ROOT / inside the chroot)
#
# The base is debootstrap's buildd variant, made once from the archive that
# this machine's apt uses, read from its configuration now (no address is
# written in any file), and kept in build/chroot/ to save its download;
# remove it to start from scratch.  apt's downloads are kept there too:
# apt checks each one against the archive's signed index before it
# installs it.

chroot_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}")
chroot_cache=$PWD/build/chroot

chroot_new() { # ROOT
	local root=$1 base=$chroot_cache/$chroot_suite-buildd.tar mirror
	command -v debootstrap >/dev/null || { echo "debootstrap is not installed" >&2; return 1; }
	mkdir -p "$chroot_cache"
	if [[ ! -f $base ]]; then
		mirror=$(apt-get indextargets --format '$(REPO_URI)' "Release: $chroot_suite" 'Identifier: Packages' | head -n 1)
		[[ -n $mirror ]] || { echo "apt has no source for $chroot_suite" >&2; return 1; }
		echo "bootstrapping $chroot_suite (buildd variant) into $base"
		rm -rf "$base.root"
		debootstrap --variant=buildd "$chroot_suite" "$base.root" "$mirror" >"$chroot_cache/debootstrap.log" 2>&1 ||
			{ tail -n 20 "$chroot_cache/debootstrap.log" >&2; return 1; }
		tar -C "$base.root" -cf "$base.part" . && mv "$base.part" "$base"
		rm -rf "$base.root"
	fi
	mkdir -p "$root"
	tar -C "$root" -xf "$base"
	mount -t proc proc "$root/proc"
}

chroot_all_sources() { # ROOT
	apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
		awk -v s="$chroot_suite" '$2 == s || index($2, s "-") == 1' |
		sort -u | awk '{ key = $1 " " $2; if (!(key in parts)) order[n++] = key; parts[key] = parts[key] " " $3 }
			END { for (i = 0; i < n; i++) print "deb " order[i] parts[order[i]] }' >"$1/etc/apt/sources.list"
	[[ -s $1/etc/apt/sources.list ]] || { echo "apt has no source for $chroot_suite" >&2; return 1; }
}

chroot_keep_downloads() { # ROOT
	mkdir -p "$chroot_cache/apt-archives/partial"
	mount --bind "$chroot_cache/apt-archives" "$1/var/cache/apt/archives"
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
