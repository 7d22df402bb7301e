#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The site of two releases, as packaging/publish makes it.  The older
# release is this commit made version 0.9.0, a day older, for this
# machine's CPU alone, by packaging/release --sign KEY from the chroot
# TAR; DIST, the newer, signed by KEY too.  Then, each site's channels
# made in TAR's chroot (publish --chroot TAR), which made both:
#
#   - publish refuses, and leaves every byte and time of the site as it
#     was: a release whose files are not as its SHA256SUMS says, one that
#     is published already with other bytes, one not newer than the newest
#     published, one whose BUILDINFO time is not later, one whose BUILDINFO
#     records another chroot than TAR, and any release
#     on a site whose channels were changed, which publish --check names;
#   - the same release published again changes nothing;
#   - two sites of the same releases have the same channels, signatures
#     aside;
#   - after DIST, the older release's manifests, spec and PKGBUILD still
#     name files of the site with their sums, and its tarball, checked
#     alone, is OK;
#   - each kind's install check of the site (install-check --site): its
#     package manager installs the older version from the site's
#     channel, upgrades to the newer, lists both and goes back.
#
#   tests/publish_check.sh DIST KEY TAR SUITE...
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
[[ $# -ge 3 ]] || { echo "usage: tests/publish_check.sh DIST KEY TAR SUITE..." >&2; exit 2; }
dist=$(realpath "$1") key=$2 chroot=$(realpath "$3")
shift 3
older=0.9.0
version=$(sed -n 's/^Version: //p' "$dist/BUILDINFO")
epoch=$(sed -n 's/^Source-Date-Epoch: //p' "$dist/BUILDINFO")
mkdir -p build
work=$(mktemp -d "$PWD/build/publish-check.XXXXXX")
# The chroots of the release, as root of a user namespace, reach into it.
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
	echo "FAIL: $*"
	failures=$((failures + 1))
}

echo "== publish: release $older of this commit, a day older, for this machine's CPU alone"
cpu=$(source packaging/lib/cpus.sh && cpus_where debian "$(dpkg --print-architecture)")
git clone -q . "$work/older" && (
	cd "$work/older" &&
		sed -i "1s/([^)]*)/($older)/" debian/changelog &&
		sed -i "0,/^    VERSION .*/s//    VERSION $older/" CMakeLists.txt &&
		for table in cmake/linux-cpus.txt packaging/parts/*/cpus; do
			awk -v cpu="$cpu" '/^#/ || /^$/ || $1 == cpu' "$table" >"$table.new" && mv "$table.new" "$table" || exit 1
		done &&
		when="@$((epoch - 86400))" &&
		GIT_AUTHOR_DATE=$when GIT_COMMITTER_DATE=$when git -c user.name=publish-check -c user.email=publish@check.invalid \
			commit -q -a -m "release $older" &&
		packaging/release --sign "$key" --chroot "$chroot" >"$work/older.log" 2>&1
) || { tail -n 40 "$work/older.log"; echo "FAIL: no release $older"; exit 1; }
olderdist=$work/older/build/dist

# publish, its channels made in the release's chroot, as a maker runs it.
publish() { packaging/publish "$@" --chroot "$chroot"; }
# Every file of SITE, its bytes, mode and time, a line each.
state() { (cd "$1" && find . -printf '%P %y %m %T@\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum); }
# CASE: publish ARGS... fails, says PATTERN, and leaves SITE as it was.
refused() { # CASE SITE PATTERN ARG...
	local before
	before=$(state "$2")
	if publish "${@:4}" >"$work/publish.log" 2>&1; then
		fail "$1: publish did not refuse"
	elif ! grep -Eq -- "$3" "$work/publish.log"; then
		fail "$1: publish did not say $3"
		sed 's/^/   /' "$work/publish.log"
	elif [[ $(state "$2") != "$before" ]]; then
		fail "$1: the site changed"
	else
		echo "ok: $1: refused, the site as it was: $(grep -Eo -m 1 -- "$3" "$work/publish.log")"
	fi
}
published() { # WHAT SITE DIR
	if publish "$2" "$3" --sign "$key" >"$work/publish.log" 2>&1; then
		echo "ok: $1: $(tail -n 1 "$work/publish.log")"
	else
		fail "$1: publish failed"
		sed 's/^/   /' "$work/publish.log"
		return 1
	fi
}
# A copy of release DIR, changed by COMMAND run in it, its SHA256SUMS
# resummed and signed again by KEY, as its maker would have.
remade() { # DIR OUT NAME COMMAND...
	cp -a "$1" "$2" && (cd "$2" && "${@:4}") &&
		/usr/bin/python3 packaging/lib/sums.py "$2/SHA256SUMS" resum "$3" &&
		gpg --batch --quiet --yes --local-user "$key" --detach-sign --output "$2/SHA256SUMS.sig" "$2/SHA256SUMS"
}
site=$work/site

echo "== publish: $older on a new site, and what is refused"
cp -a "$olderdist" "$work/sums-wrong"
deb=$(cd "$olderdist" && ls duration_*.deb | head -n 1)
printf x >>"$work/sums-wrong/$deb"
mkdir "$site"
refused sums-wrong "$site" "$deb: its sum is not the one SHA256SUMS gives" "$site" "$work/sums-wrong" --sign "$key"
published "$older" "$site" "$olderdist" || exit 1
publish --check "$site" >"$work/check.log" 2>&1 || { fail "publish --check of $older's site"; cat "$work/check.log"; }
before=$(state "$site")
publish "$site" "$olderdist" --sign "$key" >"$work/publish.log" 2>&1 && grep -q 'nothing changed' "$work/publish.log" &&
	[[ $(state "$site") == "$before" ]] && echo "ok: $older again: $(tail -n 1 "$work/publish.log")" ||
	fail "$older again: publish changed the site, or failed"
# The same release with another signature of KEY added: other bytes.
cp -a "$olderdist" "$work/other-bytes"
gpg --batch --quiet --local-user "$key" --detach-sign --output - "$olderdist/SHA256SUMS" >>"$work/other-bytes/SHA256SUMS.sig"
refused other-bytes "$site" "published already, with other files" "$site" "$work/other-bytes" --sign "$key"
# DIST, dated no later than the older release.
remade "$dist" "$work/older-time" BUILDINFO sed -i "s/^Source-Date-Epoch: .*/Source-Date-Epoch: $((epoch - 86400))/" BUILDINFO ||
	{ echo "FAIL: no copy of $version of an older time"; exit 1; }
refused older-time "$site" "BUILDINFO time, $((epoch - 86400)), is not later" "$site" "$work/older-time" --sign "$key"
# DIST as if built in another chroot than TAR's: its channels are made
# in no chroot but the one its BUILDINFO records.
remade "$dist" "$work/other-chroot" BUILDINFO sed -i 's/^ make (= [^)]*)/ make (= 0.0-other)/' BUILDINFO ||
	{ echo "FAIL: no copy of $version built in another chroot"; exit 1; }
refused other-chroot "$site" "the chroot has another version: make" "$site" "$work/other-chroot" --sign "$key"
cp -a "$site" "$work/site-changed"
sed -i '0,/^Description: convert/s//Description: Convert/' "$work/site-changed/Packages"
refused site-changed "$work/site-changed" "Packages: not the bytes that the releases make" "$work/site-changed" "$dist" --sign "$key"
if publish --check "$work/site-changed" >"$work/check.log" 2>&1; then
	fail "site-changed: publish --check passed"
else
	echo "ok: site-changed: publish --check: $(grep -m 1 'Packages' "$work/check.log" | sed 's/^ *//')"
fi

echo "== publish: $version after it"
cp -a "$site" "$work/site-older"
published "$version" "$site" "$dist" || exit 1
publish --check "$site" >"$work/check.log" 2>&1 && echo "ok: publish --check: $(tail -n 1 "$work/check.log")" ||
	{ fail "publish --check of the site of both"; cat "$work/check.log"; }
mkdir "$work/site-new"
published "$version" "$work/site-new" "$dist" >/dev/null &&
	refused older-version "$work/site-new" "$older is not newer than $version" "$work/site-new" "$olderdist" --sign "$key"
mkdir "$work/site-again"
published "$older, on another site" "$work/site-again" "$olderdist" >/dev/null &&
	published "$version, on another site" "$work/site-again" "$dist" >/dev/null &&
	/usr/bin/python3 - "$site" "$work/site-again" <<-'SAME' || fail "two sites of the same releases differ"
		import filecmp, os, sys
		def channels(site):
		    return sorted(os.path.relpath(os.path.join(where, name), site) for where, folders, names in os.walk(site)
		                  for name in names if not os.path.relpath(where, site).startswith("releases")
		                  and name != "InRelease" and not name.endswith((".sig", ".asc")))
		one, other = channels(sys.argv[1]), channels(sys.argv[2])
		differ = [n for n in one if n in other and not filecmp.cmp(*(os.path.join(s, n) for s in sys.argv[1:]), shallow=False)]
		if one != other or differ or not one:
		    sys.exit(f"FAIL: {sorted(set(one) ^ set(other))} {differ}")
		print(f"ok: two sites of the same releases: the same {len(one)} files of their channels, signatures aside")
	SAME

echo "== publish: $older's pinned files, with $version published"
/usr/bin/python3 - "$site" "$older" "$(source packaging/lib/steps.sh && source packaging/lib/published.sh && site_root)" <<-'PINNED' ||
	import glob, hashlib, json, os, re, sys
	import yaml
	site, older, root = sys.argv[1:]
	release = os.path.join(site, "releases", older)
	pinned = []
	for path in glob.glob(os.path.join(release, "winget/**/*.installer.yaml"), recursive=True):
	    pinned += [(i["InstallerUrl"], i["InstallerSha256"].lower(), "winget") for i in yaml.safe_load(open(path))["Installers"]]
	scoop = json.load(open(os.path.join(release, "duration.json")))["architecture"]["64bit"]
	pinned.append((scoop["url"], scoop["hash"], "scoop"))
	# The spec's Sources, each with the SHA-256 of its %ifarch block; the
	# PKGBUILD's, as its .SRCINFO gives them.
	spec = open(os.path.join(release, "duration.spec")).read()
	url, version = re.search(r"^URL: (.*)$", spec, re.M)[1], re.search(r"^Version: (.*)$", spec, re.M)[1]
	sources = {n: u.replace("%{url}", url).replace("%{version}", version) for n, u in re.findall(r"^Source(\d+): (.*)$", spec, re.M)}
	pinned += [(sources[n], digest, "spec") for n, digest in re.findall(r"^%global tarball (\d+)\n%global tarball_sha256 (\w+)$", spec, re.M)]
	srcinfo = dict(re.findall(r"^\t(\w+) = (.*)$", open(os.path.join(release, "aur/duration-bin/.SRCINFO")).read(), re.M))
	pinned += [(u, srcinfo["sha256sums_" + k[len("source_"):]], "PKGBUILD") for k, u in srcinfo.items() if k.startswith("source_")]
	if len([p for p in pinned if p[2] == "spec"]) != len(sources) or not any(p[2] == "PKGBUILD" for p in pinned):
	    sys.exit("FAIL: the spec's Sources and sums, or the PKGBUILD's, were not all read")
	wrong = []
	for url, digest, what in pinned:
	    path = os.path.join(site, url[len(root):]) if url.startswith(root + f"releases/{older}/") else None
	    if path is None or not os.path.isfile(path) or hashlib.sha256(open(path, "rb").read()).hexdigest() != digest:
	        wrong.append(f"{what}: {url}")
	if wrong or not pinned:
	    sys.exit("FAIL: pinned files of " + older + " not in the site with their sums: " + " ".join(wrong))
	print(f"ok: {older}'s {len(pinned)} pinned files are in the site, at releases/{older}/, with the sums they are given")
PINNED
	failures=$((failures + 1))
tarball=duration-$older-$cpu-linux.tar.gz
(cd "$work/older" && packaging/release --check "$site/releases/$older" "$tarball") >"$work/one-file.log" 2>&1 &&
	grep -qx "$tarball: OK" "$work/one-file.log" && echo "ok: $older's $tarball, checked alone from the site: OK" ||
	{ fail "$older's $tarball, checked alone from the site"; tail -n 30 "$work/one-file.log"; }

for check in packaging/parts/*/install-check; do
	grep -q -- '--site' "$check" || continue
	echo "== publish: $check --site"
	"$check" --site "$work/site-older" "$site" "$key" "$@" || fail "$check --site"
done
((failures == 0)) || { echo "FAIL: publish: $failures cases"; exit 1; }
echo "publish: every case behaved"
