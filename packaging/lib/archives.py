# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""Where a release's packages come from: the Debian archive that this
machine's apt uses, or Debian's snapshot archive as it was when the
release read its package lists.  Each is asked, from its own signed
indices, whether it serves the recorded version of every package that
the chroot will hold, before anything is built: python3-apt reads them
into a throwaway apt root, and resolves what a check of FILE installs.
"""

import datetime
import hashlib
import os
import subprocess
import sys

DEBIAN_SNAPSHOT = "http://snapshot.debian.org"


class Unserved(Exception):
    """An archive that cannot be read, or that lacks recorded versions."""


def archive_sources(suite, every=True):
    """SUITE's deb lines, from the Debian archives of this machine's apt
    (or ARCHIVE and SECURITY_ARCHIVE): the release alone, as the build
    daemons have it, or with its updates and security suites, as this
    machine has them for its own release.  Read when needed: no address
    is written in any file."""
    if os.environ.get("ARCHIVE"):
        found = [f"{os.environ['ARCHIVE']} - main", f"{os.environ['ARCHIVE']} -updates main"]
        if os.environ.get("SECURITY_ARCHIVE"):
            found.append(f"{os.environ['SECURITY_ARCHIVE']} -security main")
    else:
        with open("/etc/os-release") as release:
            own = next((line.strip().split("=", 1)[1].strip('"') for line in release if line.startswith("VERSION_CODENAME=")), "")
        targets = subprocess.run(["apt-get", "indextargets", "--format", "$(REPO_URI) $(CODENAME) $(COMPONENT) $(ORIGIN)",
                                  "Identifier: Packages"], check=True, capture_output=True, text=True).stdout
        # The suites of this machine's release, by what follows its codename.
        found = sorted({f"{uri} {codename[len(own):] or '-'} {component}"
                        for uri, codename, component, origin in (line.split() for line in targets.splitlines())
                        if own and origin == "Debian" and (codename == own or codename.startswith(own + "-"))})
    components = {}
    for uri, suffix, component in (line.split() for line in found):
        components.setdefault((uri, suffix), []).append(component)
    lines = [f"deb {uri} {suite}{'' if suffix == '-' else suffix} {' '.join(names)}"
             for (uri, suffix), names in components.items() if every or suffix == "-"]
    if not lines:
        raise Unserved("found no Debian archive in this machine's apt sources")
    return lines


def stamp(when):
    return when.astimezone(datetime.timezone.utc).strftime("%Y%m%dT%H%M%SZ")


def snapshot_sources(url, suites, lists_read, keyring):
    """The deb lines of the snapshot archive at URL for each recorded suite,
    at the import of the time its lists were read, or 6, 12 or 24 hours
    later where that import's Release is older than the recorded one; and
    what each import is, against what was recorded."""
    # Only a check from the snapshot asks it: the other runs start without them.
    import email.utils
    import urllib.error
    import urllib.request
    if lists_read is None:
        raise Unserved("BUILDINFO records no archive state: it cannot be rebuilt from a snapshot")
    read = datetime.datetime.strptime(lists_read, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
    lines, said = [], []
    for suite in suites:
        for hours in (0, 6, 12, 24):
            at = stamp(read + datetime.timedelta(hours=hours))
            top = f"{url}/archive/{suite['archive']}/{at}/"
            address = f"{top}dists/{suite['suite']}/InRelease"
            try:
                with urllib.request.urlopen(address, timeout=60) as answer:
                    release = answer.read()
            except (urllib.error.URLError, OSError) as error:
                raise Unserved(f"the snapshot archive does not serve {address}: {error}") from error
            dated = next((line[6:] for line in release.decode("utf-8", "replace").splitlines() if line.startswith("Date: ")), "")
            try:
                got = stamp(email.utils.parsedate_to_datetime(dated))
            except (TypeError, ValueError) as error:
                raise Unserved(f"{address} has no Date") from error
            if got >= suite["date"]:
                break
        if hashlib.sha256(release).hexdigest() == suite["sha256"]:
            said.append(f"{suite['archive']} {suite['suite']} at {at}: the recorded import, Release of {got}")
        elif got == suite["date"]:
            said.append(f"{suite['archive']} {suite['suite']} at {at}: Release of {got}, as recorded, but other bytes than those read then")
        else:
            said.append(f"{suite['archive']} {suite['suite']} at {at}: differs from what was recorded: Release of {got}, recorded {suite['date']}")
        lines.append(f"deb [check-valid-until=no signed-by={keyring}] {top} {suite['suite']} {' '.join(suite['components'])}")
    return lines, said


def unserved(lines, packages, native, root, wanted=None, valid_until=True):
    """What the indices of LINES, read by apt into ROOT with this machine's
    trusted keys, lack of what the chroot is to hold, and which packages
    that is: every one of PACKAGES ({NAME: VERSION}), or what mmdebstrap's
    buildd variant installs with WANTED, each at its recorded version
    where PACKAGES records one."""
    import apt  # python3-apt: only where packages are looked for
    import apt_pkg
    architectures = [native] + sorted({name.split(":")[1] for name in list(packages) + (wanted or []) if ":" in name})
    for folder in ("etc/apt", "var/lib/dpkg", "var/lib/apt/lists/partial", "var/cache/apt/archives/partial", "tmp"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)

    open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
    with open(os.path.join(root, "etc/apt/sources.list"), "w") as sources:
        sources.write("".join(line + "\n" for line in lines))
    with open(os.path.join(root, "etc/apt/apt.conf"), "w") as conf:
        listed = " ".join(f'"{a}";' for a in architectures)
        conf.write(f'APT::Architecture "{native}"; APT::Architectures {{ {listed} }}; APT::Install-Recommends "false";\n'
                   'Dir::Etc::Trusted "/etc/apt/trusted.gpg"; Dir::Etc::TrustedParts "/etc/apt/trusted.gpg.d/";\n'
                   'Acquire::Languages "none"; Debug::NoLocking "true";\n'
                   + ("" if valid_until else 'Acquire::Check-Valid-Until "false";\n'))
    apt_pkg.init_config()
    # apt's methods, stopped by a signal, leave their files in TMPDIR:
    # they go with ROOT.
    tmpdir = os.environ.get("TMPDIR")
    os.environ["TMPDIR"] = os.path.join(root, "tmp")
    try:
        cache = apt.Cache(rootdir=root)
        cache.update(raise_on_error=True)
        cache.open()
    except (apt.cache.FetchFailedException, SystemError) as error:
        raise Unserved(f"apt cannot read the package lists: {error}") from error
    finally:
        if tmpdir is None:
            del os.environ["TMPDIR"]
        else:
            os.environ["TMPDIR"] = tmpdir
    served = {name: cache[name].versions.get(version) if cache.get(name) else None for name, version in packages.items()}
    held = list(packages)
    if wanted is not None:
        # apt's own choice, as in the chroot, where each recorded version is preferred.
        for name, version in served.items():
            if version:
                cache[name].candidate = version
        if any(not cache.get(name) for name in wanted):
            return [f"{name}: not in the archive" for name in wanted if not cache.get(name)], []
        base = [p.name for p in cache if p.candidate and p.architecture() == native
                and (p.essential or p.candidate.priority == "required")] + ["build-essential"]
        try:
            with cache.actiongroup():
                for name in [n for n in base if cache.get(n)] + wanted:
                    cache[name].mark_install(auto_fix=False)
                apt_pkg.ProblemResolver(cache._depcache).resolve(True)
        except (KeyError, SystemError) as error:
            return [f"{' '.join(wanted)}: apt cannot install them here ({error})"], []
        held = [p.name for p in cache.get_changes()]
        if any(name not in held for name in wanted):
            return [f"{name} {packages.get(name)}: apt cannot install it, and what it depends on, from these package lists"
                    for name in wanted if name not in held], held
    gone = [f"{name} {packages[name]}: not in the archive" if name in packages else f"{name}: not recorded, and apt would install it"
            for name in held if packages and not served.get(name)]
    return gone, held


if __name__ == "__main__":
    # For the shell: archives.py SUITE [all]
    try:
        print("\n".join(archive_sources(sys.argv[1], sys.argv[2:] == ["all"])))
    except (Unserved, subprocess.CalledProcessError, OSError) as error:
        sys.exit(str(error))
