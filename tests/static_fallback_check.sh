#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# A toolchain without static C libraries (Fedora's and RHEL's by default,
# macOS's always) still builds duration with the README's first command:
# configuration finds that a static link fails, says so, and links
# dynamically.  The toolchain here is the build's compiler behind a
# wrapper that fails every static link, as such a linker does.
#
#   static_fallback_check.sh SOURCE_DIR CXX
set -euo pipefail
source_dir=$1
source "$source_dir/packaging/lib/answer.sh"
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/c++" <<WRAPPER
#!/bin/sh
for arg; do
	if [ "\$arg" = -static ]; then
		echo "ld: cannot find -lc: No such file or directory" >&2
		exit 1
	fi
done
exec "$cxx" "\$@"
WRAPPER
chmod +x "$work/c++"

# A copy of what the release preset reads, and nothing else, so that the
# preset's build directory is the copy's own: a build folder beside the
# sources (a Debian package build's obj-*/, written by the tests running
# beside this one) is never read.
mkdir "$work/src"
tar -C "$source_dir" -cf - CMakeLists.txt CMakePresets.json cmake src man | tar -C "$work/src" -xf -
cd "$work/src"
CXX=$work/c++ cmake --preset release | tee "$work/configure"
grep -qx -- '-- duration: no static link with this toolchain, linking dynamically' "$work/configure" || {
	echo "configuration did not say it links dynamically" >&2
	exit 1
}
cmake --build --preset release
got=$(printf '125\n' | build/release/duration)
[[ $got == "$answer" ]] || {
	echo "the dynamic build said: $got" >&2
	exit 1
}
readelf -d build/release/duration | grep -q '(NEEDED)' || {
	echo "the build is not dynamically linked" >&2
	exit 1
}
