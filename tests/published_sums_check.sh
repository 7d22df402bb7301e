#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# packaging/release --check refuses a release whose SHA256SUMS cannot say
# which files the rebuild must make: it names the line, before it asks
# gpg, downloads or builds anything, and signs nothing.  A sound one gets
# past that, to gpg, which cannot sign with the key given here.  So is a
# FILE to check alone that SHA256SUMS does not list, and --sign with FILE,
# as SHA256SUMS speaks for every file.
#
#   tests/published_sums_check.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
sum=$(printf 'duration' | sha256sum | cut -d' ' -f1)
line() { printf '%s  %s\n' "$sum" "$1"; }

# SHA256SUMS comes on standard input; PATTERN is what the refusal says, or
# "sound" for none.
expect() { # NAME PATTERN
	local dir=$work/$1 log=$work/$1.log
	mkdir "$dir"
	cat >"$dir/SHA256SUMS"
	printf 'Format: 1.0\nSource: duration\n' >"$dir/BUILDINFO"
	: >"$dir/SHA256SUMS.sig"
	packaging/release --check "$dir" --sign nobody@duration.invalid >"$log" 2>&1
	local status=$?
	if ((status != 1)); then
		echo "FAIL: $1: exit $status, expected 1"
	elif [[ -s $dir/SHA256SUMS.sig ]]; then
		echo "FAIL: $1: SHA256SUMS.sig was signed"
	elif [[ $2 == sound ]] && grep -q 'is refused' "$log"; then
		echo "FAIL: $1: a sound SHA256SUMS was refused"
	elif [[ $2 == sound ]] && ! grep -q 'gpg cannot sign' "$log"; then
		echo "FAIL: $1: the check did not go on to gpg"
	elif [[ $2 != sound ]] && ! { grep -qF -- "$2" "$log" && grep -q 'SHA256SUMS is refused' "$log"; }; then
		echo "FAIL: $1: the refusal does not say: $2"
	elif [[ $2 != sound ]] && grep -q 'gpg cannot sign' "$log"; then
		echo "FAIL: $1: refused only after gpg was asked"
	else
		echo "ok: $1"
		return
	fi
	cat "$log"
	failures=$((failures + 1))
}

printf '' | expect empty 'it lists no file'
line duration-1.0.0.tar.gz | sed 's/$/\r/' | expect crlf 'line 1 ends with CR'
line /etc/passwd | expect absolute "line 1 is not a SHA-256 sum and a plain file name: $sum  /etc/passwd"
{ line BUILDINFO; line ../outside; } | expect parent 'line 2 is not a SHA-256 sum and a plain file name'
line dist/BUILDINFO | expect folder 'line 1 is not'
{ line BUILDINFO; line a.tar.gz; line a.tar.gz; } | expect twice 'line 3 names a.tar.gz again, as line 2 does'
{ line BUILDINFO; printf '%s  a.tar.gz\n' "${sum:1}"; } | expect short-sum 'line 2 is not'
{ line BUILDINFO; echo 'duration-1.0.0.tar.gz'; } | expect no-sum 'line 2 is not'
{ line BUILDINFO; line 'a b.tar.gz'; } | expect space 'line 2 is not'
{ line BUILDINFO; printf '%s *%s\n' "$sum" a.zip; printf '%s  %s' "$sum" c.deb; } | expect sound sound

# FILE arguments, against a sound SHA256SUMS: what the check must say,
# exiting 1, before any step, or with !, what it must not say: a listed
# FILE gets past, to what is missing here (the tools, the commit).
files=$work/files
mkdir "$files"
{ line BUILDINFO; line duration-1.0.0-x86_64-linux.tar.gz; line a.zip; } >"$files/SHA256SUMS"
printf 'Format: 1.0\nSource: duration\n' >"$files/BUILDINFO"
while IFS='|' read -r name args pattern; do
	read -ra args <<<"$args"
	packaging/release "${args[@]}" >"$work/$name.log" 2>&1
	status=$?
	if ((status != 1)); then
		echo "FAIL: $name: exit $status, expected 1"
	elif [[ $pattern == '!'* ]] && grep -qF -- "${pattern#!}" "$work/$name.log"; then
		echo "FAIL: $name: it says: ${pattern#!}"
	elif [[ $pattern != '!'* ]] && ! grep -qF -- "$pattern" "$work/$name.log"; then
		echo "FAIL: $name: it does not say: $pattern"
	elif grep -q '^== release: ' "$work/$name.log"; then
		echo "FAIL: $name: it went on to a step"
	else
		echo "ok: $name"
		continue
	fi
	cat "$work/$name.log"
	failures=$((failures + 1))
done <<EOF
unlisted|--check $files duration-1.0.0-x86_64-linux.tar.gz b.deb c.deb|does not list b.deb c.deb: a file is checked against
sign|--check $files a.zip --sign nobody@duration.invalid|--sign signs SHA256SUMS, which speaks for every file
no-check|a.zip|usage: packaging/release
listed|--check $files a.zip|!does not list
EOF

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "every unsound SHA256SUMS, and every FILE it does not list, was refused before anything was asked or built"
