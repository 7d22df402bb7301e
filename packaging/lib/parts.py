# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""The parts of a release (packaging/release.parts), each a dict of its
name, its files and the packages it needs (NAME:ARCH for another
architecture's), filled in from the CPU table (cmake/linux-cpus.txt) and
each need's packages (packaging/release.packages), all read from the top
of one tree: this checkout's, the checked commit's, or the chroot's.

  parts.py TREE VERSION ARCH parts [FILE...]     every part, or those that
                                                 FILEs need, in build order
  parts.py TREE VERSION ARCH part PART           PART's recipe, its CPU or
                                                 architecture, the CPU of
                                                 that, the architecture
                                                 whose musl it builds, its
                                                 SBOM and its other files,
                                                 a line each
  parts.py TREE VERSION ARCH musl-built PART...  the architectures whose
                                                 musl those PARTs build
  parts.py TREE VERSION ARCH built-on            the tarball of ARCH's CPU
"""

import os
import sys

from debian import deb822

from cpus import Unknown, read_cpus


def read_lines(tree, name):
    with open(os.path.join(tree, name), encoding="utf-8") as table:
        return table.read().splitlines()


def read_needs(tree):
    """Each need's packages, in the file's order."""
    needs = {}
    for line in read_lines(tree, "packaging/release.packages"):
        if line.strip() and not line.startswith("#"):
            if len(line.split()) != 2:
                raise Unknown(f"packaging/release.packages: not PACKAGE NEED: {line}")
            needs.setdefault(line.split()[1], []).append(line.split()[0])
    return needs


def own_packages(kind, cpu, native, needs):
    """What a program of CPU needs besides its part's needs: its compiler,
    its C library and, on another CPU, its emulator."""
    if kind not in ("linux", "deb"):
        return []
    if cpu is None or cpu["debian"] == native:
        other, packages = "", ["g++"]
    else:
        other = ":" + cpu["debian"]
        packages = ["g++-" + cpu["triplet"].replace("_", "-")] + needs.get("other-cpus", [])
    if kind == "deb":
        return packages + ([f"libc6-dev{other}"] if other else [])
    if cpu["musl-dev"] == "built":
        # Built from the source of this machine's musl-dev.
        return packages + ["musl-dev"] + needs.get("dpkg-builds", [])
    return packages + ([f"musl-dev{other}"] if cpu["musl-dev"] == "archive" else [])


def release_parts(tree, version, native):
    """Every part of the release, in the order built: a Linux part for each
    CPU, a Debian package for this machine and each CPU that asks for one."""
    cpus, needs = read_cpus(tree), read_needs(tree)
    debs = [native] + [c["debian"] for c in cpus if c["deb"] == "yes" and c["debian"] != native]
    parts = []
    for paragraph in deb822.Deb822.iter_paragraphs([line + "\n" for line in read_lines(tree, "packaging/release.parts")
                                                    if not line.startswith("#")]):
        kind = paragraph["Part"].split(":")[0]
        instances = {"linux": [(c["cpu"], c) for c in cpus],
                     "deb": [(a, next((c for c in cpus if c["debian"] == a), None)) for a in debs]}.get(kind, [("", None)])
        for word, cpu in instances:
            packages = []
            for need in paragraph["Needs"].split():
                if ":" not in need and need not in needs:
                    raise Unknown(f"packaging/release.parts: {paragraph['Part']} needs {need}, which packaging/release.packages has no package for")
                packages += needs.get(need, []) if ":" not in need else []
            def fill(text):
                return text.replace("VERSION", version).replace("CPU", word).replace("ARCH", word)
            files = [fill(f) for f in paragraph["Files"].split()]
            # A table that names no SBOM (before it did) makes one beside an
            # archive by its name.
            sbom = fill(paragraph["SBOM"]) if "SBOM" in paragraph else next((f for f in files if f.endswith(".cdx.json")), None)
            parts.append({"name": fill(paragraph["Part"]), "files": files, "sbom": sbom,
                          "recipe": paragraph.get("Recipe", ""), "instance": word, "cpu": cpu["cpu"] if cpu else "",
                          "after": [n for n in paragraph["Needs"].split() if ":" in n],
                          "packages": list(dict.fromkeys(packages + own_packages(kind, cpu, native, needs))),
                          "musl-built": cpu["debian"] if kind == "linux" and cpu["musl-dev"] == "built" else None})
    return parts


def parts_of(parts, files):
    """The parts that make FILEs, and those that they are made after, in build order."""
    wanted = set()
    for file in files:
        maker = next((p for p in parts if file in p["files"]), None)
        if maker is None:
            raise Unknown(f"the release makes no file {file}")
        wanted.add(maker["name"])
        wanted.update(p["name"] for p in parts for after in maker["after"]
                      if after == p["name"] or after.endswith(":*") and p["name"].startswith(after[:-1]))
    return [p for p in parts if p["name"] in wanted]


def reported_files(parts, files):
    """FILEs, each program archive with the SBOM that its part makes beside it."""
    reported = []
    for file in files:
        sbom = next(p["sbom"] for p in parts if file in p["files"])
        reported += [file] + ([sbom] if sbom and file != sbom else [])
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
    elif what == "part" and len(names) == 1:
        part = next((p for p in parts if p["name"] == names[0]), None)
        if part is None or not part["recipe"]:
            raise Unknown(f"packaging/release.parts has no part {names[0]} with its recipe")
        lines = ([part["recipe"], part["instance"], part["cpu"], part["musl-built"] or "", part["sbom"] or ""]
                 + [f for f in part["files"] if f != part["sbom"]])
    elif what == "musl-built":
        lines = sorted(p["musl-built"] for p in parts if p["name"] in names and p["musl-built"])
    elif what == "built-on" and not names:
        lines = [tarball_built_on(tree, version, native)]
    else:
        raise Unknown("usage: parts.py TREE VERSION ARCH parts [FILE...]|part PART|musl-built PART...|built-on")
    for line in lines:
        print(line)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except (Unknown, OSError, TypeError) as error:
        sys.exit(f"parts.py: {error}")
