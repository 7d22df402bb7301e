# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Authenticode, the signature that Windows shows the publisher of a
# program or an installer by, as osslsigncode makes, takes and checks
# it; sourced by the windows and msi kinds' sign and recipes, from the top
# of the checkout, with work, a folder of the caller's.  The signature
# is made on the maker's machine, with the certificate and key of the
# PKCS#12 file CODE_SIGNING, and given to the chroot as a file of its
# own, which the recipe puts into the file before anything sums it: the
# program before it is zipped and put into the MSI, the MSI before its
# manifests name its sum.  A check carries a published one onto its
# rebuild in the same way, as the RPM's are carried.
#
#   authenticode_make FILE EPOCH OUT   CODE_SIGNING's signature over FILE,
#                                      dated EPOCH, in OUT
#   authenticode_of FILE OUT           the signature that FILE carries, in
#                                      OUT; false where it carries none
#   authenticode_put SIGNATURE FILE    SIGNATURE put into FILE, which it
#                                      must be over
#   authenticode_holds NAME FILE       FILE's signature under the chain that
#                                      it carries, to a root of its own or
#                                      of this machine's, as NAME's line of
#                                      packaging/lib/signatures.sh

authenticode_make() { # FILE EPOCH OUT
	local signed=$work/signed.${1##*.}
	rm -f "$signed"
	osslsigncode sign -pkcs12 "$CODE_SIGNING" -pass '' -h sha256 -n duration -i "$(site_root)" -time "$2" \
		-in "$1" -out "$signed" >"$work/osslsigncode.log" 2>&1 &&
		authenticode_of "$signed" "$3" ||
		{ cat "$work/osslsigncode.log" >&2; fail "osslsigncode cannot sign ${1##*/} with $CODE_SIGNING"; }
}

authenticode_of() { # FILE OUT
	rm -f "$2"
	osslsigncode extract-signature -in "$1" -out "$2" >/dev/null 2>&1 || { rm -f "$2"; return 1; }
}

authenticode_put() { # SIGNATURE FILE
	local signed=$work/put.${2##*.}
	rm -f "$signed"
	# No root is trusted here (CAfile /dev/null, where the chroot may have
	# no bundle at all, which osslsigncode then stops at), so osslsigncode
	# fails; what matters is that the signature is over this file: the
	# digest it carries is the file's own, as osslsigncode verify
	# calculates it (the program's message digest, the MSI's
	# DigitalSignature).
	osslsigncode attach-signature -CAfile /dev/null -sigin "$1" -in "$2" -out "$signed" >/dev/null 2>&1 || true
	[[ -f $signed ]] || fail "osslsigncode cannot put ${1##*/} into ${2##*/}"
	osslsigncode verify -CAfile /dev/null -in "$signed" >"$work/verified" 2>&1 || true
	awk -F' *: *' '
		/^Current / { current[substr($1, 9)] = $2 }
		/^Calculated / && substr($1, 12) in current { pairs++; if (current[substr($1, 12)] != $2) differ = 1 }
		END { exit !(pairs && !differ) }' "$work/verified" ||
		fail "${1##*/} is not a signature over ${2##*/}: osslsigncode says: $(grep -E '^(Current|Calculated)|rror' "$work/verified" | paste -sd" ")"
	mv "$signed" "$2"
}

authenticode_holds() { # NAME FILE
	local told chain=$work/chain.pem
	authenticode_of "$2" "$work/signature" || return 0
	openssl pkcs7 -inform DER -in "$work/signature" -print_certs -out "$chain" 2>/dev/null ||
		{ said "$1" "its Authenticode signature carries no certificates that openssl reads"; return 0; }
	[[ ! -f /etc/ssl/certs/ca-certificates.crt ]] || cat /etc/ssl/certs/ca-certificates.crt >>"$chain"
	if told=$(osslsigncode verify -CAfile "$chain" -in "$2" 2>&1); then
		said "$1"
	else
		said "$1" "its Authenticode signature does not verify: osslsigncode says: $(grep -iE 'error|fail|mismatch' <<<"$told" | one_line)"
	fi
}
