# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""A release's BUILDINFO, one deb822 paragraph as Debian's .buildinfo is,
read once by python3-debian's reader and refused where any field that a
rebuild uses is out of form: a rebuild takes its commit, time, Debian
release and package versions from it, and puts them in commands and
URLs.

From the shell (the tests, the benchmark, the archive state's hook):

  buildinfo.py FILE FIELD            the field's value; of a field of many
                                     lines, each line without its indent
  buildinfo.py FILE --packages       Installed-Build-Depends, NAME[:ARCH]=VERSION
                                     a line
  buildinfo.py FILE --archive-state  the Archive- fields, as they are written
"""

import re
import sys

from debian import deb822

STAMP = r"[0-9]{8}T[0-9]{6}Z"
NAME = r"[a-z0-9][a-z0-9+.-]*"
VERSION = r"[0-9][A-Za-z0-9.+~:-]*"
FORMS = {
    "Commit": r"[0-9a-f]{40}",
    "Source-Date-Epoch": r"[0-9]{1,12}",
    "Version": VERSION,
    "Build-Distribution": r"[a-z]+",
    "Build-Architecture": r"[a-z0-9]+",
}
SUITE = re.compile(rf"({NAME}) ({NAME}) ({STAMP}) ([0-9a-f]{{64}})((?: {NAME})+)")


class Refused(Exception):
    """BUILDINFO cannot say what to rebuild."""


def read_paragraph(path):
    try:
        with open(path, encoding="utf-8") as f:
            paragraphs = list(deb822.Deb822.iter_paragraphs(f))
    except (OSError, UnicodeDecodeError) as error:
        raise Refused(f"{path}: {error}") from error
    if len(paragraphs) != 1:
        raise Refused(f"{path} is not one deb822 paragraph")
    return paragraphs[0]


def read_packages(path, text):
    packages = {}
    if not text.strip():
        raise Refused(f"{path} lists no packages")
    for relation in deb822.PkgRelation.parse_relations(text):
        shown = deb822.PkgRelation.str([relation])
        package = relation[0]
        if (len(relation) != 1 or not package["version"] or package["version"][0] != "="
                or not re.fullmatch(NAME, package["name"]) or not re.fullmatch(VERSION, package["version"][1])
                or package["archqual"] and not re.fullmatch(r"[a-z0-9]+", package["archqual"])):
            raise Refused(f"{path}: Installed-Build-Depends holds {shown}, not NAME (= VERSION)")
        name = package["name"] + (f":{package['archqual']}" if package["archqual"] else "")
        if name in packages:
            raise Refused(f"{path}: Installed-Build-Depends lists {name} twice")
        packages[name] = package["version"][1]
    return packages


def read_suites(path, text):
    """Archive-Suites: ARCHIVE SUITE DATE SHA256 COMPONENTS..., a suite a line."""
    suites = []
    for line in text.strip("\n").splitlines():
        match = SUITE.fullmatch(line.strip(" "))
        if not match:
            raise Refused(f"{path}: Archive-Suites holds {line.strip()!r}, not ARCHIVE SUITE DATE SHA256 COMPONENTS")
        suites.append({"archive": match[1], "suite": match[2], "date": match[3], "sha256": match[4],
                       "components": match[5].split()})
    return suites


def archive_state(lists_read, suites):
    """The Archive- fields, as read_suites reads them back."""
    return (f"Archive-Lists-Read: {lists_read}\nArchive-Suites:\n"
            + "".join(f" {s['archive']} {s['suite']} {s['date']} {s['sha256']} {' '.join(s['components'])}\n" for s in suites))


def read_buildinfo(path):
    """BUILDINFO as a dict: its fields that a rebuild uses, each checked."""
    info = read_paragraph(path)
    found = {}
    for field, form in FORMS.items():
        value = info.get(field, "")
        if not re.fullmatch(form, value):
            raise Refused(f"{path}: {field} is {value!r}, not of the form {form}" if value else f"{path} has no {field}")
        found[field] = value
    read = info.get("Archive-Lists-Read")
    if read is not None and not re.fullmatch(STAMP, read):
        raise Refused(f"{path}: Archive-Lists-Read is {read!r}, not a time such as 20261217T031244Z")
    return {
        "commit": found["Commit"], "epoch": found["Source-Date-Epoch"], "version": found["Version"],
        "distribution": found["Build-Distribution"], "architecture": found["Build-Architecture"],
        "packages": read_packages(path, info.get("Installed-Build-Depends", "")),
        "lists-read": read,
        "suites": read_suites(path, info.get("Archive-Suites", "")),
        "archive-state": deb822.Deb822({k: v for k, v in info.items() if k.startswith("Archive-")}).dump(),
    }


def main(path, what):
    if what == "--packages":
        for name, version in read_buildinfo(path)["packages"].items():
            print(f"{name}={version}")
    elif what == "--archive-state":
        sys.stdout.write(read_buildinfo(path)["archive-state"])
    else:
        value = read_paragraph(path).get(what)
        if value is None:
            return
        lines = value.splitlines()[1:] if value.startswith("\n") else [value]
        for line in lines:
            print(line[1:] if line.startswith(" ") else line)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: buildinfo.py FILE FIELD|--packages|--archive-state")
    try:
        main(*sys.argv[1:])
    except Refused as refusal:
        sys.exit(f"buildinfo: {refusal}")
