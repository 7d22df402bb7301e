# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# What the install checks of packaging/parts/KIND/ share: each installs
# its kind's packages as the README tells their user, from the release
# served on 127.0.0.1; sourced from the top of the checkout.  Each is run
# as
#
#   packaging/parts/KIND/install-check DIST KEY [SUITE...]
#   packaging/parts/KIND/install-check --in-release DIST KEY
#   packaging/parts/KIND/install-check --site OLDER SITE KEY [SUITE...]
#
# DIST a release signed by gpg's KEY; SUITEs, the Debian releases that CI
# checks, for a check that installs in their chroots, the others having
# no use for them.  With --site, two sites that packaging/publish made,
# OLDER of one release and SITE of it and this checkout's version, which
# is then DIST: the kind's channel at the root, from one to the other.
#
#   readme_block SECTION N     the README's lines of the Nth block of
#                              SECTION
#   change_last_byte FILE      one byte of FILE changed
#   cases_of DIST CASE...      $served/release, DIST as published, and a
#                              copy of it for each CASE
#   other_key DIR              DIR's indices signed by another key
#   serve                      $served on 127.0.0.1 alone, for an hour at
#                              most: its $port
#   site_cases_of              $served/older-site and $served/site, the
#                              two sites as published
#   download_of DIST FILE [SED]
#                              DIST as its user downloaded it, in
#                              $work/download, its FILE pointed at the
#                              served address, and SED run on FILE too
#   as_root COMMAND...         COMMAND as root, or as root of a user
#                              namespace of its own (unshare -r)
#   in_release                 the check was given --in-release: it is
#                              build-release's, with the release's tests,
#                              and tries the release's own repository alone
#   on_site                    the check was given --site: $older_site,
#                              $site, $older (OLDER's version), and DIST
#                              (its SITE/releases/VERSION/) given back
#   address_of VERSION         the address that DIST's files name: VERSION's
#                              own, or on a site its root
#
# and, in the cases, which run as root: run_block SECTION N [TOOL...],
# the README's lines, as written but for the root, the address and the
# fingerprint; failed TEXT; answers WHAT VERSION; removed WHAT; refused
# CASE SERVED DIR N [TOOL...]; and
# manager_cases TOOL, each case of one package manager into an empty
# root, whose commands the kind's check gives as functions and tables
# (manager_cases says which); and site_cases TOOL, of --site.
source packaging/lib/answer.sh
source packaging/lib/steps.sh
source packaging/lib/published.sh
readme=$PWD/README.md
# Sourced before its check reads its arguments: --in-release is taken
# off them; the cases are told it after their own.
in_release() { [[ $mode == release ]]; }
on_site() { [[ $mode == site ]]; }
mode=full
if [[ ${1-} == --in-release ]]; then
	mode=release
	shift
