# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""The parts of a release, as packaging/release.parts gives them, with the
CPU table (cmake/linux-cpus.txt) and the packages of each need
(packaging/release.packages), all read from the top of one tree: this
checkout's, the commit's that a check rebuilds, or the source in the
chroot.  A part is a dict: its name, its files and the packages that it
needs installed, NAME[:ARCH] for another architecture's.

From the shell (packaging/build-release, the tests, the benchmark):

  parts.py TREE VERSION ARCH parts [FILE...]   every part, or those that
                                               make FILEs, in build order
  parts.py TREE VERSION ARCH files PART        the files PART makes
  parts.py TREE VERSION ARCH musl-built PART...
                                               the Debian architectures
                                               whose musl PARTs build
  parts.py TREE VERSION ARCH packages          what the whole release and
                                               its tests need
  parts.py TREE VERSION ARCH built-on          the program tarball of the
                                               CPU of ARCH
"""

import os
import sys

from debian import deb822


class Unknown(Exception):
    """A file, part, CPU or need that the tables do not know."""


def read_cpus(tree):
    """cmake/linux-cpus.txt, a dict of columns for each CPU, in its order."""
    columns, cpus = None, []
    with open(os.path.join(tree, "cmake/linux-cpus.txt"), encoding="utf-8") as table:
        for line in table:
            words = line.split()
            if line.startswith("# cpu") and len(words) > 2:
                columns = words[1:]
            elif words and not line.startswith("#"):
                if columns is None or len(words) != len(columns):
                    raise Unknown(f"cmake/linux-cpus.txt: a line that its header does not describe: {line.strip()}")
                cpus.append(dict(zip(columns, words)))
    return cpus


def read_needs(tree):
    """packaging/release.packages: each need's packages, in the file's order."""
    needs = {}
    with open(os.path.join(tree, "packaging/release.packages"), encoding="utf-8") as table:
        for line in table:
            words = line.split()
            if words and not line.startswith("#"):
                if len(words) != 2:
                    raise Unknown(f"packaging/release.packages: not PACKAGE NEED: {line.strip()}")
                needs.setdefault(words[1], []).append(words[0])
    return needs


def read_templates(tree):
    """packaging/release.parts, a paragraph each part."""
    with open(os.path.join(tree, "packaging/release.parts"), encoding="utf-8") as table:
        lines = [line for line in table if not line.startswith("#")]
    return [{"part": p["Part"], "needs": p["Needs"].split(), "files": p["Files"].split()}
            for p in deb822.Deb822.iter_paragraphs(lines)]


def cross(name, cpu, native):
    """NAME for a package of CPU's architecture: NAME:ARCH where it is another's."""
    return name if cpu["debian"] == native else f"{name}:{cpu['debian']}"


def compiler(cpu, native):
    return "g++" if cpu["debian"] == native else "g++-" + cpu["triplet"].replace("_", "-")


def cpu_packages(cpu, native, needs):
    """What a CPU's own compiler, C library and emulator need, past its part's needs."""
    packages = [compiler(cpu, native)]
    if cpu["debian"] != native:
        packages += needs.get("other-cpus", [])
    return packages


def release_parts(tree, version, native):
    """Every part of the release, its files and packages, in the order built."""
    cpus, needs = read_cpus(tree), read_needs(tree)
    debs = [native] + [c["debian"] for c in cpus if c["deb"] == "yes" and c["debian"] != native]
    parts = []
    for template in read_templates(tree):
        kind = template["part"].split(":")[0]
        instances = {"linux": [(c["cpu"], c) for c in cpus],
                     "deb": [(a, next((c for c in cpus if c["debian"] == a), None)) for a in debs]}.get(kind, [(None, None)])
        for word, cpu in instances:
            def fill(text):
                text = text.replace("VERSION", version)
                return text.replace("CPU", word).replace("ARCH", word) if word else text
            packages = []
            for need in template["needs"]:
                if ":" in need:
                    continue
                if need not in needs:
                    raise Unknown(f"packaging/release.parts: {template['part']} needs {need}, which packaging/release.packages has no package for")
                packages += needs[need]
            if kind == "linux":
                packages += cpu_packages(cpu, native, needs)
                if cpu["musl-dev"] == "archive":
                    packages.append(cross("musl-dev", cpu, native))
                elif cpu["musl-dev"] == "built":
                    # Built from the source of this machine's musl-dev.
                    packages += ["musl-dev"] + needs.get("dpkg-builds", [])
            elif kind == "deb" and cpu:
                packages += cpu_packages(cpu, native, needs)
                if cpu["debian"] != native:
                    packages.append(cross("libc6-dev", cpu, native))
            elif kind == "deb":
                packages.append("g++")
            parts.append({"name": fill(template["part"]), "files": [fill(f) for f in template["files"]],
                          "after": [n for n in template["needs"] if ":" in n],
                          "packages": list(dict.fromkeys(packages)),
                          "musl-built": cpu["debian"] if kind == "linux" and cpu["musl-dev"] == "built" else None})
    return parts


def matches(name, pattern):
    return name == pattern or (pattern.endswith(":*") and name.startswith(pattern[:-1]))


def parts_of(parts, files):
    """The parts that make FILEs, and those that they are made after, in build order."""
    wanted = set()
    for file in files:
        maker = next((p for p in parts if file in p["files"]), None)
        if maker is None:
            raise Unknown(f"the release makes no file {file}")
        wanted.add(maker["name"])
        wanted.update(p["name"] for p in parts for after in maker["after"] if matches(p["name"], after))
    return [p for p in parts if p["name"] in wanted]


def reported_files(parts, files):
    """FILEs, each with the SBOM beside it where FILE is a program archive."""
    reported = []
    for file in files:
        reported.append(file)
        for archive in (".tar.gz", ".zip"):
            sbom = file.removesuffix(archive) + ".cdx.json"
            if file.endswith(archive) and any(file in p["files"] and sbom in p["files"] for p in parts):
                reported.append(sbom)
    return list(dict.fromkeys(reported))


def packages_of(parts):
    return list(dict.fromkeys(package for part in parts for package in part["packages"]))


def release_packages(tree, parts):
    """What the whole release needs, its tests too; every package of release.packages has a part."""
    needs = read_needs(tree)
    packages = packages_of(parts) + needs.get("tests", [])
    lost = [p for need in needs.values() for p in need if p not in packages]
    if lost:
        raise Unknown(f"packaging/release.packages: no part needs {' '.join(lost)}: its need is none that packaging/release.parts names")
    return list(dict.fromkeys(packages))


def tarball_built_on(tree, version, arch):
    """The program tarball of the CPU whose Debian architecture is ARCH."""
    cpu = next((c["cpu"] for c in read_cpus(tree) if c["debian"] == arch), None)
    if cpu is None:
        raise Unknown(f"cmake/linux-cpus.txt has no CPU of {arch}")
    return next(p for p in release_parts(tree, version, arch) if p["name"] == f"linux:{cpu}")["files"][0]


def main(tree, version, native, what, *names):
    parts = release_parts(tree, version, native)
    if what == "parts":
        lines = [p["name"] for p in (parts_of(parts, names) if names else parts)]
    elif what == "files" and len(names) == 1:
        lines = next((p["files"] for p in parts if p["name"] == names[0]), None)
        if lines is None:
            raise Unknown(f"no part {names[0]}")
    elif what == "musl-built":
        lines = sorted(p["musl-built"] for p in parts if p["name"] in names and p["musl-built"])
    elif what == "packages" and not names:
        lines = release_packages(tree, parts)
    elif what == "built-on" and not names:
        lines = [tarball_built_on(tree, version, native)]
    else:
        raise Unknown("usage: parts.py TREE VERSION ARCH parts [FILE...]|files PART|musl-built PART...|packages|built-on")
    for line in lines:
        print(line)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except (Unknown, OSError, TypeError) as error:
        sys.exit(f"parts.py: {error}")
