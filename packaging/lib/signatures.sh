# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# What each kind's check of its signatures shares (packaging/parts/KIND/
# sign verify KEYRING DIR NAME...); sourced from the top of the checkout.
# A check says, for each NAME of its kind that carries a signature or
# should, one line: NAME, a tab, and why its signature does not hold
# under KEYRING, the release's public key, or nothing where it holds.
# Where KEYRING does not exist, the release is unsigned, and a NAME that
# carries no signature is not said.  The caller sets keyring to KEYRING's
# path.
#
#   said NAME [WHY]                 NAME's line
#   one_line                        what a tool said, its lines joined
#   sqv_holds NAME SIGNATURE FILE   the detached SIGNATURE over FILE by a
#                                   key of KEYRING, as sqv says; NAME's line
said() { printf '%s\t%s\n' "$1" "${2-}"; }
one_line() { sed 's/^[[:space:]]*//; /^$/d' | paste -sd ';' | sed 's/;/; /g'; }
sqv_holds() { # NAME SIGNATURE FILE
	local told
	[[ -f $3 ]] || return 0
	if [[ ! -f $2 ]]; then
		[[ ! -f $keyring ]] || said "$1" "${2##*/} is missing: it is not signed"
	elif [[ ! -f $keyring ]]; then
		said "$1" "${2##*/}: the release holds no ${keyring##*/} to check it under"
	elif ! told=$(sqv --keyring "$keyring" -- "$2" "$3" 2>&1 >/dev/null); then
		said "$1" "${2##*/} does not verify under ${keyring##*/}: sqv says: $(one_line <<<"$told")"
	else
		said "$1"
	fi
}
