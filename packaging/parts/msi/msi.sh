# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The MSI of a tree of the zip, as the recipe makes it and the install
# check makes an older version; sourced from the top of the checkout.
#
#   make_msi TREE VERSION MSI PUBLISHER SUMMARY URL LOG
#       MSI of TREE's duration.exe, duration.html, LICENSE.txt and
#       NOTICES.txt: its ProductCode and package code ($product,
#       $package) named by VERSION and TREE's files under the UpgradeCode
#       ($upgrade), every time in it SOURCE_DATE_EPOCH
#   property MSI NAME
#       the value of NAME in MSI's Property table
make_msi() { # TREE VERSION MSI PUBLISHER SUMMARY URL LOG
	local wxs=packaging/parts/msi/duration.wxs now content
	upgrade=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$wxs")
	content=$(cd "$1" && sha256sum duration.exe duration.html LICENSE.txt NOTICES.txt | sha256sum | cut -d' ' -f1)
	product=$(code product "$2" "$content") package=$(code package "$2" "$content")
	# wixl takes the clock's time.
	now=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
	# From the tree: Debian 12's wixl finds no file by an absolute path.
	(cd "$1" && faketime -f "$now" wixl --arch x64 -D Version="$2" -D ProductCode="$product" -D Publisher="$4" \
		-D Summary="$5" -D Url="$6" -D Tree=. -o "$3" "$OLDPWD/$wxs") >"$7" 2>&1 || return 1
	# The folder appended to the system PATH on install and taken away on
	# removal, by the actions that write and remove environment strings:
	# wixl names an Environment element's row at random.
	printf '%s\n' $'Environment\tName\tValue\tComponent_' $'s72\tl255\tL255\ts72' $'Environment\tEnvironment' \
		$'PATH\t=-*PATH\t[~];[INSTALLDIR]\tProgram' >"$3.Environment.idt"
	faketime -f "$now" msibuild "$3" -i "$3.Environment.idt" \
		-q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
		-q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)" \
		-s duration "$4" "x64;1033" "{$package}" >>"$7" 2>&1 || return 1
	rm -f "$3.Environment.idt"
}
property() { # MSI NAME
	msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"
}
# A GUID of WHAT, VERSION and CONTENT, under the UpgradeCode.
code() { # WHAT VERSION CONTENT
	python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), " ".join(sys.argv[2:]))).upper())' "$upgrade" "$@"
}
