# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""What a chroot holds, as BUILDINFO records it and the rebuild check
compares it: NAME:ARCH for another architecture's package.  Run by
build-release inside the release's chroot, imported by the hook
chroot-holds beside it.

  installed.py ROOT   the packages installed at ROOT, NAME VERSION a
                      line, sorted
"""

import subprocess
import sys


def installed_packages(root):
    native = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout.strip()
    query = subprocess.run(["dpkg-query", f"--admindir={root}/var/lib/dpkg", "-W", "-f",
                            "${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n"],
                           check=True, capture_output=True, text=True).stdout
    return {name if arch in (native, "all") else f"{name}:{arch}": version
            for status, name, arch, version in (line.split() for line in query.splitlines()) if status == "ii"}


if __name__ == "__main__":
    for line in sorted(f"{name} {version}" for name, version in installed_packages(sys.argv[1]).items()):
        print(line)
