# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""A release's SHA256SUMS, read once, and the sum of a file of its folder.

sha256sum -c would read any path that a line names, and takes CR LF
lines, a name listed twice and a last line without its line end: only
the lines that sha256sum writes pass here, a SHA-256 sum, a space, a
space or "*", and a file of the folder or of a folder in it, each name
of its path plain: none is . or .., and none starts with a dot but the
file's own, with one (the AUR's .SRCINFO).

  sums.py FILE               says what makes FILE unfit, a line each, and
                             fails; silent when it is fit (packaging/verify)
  sums.py FILE names         the names it lists, in its order
  sums.py FILE resum NAME    NAME's line given the sum of NAME beside FILE,
                             in its place, as one who replaced NAME would
  sums.py FILE drop NAME     NAME's line taken out
"""

import hashlib
import os
import re
import stat
import sys

NAME = r"[A-Za-z0-9][A-Za-z0-9._+~-]*"
PATH = re.compile(rf"(?:{NAME}/)*\.?{NAME}")
LINE = re.compile(rf"([0-9a-f]{{64}}) [ *]({PATH.pattern})\n")


class Refused(Exception):
    """What makes a SHA256SUMS unfit, a line of text for each of its faults."""


def read_sums(path):
    """FILE's sums, {name: sum} in its order, or Refused naming each bad line."""
    with open(path, "rb") as f:
        data = f.read()
    problems, sums, first = [], {}, {}
    lines = data.decode("utf-8", "replace").splitlines(keepends=True)
    for n, line in enumerate(lines, 1):
        shown = line.rstrip("\r\n")
        match = LINE.fullmatch(line)
        if line.endswith("\r\n"):
            problems.append(f"line {n} ends with CR, as CR LF line ends do: {shown}")
        elif not line.endswith("\n"):
            problems.append(f"line {n} has no line end, as sha256sum ends every line: {shown}")
        elif not match:
            problems.append(f"line {n} is not a SHA-256 sum and a plain path of the folder: {shown}")
        elif match[2] in sums:
            problems.append(f"line {n} names {match[2]} again, as line {first[match[2]]} does")
        else:
            sums[match[2]], first[match[2]] = match[1], n
    if not lines:
        problems.append("it lists no file")
    if problems:
        raise Refused("\n".join(problems))
    return sums


def file_sum(path):
    """PATH's SHA-256, or None and why it has none: "missing", or what PATH
    is or does, said of it.  Only a regular file that can be read has one.
    Opened without waiting, so that a FIFO cannot hold the check, and
    judged by what was opened."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except FileNotFoundError:
        return None, "missing"
    except OSError as error:
        return None, f"cannot be read: {error.strerror}"
    mode = os.fstat(fd).st_mode
    if not stat.S_ISREG(mode):
        os.close(fd)
        kind = {stat.S_IFDIR: "a directory", stat.S_IFIFO: "a FIFO"}
        return None, f"is not a regular file but {kind.get(stat.S_IFMT(mode), 'another kind of file')}"
    with os.fdopen(fd, "rb") as f:
        digest = hashlib.sha256()
        try:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        except OSError as error:
            return None, f"cannot be read: {error.strerror}"
        return digest.hexdigest(), None


def main(path, what=None, name=None):
    listed = read_sums(path)
    if what == "names" and name is None:
        print("".join(n + "\n" for n in listed), end="")
    elif what in ("resum", "drop") and name in listed:
        if what == "resum":
            digest, why = file_sum(os.path.join(os.path.dirname(path), name))
            if why:
                raise Refused(f"{name} {why}")
            listed[name] = digest
        else:
            del listed[name]
        with open(path, "w") as f:
            f.write("".join(f"{d}  {n}\n" for n, d in listed.items()))
    elif what is not None:
        raise Refused("usage: sums.py FILE [names | resum NAME | drop NAME], NAME one that FILE lists")


if __name__ == "__main__":
    if not 2 <= len(sys.argv) <= 4:
        sys.exit("usage: sums.py FILE [names | resum NAME | drop NAME]")
    try:
        main(*sys.argv[1:])
    except Refused as refusal:
        sys.exit(str(refusal))
    except OSError as error:
        sys.exit(f"{sys.argv[1]}: {error.strerror}")
