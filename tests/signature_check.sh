#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The signatures of a release: packaging/sign adds one signature a key to
# SHA256SUMS.asc, gpgv and sqv accept it, and packaging/verify counts
# only good signatures of distinct, valid keys of the keyring it is given
# and fails on any file that does not match.  Keys made here for the test
# alone, in a home of their own; a small folder stands for the release.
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
release() { # DIR: a release of two files and their sums
	mkdir -p "$1"
	echo program >"$1/duration-1.0.0-x86_64-linux.tar.gz"
	echo source >"$1/duration-1.0.0.tar.gz"
	(cd "$1" && sha256sum duration-1.0.0-x86_64-linux.tar.gz duration-1.0.0.tar.gz >SHA256SUMS)
}
# A detached signature by KEY alone, armoured, as gpg makes it.
signature() { q --local-user "$1@test.invalid" "${@:2}" --armor --detach-sign --output - "${signed:-$dir/SHA256SUMS}"; }
signatures_in() { gpg --list-packets "$1/SHA256SUMS.asc" 2>/dev/null | grep -c '^:signature packet:'; }

new_key maker
new_key rebuilder
new_key stranger
new_key revoked
# Valid for a day, in 2020, and signed with then: expired now.
then=20200101T000000
expiry=1d new_key expired --faked-system-time "$then"
# A signature that the revoked key made before it was revoked, then its
# revocation certificate, which gpg made with the key, imported.
dir=$work/others
release "$dir"
signature revoked >"$work/by-revoked.asc"
sed 's/^:-----/-----/' "$GNUPGHOME/openpgp-revocs.d/$(fingerprint revoked).rev" | q --import
# The user's keyring: every key but the stranger's, one armoured file a
# key, as in packaging/keys/; and the maker's and the rebuilder's in one
# binary file, as gpgv reads keys.
mkdir "$work/keys"
for k in maker rebuilder revoked expired; do
	gpg --armor --export "$k@test.invalid" >"$work/keys/$k.asc"
done
gpg --export maker@test.invalid rebuilder@test.invalid >"$work/keyring.gpg"

expect() { # NAME STATUS KEYRING MIN PATTERN...: verify's status and lines of its output
	local name=$1 want=$2 keyring=$3 min=$4 got pattern
	shift 4
	packaging/verify "$dir" "$keyring" --min "$min" >"$work/$name.log" 2>&1
	got=$?
	if [[ $got -ne $want ]]; then
		failed "$name: exit $got, expected $want"
		cat "$work/$name.log"
		return
	fi
	for pattern; do
		grep -Eq -- "$pattern" "$work/$name.log" && continue
		failed "$name: output does not match $pattern"
		cat "$work/$name.log"
		return
	done
	echo "ok: $name"
}

