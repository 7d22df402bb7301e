#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The signatures of a release as packaging/release --sign makes them, one
# binary detached signature a signer appended to SHA256SUMS.sig, checked
# by packaging/verify, which runs sqv, and by gpgv.  Which signatures count is
# sqv's to decide, and these cases show what it decides; verify adds only
# sha256sum -c and its refusal of a name that is not a plain path of the
# release.
# Keys made here for the test alone, in a home of their own; a small
# folder stands for the release.
#
#   tests/signature_check.sh
set -uo pipefail
cd "$(dirname "$0")/.."
for tool in gpg gpgv gpgconf sqv sha256sum; do
	command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
work=$(mktemp -d)
export GNUPGHOME=$work/home
mkdir -m 0700 "$GNUPGHOME"
trap 'gpgconf --kill all 2>/dev/null; rm -rf "$work"' EXIT
failures=0
failed() {
	echo "FAIL: $*"
	failures=$((failures + 1))
}

q() { gpg --batch --quiet --pinentry-mode loopback --passphrase '' "$@" 2>/dev/null; }
new_key() { q "${@:2}" --quick-gen-key "$1 <$1@test.invalid>" ed25519 sign "${expiry:-0}"; }
fingerprint() { gpg --with-colons --list-keys "$1@test.invalid" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'; }
release() { # DIR: a release of three files, one in a folder, and their sums
	mkdir -p "$1/pacman/x86_64"
	echo program >"$1/duration-1.0.0-x86_64-linux.tar.gz"
	echo source >"$1/duration-1.0.0.tar.gz"
	echo database >"$1/pacman/x86_64/duration.db"
	(cd "$1" && sha256sum duration-1.0.0-x86_64-linux.tar.gz duration-1.0.0.tar.gz pacman/x86_64/duration.db >SHA256SUMS)
}
# KEY's detached signature over SHA256SUMS (or the file $signed), binary,
# appended as packaging/release --sign appends it.
sign() { q --local-user "$1@test.invalid" "${@:2}" --detach-sign --output - "${signed:-$dir/SHA256SUMS}" >>"$dir/SHA256SUMS.sig"; }

new_key maker
new_key rebuilder
new_key stranger
new_key revoked
# Valid for a day, in 2020.
then=20200101T000000
expiry=1d new_key expired --faked-system-time "$then"
# A signature that the revoked key made before it was revoked, then its
# revocation certificate, which gpg made with the key, imported.
dir=$work/by-revoked
release "$dir"
sign revoked
sed 's/^:-----/-----/' "$GNUPGHOME/openpgp-revocs.d/$(fingerprint revoked).rev" | q --import
# The user's keys: every key but the stranger's, one armoured file a key,
# as in packaging/keys/; and the maker's and the rebuilder's in one binary
# file, as gpgv reads keys.
mkdir "$work/keys"
for k in maker rebuilder revoked expired; do
	gpg --armor --export "$k@test.invalid" >"$work/keys/$k.asc"
done
echo "Public keys go here." >"$work/keys/README.md"
gpg --export maker@test.invalid rebuilder@test.invalid >"$work/keyring.gpg"

expect() { # NAME STATUS KEYS MIN PATTERN...: verify's status and lines of its output; !PATTERN must not match
	local name=$1 want=$2 keys=$3 min=$4 got pattern
	shift 4
	packaging/verify "$dir" "$keys" --min "$min" >"$work/$name.log" 2>&1
	got=$?
	if [[ $got -ne $want ]]; then
		failed "$name: exit $got, expected $want"
		cat "$work/$name.log"
		return
	fi
	for pattern; do
		if [[ $pattern == '!'* ]]; then
			! grep -Eq -- "${pattern#!}" "$work/$name.log" && continue
		else
			grep -Eq -- "$pattern" "$work/$name.log" && continue
		fi
		failed "$name: output does not match $pattern"
		cat "$work/$name.log"
		return
	done
	echo "ok: $name"
}

# The maker signs.
dir=$work/signed
release "$dir"
sign maker
expect good 0 "$work/keys" 1 "^$(fingerprint maker)\$" '^duration-1.0.0.tar.gz: OK$' '^pacman/x86_64/duration.db: OK$' '^verify: OK'
expect one-of-two 1 "$work/keys" 2 'fewer than 2 of the keys'
gpgv --keyring "$work/keyring.gpg" "$dir/SHA256SUMS.sig" "$dir/SHA256SUMS" >/dev/null 2>&1 ||
	failed "gpgv does not accept the maker's signature"

# A rebuilder's signature appended: two keys, which sqv and gpgv both read
# in the one file.
sign rebuilder
expect two-keys 0 "$work/keys" 2 "^$(fingerprint maker)\$" "^$(fingerprint rebuilder)\$"
expect three-needed 1 "$work/keys" 3 'fewer than 3 of the keys'
expect one-keyring-file 0 "$work/keyring.gpg" 2
expect maker-only 1 "$work/keys/maker.asc" 2 'fewer than 2'
gpgv --keyring "$work/keyring.gpg" "$dir/SHA256SUMS.sig" "$dir/SHA256SUMS" >/dev/null 2>&1 ||
	failed "gpgv does not accept two signatures with both keys"
# A key that signs twice counts once.
cp -r "$dir" "$work/twice"
dir=$work/twice
sign rebuilder --digest-algo SHA512
expect twice-two-keys 0 "$work/keys" 2
expect twice-not-three 1 "$work/keys" 3 'fewer than 3'

# A listed file changed, a listed file missing, and a file not listed: it
# is not checked, so never said to be OK.
cp -r "$work/signed" "$work/changed"
dir=$work/changed
printf 'x' >>"$dir/duration-1.0.0.tar.gz"
expect file-changed 1 "$work/keys" 1 '^duration-1.0.0.tar.gz: FAILED$' '^duration-1.0.0-x86_64-linux.tar.gz: OK$'
rm "$dir/duration-1.0.0.tar.gz"
echo extra >"$dir/duration-1.0.0-extra.tar.gz"
expect partial 0 "$work/keys" 2 '^duration-1.0.0-x86_64-linux.tar.gz: OK$' '!duration-1.0.0.tar.gz' '!extra'
rm -r "$dir/duration-1.0.0-x86_64-linux.tar.gz" "$dir/pacman"
expect nothing-to-check 1 "$work/keys" 1 'no file was verified'

# SHA256SUMS changed by one byte: no signature is good.
cp -r "$work/signed" "$work/sums-changed"
dir=$work/sums-changed
[[ $(head -c 1 "$dir/SHA256SUMS") == 0 ]] && first=1 || first=0
sed -i "1s/^./$first/" "$dir/SHA256SUMS"
cmp -s "$dir/SHA256SUMS" "$work/signed/SHA256SUMS" && failed "the test did not change SHA256SUMS"
expect sums-changed 1 "$work/keys" 1 'fewer than 1' '!: OK$'

# A signed line that names a path, not a file of the release: refused
# before sha256sum reads it.
dir=$work/path
release "$dir"
echo outside >"$work/outside"
(cd "$dir" && sha256sum ../outside >>SHA256SUMS)
sign maker
expect path 1 "$work/keys" 1 '\.\./outside' 'not a SHA-256 sum and a plain path' '!: OK$'

# A key not among the user's and a revoked key do not count; nor does a
# bad signature, which does not hide the good one after it.
dir=$work/others
release "$dir"
sign stranger
cat "$work/by-revoked/SHA256SUMS.sig" >>"$dir/SHA256SUMS.sig"
expect others 1 "$work/keys" 1 'fewer than 1'
signed=$dir/duration-1.0.0.tar.gz sign maker
expect bad-maker 1 "$work/keys" 1 'fewer than 1'
sign rebuilder
expect bad-first 0 "$work/keys" 1 "^$(fingerprint rebuilder)\$" "!^$(fingerprint maker)\$"
# An expired key counts for what it signed while it was valid, as sqv
# judges it (and apt the archive's keys): gpg makes no signature with it
# once it has expired.
dir=$work/expired
release "$dir"
sign expired --faked-system-time "$then"
expect expired-while-valid 0 "$work/keys" 1 "^$(fingerprint expired)\$"

# No signature at all, and no key.
dir=$work/unsigned
release "$dir"
expect unsigned 1 "$work/keys" 1 'this release is unsigned'
mkdir "$work/no-keys"
echo "Public keys go here." >"$work/no-keys/README.md"
dir=$work/signed
expect no-keys 1 "$work/no-keys" 1 'holds no keys'

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "all signature checks behaved"
