# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# A release's SHA256SUMS, judged before any line of it is used; sourced
# from the top of the checkout.
#
#   sums_problems FILE   what makes FILE unfit to name the files of its
#                        folder, a line each, naming the line; nothing
#                        when every line is a SHA-256 sum and a plain file
#                        name, no name comes twice, and there is a line
#
# sha256sum -c reads any path that a line names, and takes CR LF lines
# and a name listed twice: only the form that sha256sum writes passes.

sums_problems() { # FILE
	local n=0 line name
	local -A seen=()
	while IFS= read -r line || [[ -n $line ]]; do
		n=$((n + 1))
		if [[ $line == *$'\r' ]]; then
			echo "line $n ends with CR, as CR LF line ends do: ${line%$'\r'}"
		elif [[ ! $line =~ ^[0-9a-f]{64}\ [\ *]([A-Za-z0-9][A-Za-z0-9._+~-]*)$ ]]; then
			echo "line $n is not a SHA-256 sum and a plain file name: $line"
		else
			name=${BASH_REMATCH[1]}
			if [[ -n ${seen[$name]-} ]]; then
				echo "line $n names $name again, as line ${seen[$name]} does"
			else
				seen[$name]=$n
			fi
		fi
	done <"$1"
	((n)) || echo "it lists no file"
}