# The maker signs; signing changes neither SHA256SUMS nor a file it lists.
dir=$work/signed
release "$dir"
before=$(cd "$dir" && sha256sum ./*)
packaging/sign "$dir" maker@test.invalid >/dev/null || failed "sign: maker"
[[ $(cd "$dir" && sha256sum $(ls "$dir" | grep -vx SHA256SUMS.asc | sed 's|^|./|')) == "$before" ]] ||
	failed "signing changed the release's files"
head -n 1 "$dir/SHA256SUMS.asc" | grep -qx -- '-----BEGIN PGP SIGNATURE-----' || failed "SHA256SUMS.asc is not an armoured signature"
expect good 0 "$work/keys" 1 "^good signature: $(fingerprint maker) maker" '^duration-1.0.0.tar.gz: OK$' '^verify: OK'
expect one-of-two 1 "$work/keys" 2 '1 of the keys .* signed SHA256SUMS; 2 needed'
# The standard tools alone.
gpgv --homedir "$work/home" --keyring "$work/keyring.gpg" "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" >/dev/null 2>&1 ||
	failed "gpgv does not accept the maker's signature"
sqv --keyring "$work/keys/maker.asc" "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" >/dev/null ||
	failed "sqv does not accept the maker's signature"

# A rebuilder adds a signature, and the maker's stays; a key that signs
# again replaces its own.
packaging/sign "$dir" rebuilder@test.invalid >/dev/null || failed "sign: rebuilder"
packaging/sign "$dir" rebuilder@test.invalid >/dev/null || failed "sign: rebuilder again"
[[ $(signatures_in "$dir") -eq 2 ]] || failed "two keys signed, but SHA256SUMS.asc has $(signatures_in "$dir") signatures"
expect two-keys 0 "$work/keys" 2 "^good signature: $(fingerprint maker)" "^good signature: $(fingerprint rebuilder)" \
	'2 of the keys .* signed'
expect three-needed 1 "$work/keys" 3 '2 of the keys .* signed SHA256SUMS; 3 needed'
# sqv counts both in one block; gpgv with both keys accepts the file.
sqv --keyring "$work/keys/maker.asc" --keyring "$work/keys/rebuilder.asc" --signatures 2 \
	"$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" >/dev/null || failed "sqv does not count two signatures"
gpgv --homedir "$work/home" --keyring "$work/keyring.gpg" "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" >/dev/null 2>&1 ||
	failed "gpgv does not accept two signatures"
expect one-keyring-file 0 "$work/keyring.gpg" 2 '2 of the keys'
expect maker-only 1 "$work/keys/maker.asc" 2 "signature by a key not in .*maker.asc, not counted" '1 of the keys'

# A listed file changed, a listed file missing, and a file not listed.
cp -r "$dir" "$work/changed"
dir=$work/changed
printf 'x' >>"$dir/duration-1.0.0.tar.gz"
expect file-changed 1 "$work/keys" 1 '^duration-1.0.0.tar.gz: FAILED$' '^duration-1.0.0-x86_64-linux.tar.gz: OK$'
rm "$dir/duration-1.0.0.tar.gz"
echo extra >"$dir/duration-1.0.0-extra.tar.gz"
expect partial 0 "$work/keys" 2 '^duration-1.0.0.tar.gz: not in ' \
	'^duration-1.0.0-extra.tar.gz: not listed in SHA256SUMS, so no signature covers it$' 'verify: OK: 2 keys signed; 1 files? match'

# SHA256SUMS changed by one byte: no signature is good.
cp -r "$work/signed" "$work/sums-changed"
dir=$work/sums-changed
[[ $(head -c 1 "$dir/SHA256SUMS") == 0 ]] && first=1 || first=0
sed -i "1s/^./$first/" "$dir/SHA256SUMS"
cmp -s "$dir/SHA256SUMS" "$work/signed/SHA256SUMS" && failed "the test did not change SHA256SUMS"
expect sums-changed 1 "$work/keys" 1 "^BAD signature: .*maker" "^BAD signature: .*rebuilder" '0 of the keys'

# The same key's signature twice counts once; a key not in the keyring,
# an expired key and a revoked key do not count.
dir=$work/twice
release "$dir"
{ signature maker; signature maker --digest-algo SHA512; } >"$dir/SHA256SUMS.asc"
expect twice 1 "$work/keys" 2 "a key counted already: $(fingerprint maker)" '1 of the keys'
expect twice-once 0 "$work/keys" 1 '1 of the keys'
dir=$work/others
{ signature stranger; signature expired --faked-system-time "$then"; cat "$work/by-revoked.asc"; } >"$dir/SHA256SUMS.asc"
expect others 1 "$work/keys" 1 "not in .*, not counted: [0-9A-F]{16}" \
	"expired key, not counted: $(fingerprint expired)" "revoked key, not counted: $(fingerprint revoked)" '0 of the keys'

# A bad signature does not hide the good one after it.
dir=$work/bad-first
release "$dir"
{ signed=$dir/duration-1.0.0.tar.gz signature maker; signature rebuilder; } >"$dir/SHA256SUMS.asc"
expect bad-first 0 "$work/keys" 1 "^BAD signature: .*maker" "^good signature: $(fingerprint rebuilder)" '1 of the keys'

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
