#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The Authenticode signatures of a release that packaging/release
# --code-signing signed, DIST, whose CA's certificate is among the public
# keys KEYS (NAME.pem): how the kinds' sign make, take, put and check
# them (packaging/parts/windows/authenticode.sh), and what packaging/verify
# decides of them.  A CA and certificates of the test's own sign copies.
#
#   tests/authenticode_check.sh DIST KEYS
set -uo pipefail
cd "$(dirname "$0")/.."
source packaging/lib/steps.sh
source packaging/lib/published.sh
source packaging/lib/signatures.sh
source packaging/parts/windows/authenticode.sh
[[ $# -eq 2 ]] || { echo "usage: tests/authenticode_check.sh DIST KEYS" >&2; exit 2; }
dist=$(realpath "$1") keys=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
failed() {
	echo "FAIL: $*"
	failures=$((failures + 1))
}
zip=$(cd "$dist" && ls duration-*-win64.zip) msi=$(cd "$dist" && ls duration-*-x64.msi) folder=${zip%.zip}
unzip -q "$dist/$zip" -d "$work/published"
exe=$work/published/$folder/duration.exe
for file in "$exe" "$dist/$msi"; do
	authenticode_of "$file" "$work/signature" || { echo "FAIL: ${file##*/} carries no Authenticode signature"; exit 1; }
done
# The line that a kind's sign verify says of NAME in FOLDER.
verdict() { # KIND FOLDER NAME
	packaging/parts/"$1"/sign verify "$2/none.asc" "$2" "$3"
}
holds() { # CASE KIND FOLDER NAME
	local said
	said=$(verdict "$2" "$3" "$4")
	[[ $said == "$4"$'\t' ]] && echo "ok: $1" || failed "$1: sign verify said '$said', not that it holds"
}
refused() { # CASE KIND FOLDER NAME PATTERN
	local said
	said=$(verdict "$2" "$3" "$4")
	[[ $said == "$4"$'\t'* && $said =~ $5 ]] && echo "ok: $1" || failed "$1: sign verify said '$said', not /$5/"
}
# A folder of ZIP's name holding PROGRAM, and MSI.
release() { # FOLDER PROGRAM MSI
	mkdir -p "$1"
	python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").write(sys.argv[2], sys.argv[3])' "$1/$zip" "$2" "$folder/duration.exe"
	cp "$3" "$1/$msi"
	cp "$dist/BUILDINFO" "$1/"
}

# The published signatures hold, each under the chain that it carries.
holds published-program windows "$dist" "$zip"
holds published-msi msi "$dist" "$msi"

# Taken from the published files, and put into their unsigned copies:
# the published bytes again, as a check rebuilds them.
mkdir "$work/taken"
packaging/parts/windows/sign taken "$dist" "$work/taken" && packaging/parts/msi/sign taken "$dist" "$work/taken" ||
	failed "taken: sign taken failed"
for pair in "$exe:$zip" "$dist/$msi:$msi"; do
	file=${pair%%:*} name=${pair#*:}
	osslsigncode remove-signature -in "$file" -out "$work/unsigned.$name" >/dev/null 2>&1 || failed "osslsigncode cannot remove the signature of $name"
	cp "$work/unsigned.$name" "$work/put.$name"
	if ! (authenticode_put "$work/taken/$name.authenticode" "$work/put.$name"); then
		failed "put-$name: the taken signature was not put into its unsigned copy"
	elif ! cmp -s "$work/put.$name" "$file"; then
		failed "put-$name: the unsigned copy with the taken signature is not the published file"
	else
		echo "ok: put-$name: taken, and put into the unsigned copy, it is the published file"
	fi
done
# A signature is refused where it is not over the file.
cp "$work/unsigned.$zip" "$work/other.exe"
printf 'x' | dd of="$work/other.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
(authenticode_put "$work/taken/$zip.authenticode" "$work/other.exe") 2>"$work/put.log" &&
	failed "put-other: a signature was put into a program that it is not over" ||
	{ grep -q 'is not a signature over' "$work/put.log" && echo "ok: put-other: refused" || failed "put-other: $(cat "$work/put.log")"; }

# Made by the maker's certificate, one of the test's own, dated the
# release's time: the program of an unsigned zip, then an MSI whose
# program is signed, each the same bytes on every run.
tests/code_signing_certificate.sh "duration test" "$work/test.p12" "$work/test.pem" || exit 1
release "$work/unsigned" "$work/unsigned.$zip" "$work/unsigned.$msi"
for run in 1 2; do
	mkdir "$work/carried.$run"
	CODE_SIGNING=$work/test.p12 packaging/parts/windows/sign carried KEY "$work/unsigned" "$work/carried.$run" &&
		CODE_SIGNING=$work/test.p12 packaging/parts/msi/sign carried KEY "$work/unsigned" "$work/carried.$run" ||
		failed "carried: sign carried failed"
done
if [[ $(cd "$work/carried.1" && ls) != "$(printf '%s\n' "$zip.authenticode" "$msi.authenticode")" ]]; then
	failed "carried: sign carried made $(cd "$work/carried.1" && ls | paste -sd' '), not the program's and the MSI's signatures"
elif ! diff -r "$work/carried.1" "$work/carried.2" >/dev/null; then
	failed "carried: two runs made other signatures"
else
	cp "$work/unsigned.$zip" "$work/test.exe"
	cp "$work/unsigned.$msi" "$work/test.msi"
	(authenticode_put "$work/carried.1/$zip.authenticode" "$work/test.exe" && authenticode_put "$work/carried.1/$msi.authenticode" "$work/test.msi") ||
		failed "carried: the signatures were not put into their files"
	osslsigncode verify -CAfile "$work/test.pem" -in "$work/test.exe" 2>&1 | grep -q "Signing time: $(date -u -d "@$(sed -n 's/^Source-Date-Epoch: //p' "$dist/BUILDINFO")" '+%b %e %H:%M:%S %Y')" &&
		echo "ok: carried: both signatures made, the same on every run, dated the release's time" ||
		failed "carried: the program's signature is not dated the release's time"
	# Without a certificate, nothing is signed.
	mkdir "$work/carried.none"
	packaging/parts/windows/sign carried KEY "$work/unsigned" "$work/carried.none" && packaging/parts/msi/sign carried KEY "$work/unsigned" "$work/carried.none"
	[[ -z $(ls "$work/carried.none") ]] && echo "ok: carried-none: nothing signed without CODE_SIGNING" || failed "carried-none: signed without CODE_SIGNING"
fi

# Signatures that do not verify: by a certificate whose chain the
# signature does not carry, and over a program changed since.
tests/code_signing_certificate.sh --alone "duration alone" "$work/alone.p12" "$work/alone.pem" || exit 1
osslsigncode sign -pkcs12 "$work/alone.p12" -pass '' -h sha256 -in "$work/unsigned.$zip" -out "$work/alone.exe" >/dev/null 2>&1 ||
	failed "osslsigncode cannot sign with the test's certificate"
release "$work/alone" "$work/alone.exe" "$dist/$msi"
refused chain-not-carried windows "$work/alone" "$zip" 'does not verify.*unable to get local issuer certificate'
cp "$exe" "$work/changed.exe"
printf 'x' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
release "$work/changed" "$work/changed.exe" "$dist/$msi"
refused changed windows "$work/changed" "$zip" 'does not verify.*MISMATCH'
# Unsigned, a file is not said: the release is as it was before it signed.
release "$work/none" "$work/unsigned.$zip" "$work/unsigned.$msi"
[[ -z $(verdict windows "$work/none" "$zip")$(verdict msi "$work/none" "$msi") ]] && echo "ok: unsigned: not said" ||
	failed "unsigned: an unsigned file was judged"

# packaging/verify: under KEYS' CA, and under a CA that did not sign.
packaging/verify "$dist" "$keys" >"$work/verify.log" 2>&1 && grep -q "^$msi: OK$" "$work/verify.log" &&
	grep -q "^$zip: duration.exe: OK$" "$work/verify.log" && echo "ok: verify: both signatures hold under KEYS' CA" ||
	failed "verify: $(cat "$work/verify.log")"
mkdir "$work/keys"
cp "$keys"/*.asc "$work/keys/"
cp "$work/test.pem" "$work/keys/"
packaging/verify "$dist" "$work/keys" >"$work/verify-other.log" 2>&1 &&
	failed "verify-other: the signatures verified under a CA that did not sign them" ||
	{ grep -q 'its Authenticode signature does not verify under test.pem' "$work/verify-other.log" && echo "ok: verify-other: refused" ||
		failed "verify-other: $(cat "$work/verify-other.log")"; }

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "authenticode_check: all passed"
