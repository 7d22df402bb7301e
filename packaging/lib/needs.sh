# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The parts of a release, the files each makes and the packages each
# needs, from packaging/release.packages and cmake/linux-cpus.txt; sourced
# from the top of a tree, after packaging/lib/cpus.sh.  packaging/release
# reads them from the tree of the commit it makes or checks, and
# packaging/build-release builds the parts that it is asked for.
#
#   release_parts            every part, in the order they are built:
#                            source, linux:CPU..., windows, deb:ARCH..., apt
#   part_files VERSION PART  the files that PART makes
#   parts_of VERSION FILE... the parts that make FILEs, in that order: an
#                            apt repository's file needs every .deb, and
#                            BUILDINFO, which lists what built them all,
#                            every part; fails naming a file that no part
#                            makes
#   checked_with VERSION FILE
#                            FILE, and where FILE is an archive, the SBOM
#                            beside it
#   part_packages PART...    what PARTs need installed, NAME[:ARCH] a line,
#                            this machine's own by their plain names
#   musl_built_for PART...   the Debian architectures whose musl PARTs
#                            build from Debian's source, a line each
#   release_packages         what the whole release needs, its tests too;
#                            fails on a package of release.packages whose
#                            need none of these knows
#   tarball_built_on BUILDINFO
#                            the program tarball of the CPU that the release
#                            of BUILDINFO was built on; after
#                            packaging/lib/buildinfo.sh

release_parts() {
	local cpu
	echo source
	for cpu in $(cpus); do echo "linux:$cpu"; done
	echo windows
	echo "deb:$(dpkg --print-architecture)"
	for cpu in $(cpus_where deb yes); do
		cpu_runs_here "$cpu" || echo "deb:$(cpu_field "$cpu" debian)"
	done
	echo apt
}

part_files() { # VERSION PART
	case $2 in
	source) echo "duration-$1.tar.gz" ;;
	linux:*) printf '%s\n' "duration-$1-${2#linux:}-linux.tar.gz" "duration-$1-${2#linux:}-linux.cdx.json" ;;
	windows) printf '%s\n' "duration-$1-win64.zip" "duration-$1-win64.cdx.json" ;;
	deb:*) echo "duration_$1_${2#deb:}.deb" ;;
	apt) printf '%s\n' Packages Release duration.sources ;;
	*) echo "no part $2" >&2; return 1 ;;
	esac
}

parts_of() { # VERSION FILE...
	local version=$1 file part parts all
	shift
	all=$(release_parts)
	parts=
	for file; do
		if [[ $file == BUILDINFO ]]; then
			parts+=$all$'\n'
			continue
		fi
		for part in $all; do
			grep -qxF -- "$file" < <(part_files "$version" "$part") && break
			part=
		done
		[[ -n $part ]] || { echo "the release makes no file $file" >&2; return 1; }
		parts+=$part$'\n'
		[[ $part != apt ]] || parts+=$(grep '^deb:' <<<"$all")$'\n'
	done
	# In the order of release_parts.
	grep -xF -f <(printf '%s' "$parts" | sed '/^$/d') <<<"$all"
}

checked_with() { # VERSION FILE
	local part files
	echo "$2"
	for part in $(release_parts | grep -e '^linux:' -e '^windows$'); do
		mapfile -t files < <(part_files "$1" "$part")
		[[ ${files[0]} != "$2" ]] || echo "${files[1]}"
	done
}

# The packages of NEED in packaging/release.packages.
packages_needed_for() { # NEED
	awk -v need="$1" '!/^#/ && $2 == need { print $1 }' packaging/release.packages
}

part_packages() { # PART...
	local part cpu arch musl triplet
	for part; do
		packages_needed_for every
		case $part in
		source) packages_needed_for source ;;
		linux:*)
			cpu=${part#linux:}
			arch=$(cpu_field "$cpu" debian) musl=$(cpu_field "$cpu" musl-dev)
			packages_needed_for programs
			packages_needed_for sboms
			if cpu_runs_here "$cpu"; then
				echo g++
				[[ $musl != archive ]] || echo musl-dev
			else
				triplet=$(cpu_field "$cpu" triplet)
				echo "g++-${triplet//_/-}"
				[[ $musl != archive ]] || echo "musl-dev:$arch"
				packages_needed_for other-cpus
			fi
			# musl built from the source of the musl-dev that the archive
			# gives this machine, as packaging/build-release builds it.
			if [[ $musl == built ]]; then
				echo musl-dev
				packages_needed_for dpkg-builds
			fi
			;;
		windows)
			packages_needed_for programs
			packages_needed_for sboms
			packages_needed_for windows
			;;
		deb:*)
			arch=${part#deb:}
			packages_needed_for programs
			packages_needed_for dpkg-builds
			if [[ $arch == "$(dpkg --print-architecture)" ]]; then
				echo g++
			else
				triplet=$(cpu_field "$(cpus_where debian "$arch")" triplet)
				echo "g++-${triplet//_/-}"
				echo "libc6-dev:$arch"
				packages_needed_for other-cpus
			fi
			;;
		apt) packages_needed_for apt ;;
		*) echo "no part $part" >&2; return 1 ;;
		esac
	done | awk '!seen[$0]++'
}

# The CPUs whose musl-dev the archive lacks (musl-dev "built" in the CPU
# table): their part builds musl from the source of this machine's.
musl_built_for() { # PART...
	local part musl archs=()
	for part; do
		[[ $part == linux:* ]] || continue
		musl=$(cpu_field "${part#linux:}" musl-dev) || return 1
		[[ $musl != built ]] || archs+=("$(cpu_field "${part#linux:}" debian)")
	done
	((${#archs[@]} == 0)) || printf '%s\n' "${archs[@]}" | LC_ALL=C sort
}

release_packages() {
	local parts all lost
	mapfile -t parts < <(release_parts)
	all=$({ part_packages "${parts[@]}" && packages_needed_for tests; } | awk '!seen[$0]++') || return 1
	# A package whose need no part has would never be installed.
	lost=$(awk 'NR == FNR { wanted[$0] = 1; next } !/^#/ && NF && !($1 in wanted) { print $1 }' <(echo "$all") \
		packaging/release.packages | tr '\n' ' ')
	[[ -z $lost ]] || { echo "packaging/release.packages: no part needs ${lost% }: its need is none that packaging/lib/needs.sh knows" >&2; return 1; }
	echo "$all"
}

tarball_built_on() { # BUILDINFO
	local cpu
	cpu=$(cpus_where debian "$(field "$1" Build-Architecture)") && [[ -n $cpu ]] || return 1
	part_files "$(field "$1" Version)" "linux:$cpu" | sed -n 1p
}
