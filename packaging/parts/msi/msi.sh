# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The MSI of a tree of the zip, as the recipe makes it and the install
# check makes an older version; sourced from the top of the checkout.
#
#   make_msi TREE VERSION MSI PUBLISHER SUMMARY URL LOG
#       MSI of TREE's duration.exe, duration.html, LICENSE.txt and
#       NOTICES.txt: its ProductCode ($product) named by VERSION alone,
#       so that one version is one product, and its package code
#       ($package) by every input, duration.wxs, this file, the values
#       and the files, as Windows Installer wants one for every other
#       .msi, both under the UpgradeCode ($upgrade); every time in it
#       SOURCE_DATE_EPOCH
#   property MSI NAME
#       the value of NAME in MSI's Property table
make_msi() { # TREE VERSION MSI PUBLISHER SUMMARY URL LOG
	local wxs=packaging/parts/msi/duration.wxs now inputs
	upgrade=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$wxs")
	inputs=$({ sha256sum <"$wxs" && sha256sum <"${BASH_SOURCE[0]}" && printf '%s\n' "$2" "$4" "$5" "$6" &&
		(cd "$1" && sha256sum duration.exe duration.html LICENSE.txt NOTICES.txt); } | sha256sum | cut -d' ' -f1)
	product=$(code product "$2") package=$(code package "$inputs")
	# wixl takes the clock's time.
	now=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
	# From the tree: Debian 12's wixl finds no file by an absolute path.
	(cd "$1" && faketime -f "$now" wixl --arch x64 -D Version="$2" -D ProductCode="$product" -D Publisher="$4" \
		-D Summary="$5" -D Url="$6" -D Tree=. -o "$3" "$OLDPWD/$wxs") >"$7" 2>&1 || return 1
	# What wixl cannot write.  The folder put on the system PATH on
	# install and taken away on removal, by the actions that write and
	# remove environment strings (wixl names an Environment element's row
	# at random): before the PATH's other folders, as wine takes a folder
	# put after them away but leaves its separator, where Windows takes
	# both.  The Uninstall entry's InstallLocation, the folder, as
	# ARPINSTALLLOCATION sets it once costing has found it.  The HTML
	# page's short name beside its long one (ICE03).  The program's
	# version, which wixl leaves out, from its version resource.
	printf '%s\n' $'Environment\tName\tValue\tComponent_' $'s72\tl255\tL255\ts72' $'Environment\tEnvironment' \
		$'PATH\t=-*PATH\t[INSTALLDIR];[~]\tProgram' >"$3.Environment.idt"
	faketime -f "$now" msibuild "$3" -i "$3.Environment.idt" \
		-q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
		-q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)" \
		-q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('SetARPINSTALLLOCATION', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')" \
		-q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('SetARPINSTALLLOCATION', 1001)" \
		-q "UPDATE File SET FileName = 'duration.htm|duration.html' WHERE File = 'duration.html'" \
		-q "UPDATE File SET Version = '$(file_version "$1/duration.exe")' WHERE File = 'duration.exe'" \
		-s duration "$4" "x64;1033" "{$package}" >>"$7" 2>&1 || return 1
	rm -f "$3.Environment.idt"
}
# The file version of the Windows program EXE, from the fixed part of its
# version resource (VS_FIXEDFILEINFO, after its signature 0xFEEF04BD), as
# a File table's Version gives it; none without one.
file_version() { # EXE
	python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at >= 0:
    ms, ls = struct.unpack("<II", data[at + 8:at + 16])
    print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")' "$1"
}
property() { # MSI NAME
	msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"
}
# A GUID of WHAT and what names it, under the UpgradeCode.
code() { # WHAT NAME...
	python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), " ".join(sys.argv[2:]))).upper())' "$upgrade" "$@"
}
