# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""The CPU table, cmake/linux-cpus.txt, by column name: its header, "# cpu"
and a space or a tab, names the columns, and a line with more or fewer
is refused.  For a kind of download, its own table in its folder,
packaging/parts/KIND/cpus, of the same form, adds its columns: what the
kind calls each CPU that it is made for, - for a CPU that it does not
list.  The reader for Python and, by cpus.sh, the shell;
cmake/linux-cpus.cmake reads the shared table so for CMake.

  cpus.py [--kind KIND] TREE COLUMN [CPU]
                     CPU's value in COLUMN, or each CPU's, after it
"""

import os
import re
import sys

TABLE = "cmake/linux-cpus.txt"
KINDS = "packaging/parts"


class Unknown(Exception):
    """A file, part, CPU, column or need that the tables do not know."""


def read_table(tree, table):
    """TABLE's columns, after cpu, and its rows, each a list of its words."""
    with open(os.path.join(tree, table), encoding="utf-8") as f:
        lines = f.read().splitlines()
    columns = next((line.split()[2:] for line in lines if re.match(r"# cpu[ \t]", line)), None)
    if not columns:
        raise Unknown(f"{table} has no header that names its columns, # cpu ...")
    rows = [line.split() for line in lines if line.strip() and not line.startswith("#")]
    for words in rows:
        if len(words) != len(columns) + 1:
            raise Unknown(f"{table}: a line that its header does not describe: {' '.join(words)}")
    return columns, rows


def read_cpus(tree, kind=None):
    """The CPU table, a dict of its columns for each CPU, in its order; with
    KIND, its own table's columns too, where its folder has one."""
    columns, rows = read_table(tree, TABLE)
    cpus = [dict(zip(["cpu"] + columns, words)) for words in rows]
    table = os.path.join(KINDS, kind or "", "cpus")
    if kind is None or not os.path.isfile(os.path.join(tree, table)):
        return cpus
    own, listed = read_table(tree, table)
    shared = [c for c in own if c in cpus[0]]
    if shared:
        raise Unknown(f"{table} has the column {shared[0]} of {TABLE}: a kind's columns are its own")
    names = {c["cpu"]: c for c in cpus}
    values = {}
    for words in listed:
        if words[0] not in names:
            raise Unknown(f"{table} lists {words[0]}, which {TABLE} has no line for")
        if words[0] in values:
            raise Unknown(f"{table} lists {words[0]} twice")
        values[words[0]] = words[1:]
    return [{**c, **dict(zip(own, values.get(c["cpu"], ["-"] * len(own))))} for c in cpus]


def main(argv):
    kind = None
    if argv[:1] == ["--kind"] and len(argv) > 1:
        kind, argv = argv[1], argv[2:]
    if not 2 <= len(argv) <= 3:
        sys.exit("usage: cpus.py [--kind KIND] TREE COLUMN [CPU]")
    tree, column, cpu = argv[0], argv[1], argv[2] if len(argv) > 2 else None
    cpus = [c for c in read_cpus(tree, kind) if cpu in (None, c["cpu"])]
    if not cpus or column not in cpus[0]:
        tables = f"{TABLE} and {KINDS}/{kind}/cpus have" if kind else f"{TABLE} has"
        raise Unknown(f"{TABLE} has no CPU {cpu}" if not cpus else f"{tables} no column {column}")
    print("".join(f"{c[column]}\n" if cpu else f"{c['cpu']} {c[column]}\n" for c in cpus), end="")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except (Unknown, OSError) as error:
        sys.exit(f"cpus.py: {error}")
