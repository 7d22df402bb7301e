# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Where the release is published, for the shell; sourced from the top of
# the checkout.
#
#   site_root        the https:// folder that packaging/published-at
#                    names: the project's page and the channels of every
#                    published version
#   published_at VERSION
#                    where release VERSION stays, for ever: its
#                    releases/VERSION/ under the site's root
#   archive_keyring  the file name of the public key that signs the
#                    release's repositories, in the release and where each
#                    package manager's user puts it
#   sign_index FILE SIGNATURE KEY GPG-OPTION...
#                    FILE signed by gpg's KEY, in SIGNATURE once it is whole
site_root() {
	local address
	address=$(sed '/^#/d; /^$/d' packaging/published-at)
	[[ $address == https://*/ ]] || fail "packaging/published-at holds no https:// folder"
	echo "$address"
}
published_at() { # VERSION
	[[ -n ${1-} ]] || fail "published_at: which version?"
	echo "$(site_root)releases/$1/"
}
archive_keyring=duration-archive-keyring.asc
sign_index() { # FILE SIGNATURE KEY GPG-OPTION...
	gpg --batch --quiet --yes --local-user "$3" --digest-algo SHA512 "${@:4}" --output "$2.new" "$1" ||
		fail "gpg cannot sign with $3"
	chmod 0644 "$2.new"
	mv "$2.new" "$2"
}
