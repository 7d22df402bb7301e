# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The one lintian policy for every package the project builds: the
# source package in packaging/debian-check and the .deb files of the
# release.  That release's lintian --pedantic, whose own --fail-on makes
# any tag at any level a failure, but those that packaging/lintian-accepted
# names, which it suppresses; sourced from the top of the checkout.
#
#   lintian_policy   a sh script, to stand where lintian runs (sbuild's
#                    chroot, the release's): lintian with the policy, on
#                    the files it is given
#
# What stays ours: Debian 12's lintian stops at a tag that it does not
# know, so each accepted tag is suppressed only where that lintian knows
# it, and only at info or pedantic level.
lintian_policy() {
	cat <<SCRIPT
#!/bin/sh
tags=
for tag in $(sed '/^#/d; /^$/d' packaging/lintian-accepted | tr '\n' ' '); do
	lintian-explain-tags "\$tag" 2>/dev/null | grep -Eq '^N: +Visibility: (info|pedantic)\$' && tags=\$tags,\$tag
done
echo "lintian \$(dpkg-query -W -f '\${Version}' lintian), accepting: \${tags#,}"
exec lintian --pedantic --display-info --display-experimental --fail-on error,warning,info,pedantic,experimental \\
	\${tags:+--suppress-tags "\${tags#,}"} "\$@"
SCRIPT
}
