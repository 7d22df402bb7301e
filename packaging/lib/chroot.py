# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""Clean chroots: one mmdebstrap call, its buildd variant of a Debian
release, or the chroot of a tar file that an earlier call made, with
hooks that are files of packaging/lib/ given their arguments.  As root,
or as a user with subordinate ids, in mmdebstrap's unshare mode.  The
release imports it; packaging/chroot.sh runs it for the other chroots,
and for the tools that make chroots of their own, sbuild, autopkgtest
and piuparts, so that one staged stop ends each of them:

  chroot.py SUITE CACHE WORK LOG TARGET OPTION... -- LINE...
  chroot.py --tool LOG COMMAND...   COMMAND, its output added to LOG
"""

import ctypes
import glob
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

LIB = os.path.dirname(os.path.abspath(__file__))
PR_SET_CHILD_SUBREAPER = 36
# The line after which mmdebstrap's output is the hooks', shown as it comes.
MADE = "chroot: the chroot is made"


class Failed(Exception):
    """mmdebstrap failed: its log says why."""

    def __init__(self, status, log):
        super().__init__(f"mmdebstrap failed (exit {status}): {log}")
        self.status = status


def hook(script, *args):
    """A hook that runs a file of packaging/lib/ on the chroot, "$1"."""
    return " ".join([shlex.quote(os.path.join(LIB, script)), '"$1"'] + [shlex.quote(str(a)) for a in args])


def descendants(pid):
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return [d for child in children for d in descendants(int(child))] + [int(c) for c in children]


def stop(process):
    """mmdebstrap waits for the chroot's processes when told to end, and
    sbuild cleans up when told: so the tool first, then what runs below it,
    then all of them at once."""
    process.terminate()
    for wait, number in ((15, signal.SIGTERM), (60, signal.SIGKILL)):
        try:
            process.wait(wait)
            return
        except subprocess.TimeoutExpired:
            for pid in descendants(process.pid) + ([process.pid] if number == signal.SIGKILL else []):
                try:
                    os.kill(pid, number)
                except ProcessLookupError:
                    pass
    process.wait()


def run(suite, lines, work, log, options, base=None, target="/dev/null", cache="build/chroot"):
    """mmdebstrap of SUITE from the deb LINES, with OPTIONS, its output in
    LOG; from the chroot of the tar file BASE, as it was, where given.
    apt's downloads are shared by the runs of SUITE in CACHE, each run
    copying them in and linking in what it added, a whole file at a time:
    tar, which moves them, fails on a folder that another run changes as
    it reads it, even by a hard link made or removed elsewhere.  A
    package already there stays as it is, checked by apt when it came."""
    cache = os.path.join(os.path.abspath(cache), "apt-archives", suite)
    os.makedirs(cache, exist_ok=True)
    own = tempfile.mkdtemp(prefix="apt-archives.", dir=work)
    os.chmod(own, 0o755)
    for folder in ("in", "out", "tmp"):
        os.mkdir(os.path.join(own, folder))
    # mmdebstrap's TMPDIR, where it makes the chroot, goes with this run:
    # a signal at its start, before it can clean up, leaves no folder in
    # the caller's TMPDIR.  Reached from the user namespace.
    os.chmod(os.path.join(own, "tmp"), 0o755)
    start = ["--variant=buildd", '--setup-hook=mkdir -p "$1/var/cache/apt/archives"',
             f"--setup-hook=sync-in {own}/in /var/cache/apt/archives",
             f"--customize-hook=sync-out /var/cache/apt/archives {own}/out"]
    if base:
        # Unpacked in the user namespace, where device nodes cannot be made
        # (mmdebstrap makes /dev), and nothing installed or downloaded.
        start = ["--variant=custom", f"--setup-hook=mmtarfilter '--path-exclude=/dev/*' <{shlex.quote(base)} | tar -C \"$1\" -x"]
    else:
        for deb in glob.glob(os.path.join(cache, "*.deb")):
            shutil.copy2(deb, os.path.join(own, "in"))
    if suite == "testing":
        # The archive here serves testing as it stood on one day, and apt
        # refuses a Release file past its Valid-Until date, as it refuses
        # a snapshot's.  The signatures are still checked.
        start.append('--aptopt=Acquire::Check-Valid-Until "false"')
    # Unpacked without a sync after each file: the chroot is thrown away.
    command = (["mmdebstrap", "--dpkgopt=force-unsafe-io", "--skip=download/empty", "--skip=essential/unlink"] + start
               + [f"--customize-hook=echo {shlex.quote(MADE)}"] + options + [suite, target] + lines)
    shown = False
    try:
        with open(log, "w") as out:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True, errors="replace", env={**os.environ, "TMPDIR": os.path.join(own, "tmp")})
            try:
                for line in process.stdout:
                    out.write(line)
                    out.flush()
                    if shown:
                        print(line, end="", flush=True)
                    shown = shown or line.rstrip("\n") == MADE
                status = process.wait()
            except BaseException:
                stop(process)
                raise
            finally:
                process.stdout.close()
        for deb in glob.glob(os.path.join(own, "out", "*.deb")):
            try:
                os.link(deb, os.path.join(cache, os.path.basename(deb)))
            except FileExistsError:
                pass
    finally:
        shutil.rmtree(own, ignore_errors=True)
    if status:
        with open(log, errors="replace") as out:
            print("".join(out.readlines()[-40:]), end="")
        raise Failed(status, log)


def holds_lists(tar):
    """TAR holds the package lists that its packages came from."""
    names = subprocess.run(["tar", "-tf", tar], check=True, capture_output=True, text=True).stdout.splitlines()
    return any(n.startswith("./var/lib/apt/lists/") and n.endswith("_InRelease") for n in names)


def interrupted(number, frame):
    sys.exit(128 + number)


def orphans_ended():
    """What the tool left running, which this run adopted as its orphans,
    ended: in their own time, or stopped after 15 s, then killed."""
    for patience, number in ((15, signal.SIGTERM), (5, signal.SIGKILL), (60, None)):
        deadline = time.monotonic() + patience
        while time.monotonic() < deadline:
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    time.sleep(0.1)
            except ChildProcessError:
                return
        for pid in descendants(os.getpid()) if number else []:
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass


def tool(log, command):
    """COMMAND's exit status, its output added to LOG; stopped in stages,
    as mmdebstrap is, when this run is told to end.  Its TMPDIR goes with
    it and all it started: autopkgtest, told to end, leaves its FIFO there,
    and its testbed's server ends after it."""
    # Adopted as the tool's orphans, they are waited for here.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)
    tmp = tempfile.mkdtemp(prefix="chroot-tool.")
    # Reached from the user namespace of sbuild's and autopkgtest's chroots.
    os.chmod(tmp, 0o755)
    try:
        with open(log, "a") as out:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                       env={**os.environ, "TMPDIR": tmp})
            try:
                return process.wait()
            except BaseException:
                stop(process)
                raise
    finally:
        orphans_ended()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    # SystemExit, raised on SIGINT or SIGTERM, stops mmdebstrap or the tool first.
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)
    arguments = sys.argv[1:]
    if arguments[:1] == ["--tool"] and len(arguments) > 2:
        try:
            sys.exit(tool(arguments[1], arguments[2:]))
        except OSError as error:
            sys.exit(str(error))
    if "--" not in arguments or arguments.index("--") < 5:
        sys.exit("usage: chroot.py SUITE CACHE WORK LOG TARGET OPTION... -- LINE...")
    suite, cache, work, log, target = arguments[:5]
    try:
        run(suite, arguments[arguments.index("--") + 1:], work, log, arguments[5:arguments.index("--")], target=target, cache=cache)
    except (Failed, OSError) as error:
        sys.exit(str(error))
