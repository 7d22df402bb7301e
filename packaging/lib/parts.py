# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""The parts of a release: the rows of each kind's table,
packaging/parts/KIND/parts, with the needs they share in
packaging/parts/needs, filled in from the CPU table (cmake/linux-cpus.txt),
all read from the top of one tree: this checkout's or the chroot's.

  parts.py TREE VERSION ARCH parts [FILE...]    every part, or those that
                                                FILEs need, in build order
  parts.py TREE VERSION ARCH record PART        PART's named values, for
                                                its recipe: NAME=VALUE a line
  parts.py TREE VERSION ARCH built-on           the program archive of
                                                CPU ARCH, then each package
                                                made of it: the first file
                                                of each part
  parts.py TREE VERSION ARCH host               each kind whose install
                                                check CI runs on this
                                                machine, and the packages
                                                it needs here, a line each

A table holds two kinds of paragraph (deb822):

  Part: NAME[:CPU|:ARCH]  a part, made for each CPU that For names (every,
  For: WORD...            this machine's, other, one whose COLUMN is
  Needs: NEED...          VALUE, one whose COLUMN is not -), or once; its
  Takes: FILE...          needs, a need that names a part (KIND:CPU, or
  Files: FILE...          KIND:* for each part of KIND's name) making it
  SBOM: FILE              a step before this one; the files of other parts
  Recipe: PROGRAM         that it is made from as published, made before
                          it in a release and taken from the release in a
                          check of its files alone; the files it makes,
                          the SBOM that speaks for them, and the program
                          of the kind's folder that makes them
  Need: NEED              the packages that NEED brings into the chroot,
  For: WORD...            for a part of a CPU that For names where it is
  Packages: PACKAGE...    given; the source packages it fetches, for
  Sources: SOURCE...      which the chroot has deb-src lines; the need
                          host, of no part, what the kind's install
                          check, repository and signing need on this
                          machine, where CI runs its install check

In a file name, CPU, ARCH (the CPU's Debian architecture), VERSION and
any other column of the CPU table in capitals stand for
their value where they stand alone, not inside a longer word; a part
made once makes a file that names a column once for each CPU with a
value in it.  In a package, TRIPLET is the CPU's triplet as Debian names
packages, and :ARCH its Debian architecture, none for this machine's.
"""

import glob
import os
import re
import sys

from debian import deb822

# The checkout stays as committed: a release is made of it.
sys.dont_write_bytecode = True
from cpus import TABLE, Unknown, read_cpus  # noqa: E402

KINDS = "packaging/parts"
# The need of no part: what a kind needs on this machine.
HOST = "host"


def read_tables(tree):
    """Each paragraph of the tables, with the kind whose folder holds it
    (None for the shared needs) and the table it is of."""
    tables = [os.path.join(KINDS, "needs")] + sorted(
        os.path.relpath(path, tree) for path in glob.glob(os.path.join(tree, KINDS, "*", "parts")))
    paragraphs = []
    for table in tables:
        kind = os.path.basename(os.path.dirname(table)) if table.endswith("/parts") else None
        with open(os.path.join(tree, table), encoding="utf-8") as f:
            text = [line for line in f.read().splitlines(keepends=True) if not line.startswith("#")]
        paragraphs += [(kind, table, p) for p in deb822.Deb822.iter_paragraphs(text)]
    return paragraphs


def words_for(cpus, table, name, words):
    """A For's words, each refused where it names a column that neither the
    CPU table nor its kind's own has."""
    for word in words:
        column = word.partition("=")[0]
        if word not in ("every", "this", "other") and column not in cpus[0]:
            raise Unknown(f"{table}: {name} is for {word}, and {TABLE} has no column {column}, nor its kind's cpus")
    return words


def meets(cpu, word, native):
    """CPU is one that WORD names: every, this machine's, another, one of
    COLUMN=VALUE, or one whose COLUMN names something, not -."""
    column, is_value, value = word.partition("=")
    if word in ("every", "this", "other"):
        return word == "every" or (cpu["debian"] == native) == (word == "this")
    # Another kind's column: a need of its table, for a part of this one.
    return cpu.get(column, "-") == value if is_value else cpu.get(column, "-") != "-"


def own(package, cpu, native):
    """PACKAGE of a row, for CPU: ARCH its Debian architecture, and none
    for this machine's; TRIPLET its triplet, as Debian names packages."""
    package = package.replace("TRIPLET", cpu["triplet"].replace("_", "-"))
    return package.replace(":ARCH", "" if cpu["debian"] == native else ":" + cpu["debian"])


def filler(cpus, version):
    """fill(TEXT, CPU): TEXT with each word of a column, ARCH and VERSION
    that stands alone the CPU's value or the version; named(TEXT): the
    columns it names."""
    words = sorted({column.upper() for column in cpus[0]} | {"ARCH", "VERSION"}, key=len, reverse=True)
    pattern = re.compile(r"(?<![A-Za-z0-9])(" + "|".join(map(re.escape, words)) + r")(?![A-Za-z0-9])")

    def value(word, cpu):
        if word == "VERSION":
            return version
        if cpu is None:
            return word
        return cpu["debian"] if word == "ARCH" else cpu[word.lower()]

    def fill(text, cpu=None):
        return pattern.sub(lambda match: value(match.group(1), cpu), text)

    def named(text):
        return [word.lower() for word in pattern.findall(text) if word.lower() in cpus[0]]
    return fill, named


def cpus_of_kinds(tree, paragraphs):
    """The CPU table with each kind's own columns, {kind: CPUs}; None's, the
    shared needs', without any."""
    return {kind: read_cpus(tree, kind) for kind in dict.fromkeys(kind for kind, _, _ in paragraphs)}


def read_needs(kind_cpus, paragraphs):
    """Each need's rows, (packages, For's words or None, sources)."""
    needs = {}
    for kind, table, paragraph in paragraphs:
        if "Need" in paragraph:
            name = paragraph["Need"]
            wanted = words_for(kind_cpus[kind], table, f"need {name}", paragraph["For"].split()) if "For" in paragraph else None
            needs.setdefault(name, []).append((paragraph.get("Packages", "").split(), wanted, paragraph.get("Sources", "").split()))
    return needs


def release_parts(tree, version, native):
    """Every part of the release, in the order built: one for each CPU
    that its For names (the CPU and ARCH of its name that CPU's), or one
    for no CPU, with the packages of its needs, those for its CPU too.
    A part without its recipe, or with a need that no table gives
    packages, is refused here, before anything is built."""
    paragraphs = read_tables(tree)
    kind_cpus = cpus_of_kinds(tree, paragraphs)
    needs = read_needs(kind_cpus, paragraphs)
    parts = []
    for kind, table, paragraph in paragraphs:
        if "Part" not in paragraph:
            continue
        # The CPU table, and the kind's own columns.
        cpus = kind_cpus[kind]
        fill, named = filler(cpus, version)
        row = paragraph["Part"]
        recipe = os.path.join(KINDS, kind or "", paragraph.get("Recipe", ""))
        if kind is None or "Recipe" not in paragraph or not os.access(os.path.join(tree, recipe), os.X_OK):
            raise Unknown(f"{table}: {row} has no recipe, a program of its kind's folder: {recipe}")
        for need in paragraph["Needs"].split():
            if ":" not in need and not any(packages for packages, _, _ in needs.get(need, [])):
                raise Unknown(f"{table}: {row} needs {need}, which no table gives packages")
        wanted = paragraph.get("For", "").split()
        instances = [c for c in cpus if any(meets(c, w, native) for w in words_for(cpus, table, row, wanted))] if wanted else [None]
        for cpu in instances:
            packages, sources = [], []
            for need in paragraph["Needs"].split():
                for names, cpus_of, fetched in needs.get(need, []):
                    if cpus_of is None or cpu and any(meets(cpu, w, native) for w in cpus_of):
                        packages += [own(p, cpu, native) if cpu else p for p in names]
                        sources += fetched
            if cpu:
                files = [fill(name, cpu) for name in paragraph["Files"].split()]
            else:
                # A file that names a column is one for each CPU with a
                # value in it, as one index of each.
                files = [fill(name, c) for name in paragraph["Files"].split()
                         for c in ([c for c in cpus if all(c[n] != "-" for n in named(name))] if named(name) else [None])]
            name = fill(row, cpu)
            parts.append({"name": name, "kind": kind, "files": files, "recipe": recipe,
                          "sbom": fill(paragraph["SBOM"], cpu) if "SBOM" in paragraph else None,
                          "cpu": cpu["cpu"] if cpu else "", "arch": cpu["debian"] if cpu else "",
                          "after": [fill(n, cpu) for n in paragraph["Needs"].split() if ":" in n],
                          "takes": [fill(n, cpu) for n in paragraph.get("Takes", "").split()],
                          "packages": list(dict.fromkeys(packages)), "sources": list(dict.fromkeys(sources))})
    made = {f for p in parts for f in p["files"]}
    for part in parts:
        lost = [f for f in part["takes"] if f not in made]
        if lost:
            raise Unknown(f"{part['name']} takes {' '.join(lost)}, which no part makes")
    return in_build_order(parts)


def made_of(part, parts):
    """The parts that PART is made after: those its needs name, KIND:*
    each of KIND, the one made once among them, never PART itself."""
    return [p for p in parts if p is not part and any(after == p["name"] or after.endswith(":*") and
                                                      (p["name"].startswith(after[:-1]) or p["name"] == after[:-2])
                                                      for after in part["after"])]


def taken_from(part, parts):
    """The parts that make the files PART takes."""
    return [p for p in parts if p is not part and set(p["files"]) & set(part["takes"])]


def in_build_order(parts):
    """PARTS, those made of no other first, then those made of them, and
    so on, each step in the tables' order: a part's place among the others
    follows from what it is made of alone, so a kind added moves no other."""
    steps = {}

    def step(part, seen=()):
        if part["name"] in seen:
            raise Unknown(f"{part['name']} is made of itself, through {' '.join(seen)}")
        if part["name"] not in steps:
            steps[part["name"]] = max((step(p, seen + (part["name"],)) + 1 for p in made_of(part, parts) + taken_from(part, parts)),
                                      default=0)
        return steps[part["name"]]
    return sorted(parts, key=step)


def parts_of(parts, files):
    """The parts that make FILEs, and those that they are made after, and
    so on, in build order: not those whose files they take."""
    wanted = set()

    def want(part):
        if part["name"] not in wanted:
            wanted.add(part["name"])
            for p in made_of(part, parts):
                want(p)
    for file in files:
        maker = next((p for p in parts if file in p["files"]), None)
        if maker is None:
            raise Unknown(f"the release makes no file {file}")
        want(maker)
    return [p for p in parts if p["name"] in wanted]


def made_from(parts, files):
    """The parts that make FILEs, and those made of them or taking their
    files, and so on, in build order: what changes where FILEs do."""
    changed = {p["name"] for p in parts if set(p["files"]) & set(files)}
    for part in parts:
        if any(p["name"] in changed for p in made_of(part, parts) + taken_from(part, parts)):
            changed.add(part["name"])
    return [p for p in parts if p["name"] in changed]


def taken_files(needed):
    """The files that NEEDED parts take and none of them makes: a check of
    FILEs alone takes them from the release."""
    made = {f for p in needed for f in p["files"]}
    return list(dict.fromkeys(f for p in needed for f in p["takes"] if f not in made))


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
    """What the whole release needs, its tests too; every package of a table
    has a part, or is this machine's."""
    paragraphs = read_tables(tree)
    needs = read_needs(cpus_of_kinds(tree, paragraphs), paragraphs)
    packages = packages_of(parts) + [p for names, _, _ in needs.get("tests", []) for p in names]
    lost = [p for need, rows in needs.items() if need != HOST for names, cpus, _ in rows if cpus is None for p in names
            if p not in packages]
    if lost:
        raise Unknown(f"no part needs {' '.join(lost)}: its need is none that a part names")
    return list(dict.fromkeys(packages))


def host_needs(tree):
    """Each kind with a host need, and its packages: what its install
    check, repository and signing need on this machine, outside the
    chroot, where CI runs its install check."""
    needs = {}
    for kind, _, paragraph in read_tables(tree):
        if paragraph.get("Need") == HOST and kind:
            needs.setdefault(kind, []).extend(paragraph.get("Packages", "").split())
    return needs


def record(parts, name):
    """What the recipe of part NAME is given, by name: the part, its kind,
    CPU and architecture, its files, its SBOM, its recipe, and the parts
    it is made of, with their files and SBOMs."""
    part = next((p for p in parts if p["name"] == name), None)
    if part is None:
        raise Unknown(f"the tables have no part {name}")
    of = made_of(part, parts)
    return {"PART": part["name"], "KIND": part["kind"], "CPU": part["cpu"], "ARCH": part["arch"],
            "FILES": " ".join(part["files"]), "SBOM": part["sbom"] or "", "RECIPE": part["recipe"],
            "MADE_OF": " ".join(p["name"] for p in of),
            "MADE_OF_FILES": " ".join(f for p in of for f in p["files"] if f != p["sbom"]),
            "MADE_OF_SBOMS": " ".join(p["sbom"] for p in of if p["sbom"]), "TAKES": " ".join(part["takes"])}


def built_on(tree, version, arch):
    """The first file of each part of the CPU whose Debian architecture is
    ARCH that another of its parts is made of, its program archive; then
    of each part of it made of one of those, its packages."""
    cpu = next((c["cpu"] for c in read_cpus(tree) if c["debian"] == arch), None)
    if cpu is None:
        raise Unknown(f"{TABLE} has no CPU of {arch}")
    parts = release_parts(tree, version, arch)
    of_cpu = [p for p in parts if p["cpu"] == cpu]
    made = {p["name"]: [q for q in made_of(p, parts) if q in of_cpu] for p in of_cpu}
    archives = [p for p in of_cpu if any(p in made[q["name"]] for q in of_cpu)]
    return [p["files"][0] for p in archives + [p for p in of_cpu if made[p["name"]]]]


def main(tree, version, native, what, *names):
    parts = release_parts(tree, version, native)
    if what == "parts":
        lines = [p["name"] for p in (parts_of(parts, names) if names else parts)]
    elif what == "record" and len(names) == 1:
        lines = [f"{key}={value}" for key, value in record(parts, names[0]).items()]
    elif what == "built-on" and not names:
        lines = built_on(tree, version, native)
    elif what == "host" and not names:
        lines = [" ".join([kind] + packages) for kind, packages in host_needs(tree).items()]
    else:
        raise Unknown("usage: parts.py TREE VERSION ARCH parts [FILE...]|record PART|built-on|host")
    for line in lines:
        print(line)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except (Unknown, OSError, TypeError) as error:
        sys.exit(f"parts.py: {error}")
