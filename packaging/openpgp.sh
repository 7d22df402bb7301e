# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The signatures in a release's SHA256SUMS.asc, taken apart and put
# together one packet at a time; sourced by packaging/sign and
# packaging/verify.  No key is needed for it, so gpg runs in a home of its
# own, the folder openpgp_home names.
#
#   openpgp ARG...            gpg ARG... in that home
#   signature_packets FILE    "OFFSET LENGTH KEYID" for each signature in
#                             the binary OpenPGP FILE; fails when FILE holds
#                             anything else
#   packet FILE OFFSET LENGTH that packet's bytes
#   armour_signatures         binary signatures on stdin, one armoured
#                             block on stdout

openpgp() { gpg --homedir "$openpgp_home" --batch --quiet "$@"; }

signature_packets() { # FILE
	openpgp --list-packets "$1" 2>/dev/null | awk '
		/^# off=/ {
			for (i = 2; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
			if (f["tag"] != 2) { bad = 1; exit }
			off = f["off"]; len = f["hlen"] + f["plen"]
		}
		/^:signature packet:/ { sub(/.*keyid /, ""); print off, len, $1 }
		END { exit bad }'
}

packet() { tail -c "+$(($2 + 1))" "$1" | head -c "$3"; }

# gpg armours any data as an "ARMORED FILE"; the label of a signature,
# which the checksum does not cover, is what gpgv and sqv look for.  One
# block, because sqv reads only the first block of a file.
armour_signatures() {
	openpgp --enarmor |
		sed -e '/^Comment: /d' -e 's/^-----\(BEGIN\|END\) PGP ARMORED FILE-----$/-----\1 PGP SIGNATURE-----/'
}