elif [[ ${1-} == --site && $# -ge 4 ]]; then
	mode=site older_site=$(realpath "$2") site=$(realpath "$3")
	older=$(basename "$(echo "$older_site"/releases/*)")
	[[ -d $site/releases/$older && $older != '*' ]] || { echo "FAIL: $older_site holds no release that $site holds" >&2; exit 1; }
	set -- "$site/releases/$(dpkg-parsechangelog -S Version)" "${@:4}"
fi
address_of() { if on_site; then site_root; else published_at "$1"; fi; }

readme_block() { # SECTION N
	awk -v section="### $1" -v want="$2" '$0 == section { on = 1; next } on && /^#/ { exit }
		on && /^```/ { n++; next } on && n == 2 * want - 1' "$readme"
}
change_last_byte() { # FILE
	python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(-1, 2); b = f.read(1); f.seek(-1, 2); f.write(bytes([b[0] ^ 1]))' "$1"
}
cases_of() { # DIST CASE...
	mkdir -p "$served/release"
	cp -a "$1"/. "$served/release/"
	local case
	for case in "${@:2}"; do
		cp -a "$served/release" "$served/$case"
	done
}
other_key() { # DIR
	if [[ ! -d $work/gnupg ]]; then
		mkdir -m 0700 "$work/gnupg"
		GNUPGHOME=$work/gnupg gpg --batch --quiet --passphrase '' --quick-gen-key 'not the maker <other@test.invalid>' ed25519 sign 1d ||
			exit 1
	fi
	GNUPGHOME=$work/gnupg packaging/lib/sign-indices other@test.invalid "$1" >/dev/null || exit 1
}
site_cases_of() {
	mkdir -p "$served"
	ln -s "$older_site" "$served/older-site"
	ln -s "$site" "$served/site"
}
serve() {
	timeout 3600 python3 -u -m http.server --bind 127.0.0.1 --directory "$served" 0 >"$work/server.log" 2>&1 &
	server=$!
	for _ in $(seq 50); do
		port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/server.log")
		[[ -n $port ]] && return 0
		sleep 0.1
	done
	cat "$work/server.log"
	echo "FAIL: the server did not start"
	exit 1
}
download_of() { # DIST FILE [SED]
	local address
	address=$(address_of "$version")
	cp -a "$1" "$work/download"
	sed -i "s|$address|http://127.0.0.1:$port/address/|${3:+; $3}" "$work/download/$2"
	grep -q "127.0.0.1:$port" "$work/download/$2" || { echo "FAIL: $2 does not name $address"; exit 1; }
}
as_root() { # COMMAND...
	if ((EUID == 0)); then "$@"; else unshare -r "$@"; fi
}

# In the cases: ROOT is the tool's root, LOG its log, and $work/served/address
# the link that the address serves.
failed() {
	echo "FAIL: $tool: $*"
	sed 's/^/   /' "$log"
	failures=$((failures + 1))
}
run_block() { # SECTION N [TOOL...]: its lines, or those that start with a TOOL
	local line tool_of
	while IFS= read -r line; do
		tool_of=${line#sudo } tool_of=${tool_of%% *}
		[[ $# -eq 2 || " ${*:3} " == *" $tool_of "* ]] || continue
		# A release served alone is its own releases/VERSION/.
		on_site || line=${line//ADDRESS\/releases\/VERSION\//ADDRESS/}
		line=${line//\/etc\//$root/etc/} line=${line//VERSION/$version} line=${line//ARCH/$arch}
		line=${line//ADDRESS\//http://127.0.0.1:$port/address/}
		eval "${line//FINGERPRINT/$fingerprint}" || return 1
	done < <(readme_block "$1" "$2")
}
# The package managers, pointed at the root, are the kind's functions;
# sudo is none.
sudo() { "$@"; }
answers() { # WHAT VERSION
	local got
	got=$(printf '125\n' | "$root/usr/bin/duration" 2>&1)
	if [[ $(installed) != "$2" ]]; then
		failed "$1: duration $2 is not what is installed: $(installed)"
	elif [[ $got != "$answer" ]]; then
		failed "$1: the installed program said: $got"
	else
		echo "ok: $tool: $1: duration $2 installed, and it answers 125"
		return 0
	fi
	return 1
}
removed() { # WHAT
	local left
	remove >>"$log" 2>&1 || { failed "$1: removing duration failed"; return; }
	left=$([[ ! -d $root/usr ]] || find "$root/usr" -name 'duration*')
	[[ -z $left ]] || { failed "$1: removed, it left: $left"; return; }
	echo "ok: $tool: $1: removed, and nothing of it is left"
}
# CASE: the README's block N of section[TOOL] (its lines of TOOLs where
# given), run in DIR from a fresh root with the address at the served
# folder SERVED, fails, installs nothing and says says[TOOL:CASE].
refused() { # CASE SERVED DIR N [TOOL...]
	local case=$1
	fresh_root
	ln -sfn "$2" "$work/served/address"
	if (cd "$3" && run_block "${section[$tool]}" "${@:4}") >"$log" 2>&1; then
		failed "$case: the README's commands did not fail"
	elif [[ -e $root/usr/bin/duration || -n $(installed) ]]; then
		failed "$case: duration was installed: $(installed)"
	elif ! grep -Eq -- "${says[$tool:$case]}" "$log"; then
		failed "$case: $tool did not say ${says[$tool:$case]}"
	else
		echo "ok: $tool: $case: refused: $(grep -Eo -m 1 -- "${says[$tool:$case]}" "$log")"
	fi
}
# TOOL's cases, from its fresh root each (the check's fresh_root; its
# installed and remove say what is installed and remove it): the five
# refusals, each saying says[TOOL:CASE]; the README's block
# repository[TOOL] of section[TOOL] from the older version, twice, as a
# user may run it; update[TOOL] (after refresh_first[TOOL]) from the
# repository signed by another key, which must fail, then to the
# release; and the downloaded package by block download[TOOL], given
# the lines of the tools download_tools[TOOL], refused where the package
# is not signed.  In the release, the README's block from the release's
# repository alone.
manager_cases() { # TOOL
	tool=$1 log=$work/$1.log refresh=()
	readme_block "${section[$tool]}" "${repository[$tool]}" | grep -q "^sudo $tool " ||
		{ echo "FAIL: README.md has not its commands for $tool's repository"; failures=$((failures + 1)); return; }
	if in_release; then
		fresh_root
		ln -sfn release "$work/served/address"
		run_block "${section[$tool]}" "${repository[$tool]}" >"$log" 2>&1 || { failed "release: the README's commands failed"; return; }
		answers "the release's repository" "$version" && removed "the release's repository"
		return
	fi
	local case
	for case in unsigned other-key index-changed package-changed package-unsigned; do
		refused "$case" "$case" "$work/download" "${repository[$tool]}"
	done
	fresh_root
	ln -sfn older "$work/served/address"
	run_block "${section[$tool]}" "${repository[$tool]}" >"$log" 2>&1 || { failed "older: the README's commands failed"; return; }
	run_block "${section[$tool]}" "${repository[$tool]}" >"$log" 2>&1 || { failed "older: the README's commands failed, run again"; return; }
	# Run again, they leave the settings as they were: no tool complains.
	! grep -Eiq '^ *error:' "$log" || { failed "older: the README's commands, run again, made $tool say $(grep -Ei -m 1 '^ *error:' "$log")"; return; }
	answers "the repository of version $older, its commands run twice" "$older" || return
	refresh=(--refresh)
	ln -sfn other-key "$work/served/address"
	if { eval "${refresh_first[$tool]}" && eval "${update[$tool]}"; } >"$log" 2>&1; then
		failed "other-key: ${update[$tool]} from a repository signed by another key did not fail"
	elif [[ $(installed) != "$older" ]]; then
		failed "other-key: ${update[$tool]} changed what is installed: $(installed)"
	else
		echo "ok: $tool: other-key: ${update[$tool]} failed, and $older is still installed"
	fi
	ln -sfn release "$work/served/address"
	{ eval "${refresh_first[$tool]}" && eval "${update[$tool]}"; } >"$log" 2>&1 || { failed "release: ${update[$tool]} failed"; return; }
	answers "${update[$tool]} from the release's repository" "$version" && removed "the release's repository"
	# shellcheck disable=SC2086 # the tools are words
	refused download-unsigned package-unsigned "$work/served/package-unsigned" "${download[$tool]}" ${download_tools[$tool]}
	fresh_root
	ln -sfn release "$work/served/address"
	run_block "${section[$tool]}" "${download[$tool]}" ${download_tools[$tool]} >"$log" 2>&1 || { failed "download: the README's commands failed"; return; }
	answers "the downloaded package" "$version" && removed "the downloaded package"
}
# TOOL's cases of --site, from a fresh root: the README's block
# repository[TOOL] from the older site, update[TOOL] (after
# refresh_first[TOOL]) once the site has the newer version too, then the
# README's lines of TOOL in "Older versions", VERSION the older one,
# which go back to it, and list both where lists[TOOL] says they do.
site_cases() { # TOOL
	tool=$1 log=$work/$1.log refresh=()
	fresh_root
	ln -sfn older-site "$work/served/address"
	run_block "${section[$tool]}" "${repository[$tool]}" >"$log" 2>&1 || { failed "site: the README's commands failed"; return; }
	answers "the site's channel, with $older published" "$older" || return
	refresh=(--refresh)
	ln -sfn site "$work/served/address"
	{ eval "${refresh_first[$tool]}" && eval "${update[$tool]}"; } >"$log" 2>&1 || { failed "site: ${update[$tool]} failed"; return; }
	answers "${update[$tool]} from the site, with $version published" "$version" || return
	version=$older run_block "Older versions" 1 "$tool" >"$log" 2>&1 || { failed "site: the README's commands of older versions failed"; return; }
	if [[ -n ${lists[$tool]-} ]] && ! { grep -q -- "$older" "$log" && grep -q -- "$version" "$log"; }; then
		failed "site: the README's commands did not list both $older and $version"
		return
	fi
	answers "back to $older${lists[$tool]:+, both versions listed}, by the README's commands" "$older" && removed "the site's $older"
}
