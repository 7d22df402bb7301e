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
  parts.py TREE VERSION ARCH built-on [KIND...]  the first file of each
                                                 KIND:CPU part (linux, the
                                                 tarball), CPU ARCH's
"""

import os
import sys

from debian import deb822

# The checkout stays as committed: a release is made of it.
sys.dont_write_bytecode = True
from cpus import Unknown, read_cpus  # noqa: E402


def read_lines(tree, name):
    with open(os.path.join(tree, name), encoding="utf-8") as table:
        return table.read().splitlines()


def read_needs(tree):
    """Each need's rows, (package, for), in the file's order."""
    needs = {}
    for line in read_lines(tree, "packaging/release.packages"):
        if line.strip() and not line.startswith("#"):
            if len(line.split()) not in (2, 3):
                raise Unknown(f"packaging/release.packages: not PACKAGE NEED [FOR]: {line}")
            package, need, *cpus = line.split()
            needs.setdefault(need, []).append((package, cpus[0] if cpus else None))
    return needs


def read_parts(tree):
    return list(deb822.Deb822.iter_paragraphs([line + "\n" for line in read_lines(tree, "packaging/release.parts")
                                               if not line.startswith("#")]))


def before_cpu_rows(needs, paragraphs):
    """A table of the releases made before each CPU's own packages were
    rows of it, in the words of today's, as parts.py then read it: the
    compiler of each CPU, its C library, and on another CPU its emulator
    (other-cpus) and, where musl is built, what builds a Debian package."""
    needs["compiler"] = [("g++", "this"), ("g++-TRIPLET", "other")] + [(p, "other") for p, _ in needs.pop("other-cpus", [])]
    needs["musl"] = [("musl-dev:ARCH", "musl-dev=archive"), ("musl-dev", "musl-dev=built")] + [
        (p, "musl-dev=built") for p, _ in needs.get("dpkg-builds", [])]
    needs["glibc"] = [("libc6-dev:ARCH", "other")]
    for paragraph in paragraphs:
        paragraph["For"], added = {"linux:CPU": ("every", "compiler musl"), "deb:ARCH": ("this deb=yes", "compiler glibc")}.get(
            paragraph["Part"], ("", ""))
        paragraph["Needs"] += " " + added


def meets(cpu, word, native):
    """CPU is one that WORD names: every, this machine's, another, one of
    COLUMN=VALUE, or one whose COLUMN names something, not -."""
    column, is_value, value = word.partition("=")
    return {"every": True, "this": cpu["debian"] == native, "other": cpu["debian"] != native}.get(
        word, cpu.get(column) == value if is_value else cpu.get(column, "-") != "-")


def own(package, cpu, native):
    """PACKAGE of a row, for CPU: ARCH its Debian architecture, and none
    for this machine's; TRIPLET its triplet, as Debian names packages."""
    package = package.replace("TRIPLET", cpu["triplet"].replace("_", "-"))
    return package.replace(":ARCH", "" if cpu["debian"] == native else ":" + cpu["debian"]).replace("ARCH", cpu["debian"])


def release_parts(tree, version, native):
    """Every part of the release, in the order built: one for each CPU
    that its For names (the CPU and ARCH of its name that CPU's), or one
    for no CPU, with the packages of its needs, those for its CPU too."""
    cpus, needs, paragraphs = read_cpus(tree), read_needs(tree), read_parts(tree)
    if not any("For" in paragraph for paragraph in paragraphs):
        before_cpu_rows(needs, paragraphs)
    parts = []
    for paragraph in paragraphs:
        wanted = paragraph.get("For", "").split()
        instances = [c for c in cpus if any(meets(c, word, native) for word in wanted)] if wanted else [None]
        for cpu in instances:
            packages = []
            for need in paragraph["Needs"].split():
                if ":" not in need and need not in needs:
                    raise Unknown(f"packaging/release.parts: {paragraph['Part']} needs {need}, which packaging/release.packages has no package for")
                packages += [own(package, cpu, native) if cpu else package for package, cpus_of in needs.get(need, [])
                             if cpus_of is None or cpu and meets(cpu, cpus_of, native)]
            def fill(text, cpu=cpu):
                # A column in capitals is the CPU's value in it; ARCH its debian.
                for column in sorted(cpu or {}, key=len, reverse=True):
                    text = text.replace(column.upper(), cpu[column])
                return text.replace("ARCH", cpu["debian"]).replace("VERSION", version) if cpu else text.replace("VERSION", version)
            def each_cpu(text):
                # A part for no CPU makes a file that names a column for
                # each CPU with a value in it, as one index of each.
                named = [column for column in cpus[0] if column.upper() in text]
                return [fill(text, c) for c in cpus if all(c[n] != "-" for n in named)] if named else [fill(text)]
            files = [f for name in paragraph["Files"].split() for f in (each_cpu(name) if cpu is None else [fill(name)])]
            # A table that names no SBOM (before it did) makes one beside an
            # archive by its name.
            sbom = fill(paragraph["SBOM"]) if "SBOM" in paragraph else next((f for f in files if f.endswith(".cdx.json")), None)
            name = fill(paragraph["Part"])
            parts.append({"name": name, "files": files, "sbom": sbom, "recipe": paragraph.get("Recipe", ""),
                          "instance": name.partition(":")[2], "cpu": cpu["cpu"] if cpu else "",
                          "after": [fill(n) for n in paragraph["Needs"].split() if ":" in n],
                          "packages": list(dict.fromkeys(packages)),
                          "musl-built": cpu["debian"] if cpu and "musl" in paragraph["Needs"].split() and cpu["musl-dev"] == "built" else None})
    return parts


def parts_of(parts, files):
    """The parts that make FILEs, and those that they are made after, and
    so on, in build order."""
    wanted = set()

    def want(part):
        if part["name"] not in wanted:
            wanted.add(part["name"])
            for p in parts:
                if any(after == p["name"] or after.endswith(":*") and p["name"].startswith(after[:-1]) for after in part["after"]):
                    want(p)
    for file in files:
        maker = next((p for p in parts if file in p["files"]), None)
        if maker is None:
            raise Unknown(f"the release makes no file {file}")
        want(maker)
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
    packages = packages_of(parts) + [package for package, _ in needs.get("tests", [])]
    lost = [p for need in needs.values() for p, cpus in need if cpus is None and p not in packages]
    if lost:
        raise Unknown(f"packaging/release.packages: no part needs {' '.join(lost)}: its need is none that packaging/release.parts names")
    return list(dict.fromkeys(packages))


def built_on(tree, version, arch, kinds):
    """The first file of each KIND:CPU part that the release has, CPU the
    one whose Debian architecture is ARCH."""
    cpu = next((c["cpu"] for c in read_cpus(tree) if c["debian"] == arch), None)
    if cpu is None:
        raise Unknown(f"cmake/linux-cpus.txt has no CPU of {arch}")
    names = [f"{kind}:{cpu}" for kind in kinds]
    return [p["files"][0] for p in release_parts(tree, version, arch) if p["name"] in names]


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
    elif what == "built-on":
        lines = built_on(tree, version, native, names or ["linux"])
    else:
        raise Unknown("usage: parts.py TREE VERSION ARCH parts [FILE...]|part PART|musl-built PART...|built-on [KIND...]")
    for line in lines:
        print(line)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except (Unknown, OSError, TypeError) as error:
        sys.exit(f"parts.py: {error}")
