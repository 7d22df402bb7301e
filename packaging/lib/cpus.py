# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""The CPU table, cmake/linux-cpus.txt, by column name: its header, "# cpu"
and a space or a tab, names the columns, and a line with more or fewer
is refused.  The reader for Python and, by cpus.sh, the shell;
cmake/linux-cpus.cmake reads it so for CMake.

  cpus.py TREE COLUMN [CPU]   CPU's value in COLUMN, or each CPU's, after it
"""

import os
import re
import sys

TABLE = "cmake/linux-cpus.txt"


class Unknown(Exception):
    """A file, part, CPU, column or need that the tables do not know."""


def read_cpus(tree):
    """The CPU table, a dict of its columns for each CPU, in its order."""
    with open(os.path.join(tree, TABLE), encoding="utf-8") as table:
        lines = table.read().splitlines()
    columns = next((line.split()[1:] for line in lines if re.match(r"# cpu[ \t]", line)), None)
    if not columns:
        raise Unknown(f"{TABLE} has no header that names its columns, # cpu ...")
    cpus = [line.split() for line in lines if line.strip() and not line.startswith("#")]
    for words in cpus:
        if len(words) != len(columns):
            raise Unknown(f"{TABLE}: a line that its header does not describe: {' '.join(words)}")
    return [dict(zip(columns, words)) for words in cpus]


def main(tree, column, cpu=None):
    cpus = [c for c in read_cpus(tree) if cpu in (None, c["cpu"])]
    if not cpus or column not in cpus[0]:
        raise Unknown(f"{TABLE} has no CPU {cpu}" if not cpus else f"{TABLE} has no column {column}")
    print("".join(f"{c[column]}\n" if cpu else f"{c['cpu']} {c[column]}\n" for c in cpus), end="")


if __name__ == "__main__":
    if not 3 <= len(sys.argv) <= 4:
        sys.exit("usage: cpus.py TREE COLUMN [CPU]")
    try:
        main(*sys.argv[1:])
    except (Unknown, OSError) as error:
        sys.exit(f"cpus.py: {error}")
