#!/bin/bash
# Checks of the install tree and of the Debian package that the deb preset
# makes, one CTest test each:
#
#   package_check.sh CHECK SOURCE_DIR BUILD_DIR
#
# CHECK is install-tree, control, contents, lintian or reproducible.  Exits
# 77, which CTest shows as skipped, when a tool the check needs is missing.
set -euo pipefail
check=$1
source_dir=$2
build_dir=$3

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build_dir/duration_${version}_${arch}.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
	echo "FAIL: $*" >&2
	exit 1
}
need() {
	command -v "$1" >/dev/null || {
		echo "skipped: $1 is not installed"
		exit 77
	}
}
# The package, made by the workflow's package step.
need_deb() {
	[[ -f $deb ]] || fail "no $deb: run cpack --preset deb first"
}

install_tree() {
	cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
	(cd "$work/prefix" && find . -type f | sort) >"$work/installed"
	printf '%s\n' ./bin/duration ./share/doc/duration/changelog.gz \
		./share/doc/duration/copyright ./share/man/man1/duration.1 |
		diff -u - "$work/installed" || fail "unexpected install tree"
	test -x "$work/prefix/bin/duration" || fail "bin/duration is not executable"
	cmp "$source_dir/man/duration.1" "$work/prefix/share/man/man1/duration.1"
}

control() {
	need_deb
	dpkg-deb -I "$deb" | tee "$work/info"
	for field in "Package: duration" "Version: $version" "Architecture: $arch" \
		"Section: utils"; do
		grep -qx " $field" "$work/info" || fail "missing: $field"
	done
	grep -q '^ Maintainer: .' "$work/info" || fail "no Maintainer"
	# The long description: continuation lines after the summary.
	[[ $(sed -n '/^ Description:/,$p' "$work/info" | grep -c '^  ') -ge 1 ]] || fail "no long description"
	# Linked against the shared C library and nothing else, so dpkg-shlibdeps
	# gives exactly one dependency.
	grep -Eqx ' Depends: libc6 \(>= [0-9.]+\)' "$work/info" || fail "Depends is not libc6 alone"
}

contents() {
	need_deb
	dpkg-deb -c "$deb" | tee "$work/contents"
	awk '!/\/$/ { print $6 }' "$work/contents" | sort >"$work/files"
	printf '%s\n' ./usr/bin/duration ./usr/share/doc/duration/changelog.gz \
		./usr/share/doc/duration/copyright ./usr/share/man/man1/duration.1.gz |
		diff -u - "$work/files" || fail "unexpected files in the package"

	dpkg-deb -x "$deb" "$work/root"
	local program=$work/root/usr/bin/duration
	got=$(printf '125\n' | "$program")
	[[ $got == "Enter total minutes: Duration: 02:05" ]] || fail "packaged program said: $got"
	gzip -dc "$work/root/usr/share/man/man1/duration.1.gz" | cmp - "$source_dir/man/duration.1"

	local copyright=$work/root/usr/share/doc/duration/copyright
	head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
		fail "copyright is not in the machine-readable format"
	grep -qx 'License: MIT' "$copyright" || fail "copyright names no MIT licence"
	gzip -dc "$work/root/usr/share/doc/duration/changelog.gz" | sed -n 1p |
		grep -qx "duration ($version) unstable; urgency=medium" || fail "changelog does not start with $version"

	# Debian's hardening: position-independent, relro with bind-now, the
	# C library only, and printf's fortified forms.
	readelf -h "$program" | grep -q 'Type:.*DYN' || fail "not position-independent"
	readelf -lW "$program" | grep -q GNU_RELRO || fail "no relro"
	readelf -dW "$program" | grep -Eq '\(FLAGS\).*BIND_NOW|\(BIND_NOW\)' || fail "no bind-now"
	[[ $(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') == libc.so.6 ]] ||
		fail "needs more than libc.so.6"
	nm -D "$program" | grep -q ' __printf_chk' || fail "printf is not fortified"
}

lintian_check() {
	need lintian
	need_deb
	local status=0
	lintian --pedantic --display-info --display-experimental --fail-on error,warning \
		"$deb" >"$work/output" 2>&1 || status=$?
	# As root lintian says so; that line is no finding.
	grep -vx 'running with root privileges is not recommended!' "$work/output" >"$work/findings" || true
	cat "$work/findings"
	[[ $status -eq 0 ]] || fail "lintian found errors or warnings"
	if [[ -s $work/findings ]]; then
		echo "lintian's remarks above are informational"
	fi
}

# Two fresh clones of the committed HEAD, at different paths and built at
# different times without SOURCE_DATE_EPOCH, must give the same bytes.
reproducible() {
	need git
	git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || {
		echo "skipped: $source_dir is not a git checkout"
		exit 77
	}
	local sums=()
	for dir in "$work/a/duration" "$work/b/elsewhere/duration-copy"; do
		git clone -q "$source_dir" "$dir"
		(
			cd "$dir"
			env -u SOURCE_DATE_EPOCH cmake --preset deb -DBUILD_TESTING=OFF >/dev/null
			cmake --build --preset deb >/dev/null
			cpack --preset deb >/dev/null
		)
		sums+=("$(sha256sum "$dir/build/deb/duration_${version}_${arch}.deb" | cut -d' ' -f1)")
		echo "${sums[-1]}  $dir/build/deb/duration_${version}_${arch}.deb"
		sleep 2
	done
	[[ ${sums[0]} == "${sums[1]}" ]] || fail "the two builds differ"
}

case $check in
install-tree) install_tree ;;
control) control ;;
contents) contents ;;
lintian) lintian_check ;;
reproducible) reproducible ;;
*) fail "unknown check: $check" ;;
esac
