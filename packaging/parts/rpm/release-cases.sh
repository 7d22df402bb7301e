# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The RPM's cases of the rebuild check that must fail, sourced by
# tests/release_check.sh, whose expect, sums, $dist and $work they use.
#
# A signed RPM whose payload is not the rebuild's, under the maker's
# signature, which is over the header alone; and one whose signature
# header holds a digest that is not of the rebuild's header, its header
# and payload the rebuild's: both taken for the rebuild, with their sums
# made to match.  The rebuild carries the published signature alone, and
# digests of its own: each RPM FAILED, and diffoscope shows where.
rpm=$(sums "$dist/SHA256SUMS" names | grep -m 1 '\.rpm$')
rpm -qp --qf '%{DSAHEADER:pgpsig}%{RSAHEADER:pgpsig}' "$dist/$rpm" 2>/dev/null | grep -q 'Key ID' ||
	{ echo "FAIL: $rpm carries no signature"; exit 1; }
cp -r "$dist" "$work/rpm-payload"
python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(-1, 2); b = f.read(1); f.seek(-1, 2); f.write(bytes([b[0] ^ 1]))' \
	"$work/rpm-payload/$rpm"
sums "$work/rpm-payload/SHA256SUMS" resum "$rpm" || exit 1
expect rpm-payload 1 "^$rpm: FAILED\$" "^$rpm: how it differs, by diffoscope: "
cp -r "$dist" "$work/rpm-digest"
# The first hex digit of the signature header's SHA-256 of the header.
python3 -c 'import struct, sys
f = open(sys.argv[1], "r+b"); data = f.read()
count, size = struct.unpack(">II", data[104:112])
for n in range(count):
    tag, kind, offset, items = struct.unpack(">IIII", data[112 + 16 * n:128 + 16 * n])
    if tag == 273:
        at = 112 + 16 * count + offset
        f.seek(at); f.write(b"0" if data[at:at + 1] != b"0" else b"1")
        sys.exit(0)
sys.exit("no SHA-256 of the header")' "$work/rpm-digest/$rpm" || exit 1
sums "$work/rpm-digest/SHA256SUMS" resum "$rpm" || exit 1
expect rpm-digest 1 "^$rpm: FAILED\$" "^$rpm: how it differs, by diffoscope: "
