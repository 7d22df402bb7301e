#!/bin/bash
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# A code-signing CA of its own, valid two days, and a code-signing
# certificate under it, valid one, as CI and the tests make them to sign
# with: the certificate, its chain and its key in the PKCS#12 file P12
# (no passphrase), as packaging/release --code-signing takes it, and the
# CA's certificate in CA.  With --alone, P12 holds no chain: a signature
# by it carries no certificate of the CA.
#
#   tests/code_signing_certificate.sh [--alone] NAME P12 CA
set -euo pipefail
alone=
[[ ${1-} != --alone ]] || { alone=yes; shift; }
[[ $# -eq 3 ]] || { echo "usage: tests/code_signing_certificate.sh [--alone] NAME P12 CA" >&2; exit 2; }
name=$1 p12=$2 ca=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:3072 -nodes -keyout "$work/ca.key" -out "$ca" -days 2 -subj "/CN=$name code-signing CA" \
	-addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
openssl req -newkey rsa:3072 -nodes -keyout "$work/key" -out "$work/csr" -subj "/CN=$name" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
printf '%s\n' basicConstraints=CA:false keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning >"$work/extensions"
openssl x509 -req -in "$work/csr" -CA "$ca" -CAkey "$work/ca.key" -set_serial 1 -days 1 -extfile "$work/extensions" \
	-out "$work/certificate" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
chain=(-certfile "$ca")
[[ -z $alone ]] || chain=()
openssl pkcs12 -export -inkey "$work/key" -in "$work/certificate" "${chain[@]}" -out "$p12" -passout pass: 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
chmod 0600 "$p12"
