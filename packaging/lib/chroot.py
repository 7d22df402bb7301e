# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""Clean chroots: one mmdebstrap call, its buildd variant of a Debian
release, or the chroot of a tar file that an earlier call made, with
hooks that are files of packaging/lib/ given their arguments.  As root,
or as a user with subordinate ids, in mmdebstrap's unshare mode.  The
release imports it; the other chroots, CI's, debian-check's and the
benchmark's, are made by its command, which first asks the archive's
indices, by python3-apt, whether it serves what the chroot is to hold.
The tools that make chroots of their own, sbuild, autopkgtest and
piuparts, run by it too, so that one staged stop ends each of them:

  chroot.py SUITE LOG [--with-updates] [--to=TAR] [--checkout=DIR]
            [--cache=DIR] [--later=PACKAGE,...] OPTION...
      SUITE (trixie, testing) from this machine's archive
      (packaging/lib/archives.py), with its updates and security suites
      too; made in TAR, or nowhere; the checkout's files, committed or
      not, in DIR; apt's downloads kept in DIR/apt-archives/SUITE
      (build/chroot by default); mmdebstrap's OPTIONs, its output in
      LOG.  LATER are packages that a hook installs, asked for with
      --include's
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

# The checkout stays as committed: a release is made of it.
sys.dont_write_bytecode = True
import archives  # noqa: E402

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


def signalled(pids, number):
    for pid in pids:
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass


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
            signalled(descendants(process.pid) + ([process.pid] if number == signal.SIGKILL else []), number)
    process.wait()


def unmount_below(folder):
    """What mmdebstrap, stopped as root while a hook ran, left mounted in
    FOLDER: this machine's /proc, /sys and /dev/pts, which removing FOLDER
    would walk into.  A user's chroot mounts them in its own namespace."""
    with open("/proc/self/mountinfo") as mounts:
        points = [line.split()[4] for line in mounts]
    for point in sorted((p for p in points if p.startswith(folder + "/")), reverse=True):
        subprocess.run(["umount", "--lazy", point], check=False)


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
        unmount_below(own)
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
        signalled(descendants(os.getpid()) if number else [], number)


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


def lacking(suite, lines, options, later, work):
    """What the archive's indices cannot give of what the chroot is to
    hold: the buildd variant's packages, --include's and LATER; nothing
    is asked of a custom variant, which holds only what it is given."""
    if "--variant=custom" in options:
        return []
    wanted = [p for o in options if o.startswith("--include=") for p in o.split("=", 1)[1].split(",") if p] + later
    native = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout.strip()
    root = tempfile.mkdtemp(prefix="apt.", dir=work)
    try:
        return archives.unserved(lines, {}, native, root, wanted, valid_until=suite != "testing")[0]
    finally:
        shutil.rmtree(root, ignore_errors=True)


def checked_out(folder, work):
    """The hooks that put the checkout's files, committed or not, in FOLDER."""
    tar = os.path.join(work, "checkout.tar")
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           check=True, capture_output=True).stdout
    subprocess.run(["tar", "--null", "-T", "-", "-cf", tar], input=files, check=True)
    os.chmod(tar, 0o644)
    return [f'--customize-hook=mkdir -p "$1{folder}"', f"--customize-hook=tar-in {tar} {folder}"]


def made(suite, log, arguments):
    """The command's chroot: its own options read, the rest mmdebstrap's."""
    own = {"--with-updates": False, "--to": "/dev/null", "--checkout": None, "--cache": "build/chroot", "--later": ""}
    options = []
    for argument in arguments:
        name, is_set, value = argument.partition("=")
        if name in own and (is_set or name == "--with-updates"):
            own[name] = value if is_set else True
        else:
            options.append(argument)
    work = os.path.dirname(os.path.abspath(log))
    lines = archives.archive_sources(suite, own["--with-updates"])
    gone = lacking(suite, lines, options, [p for p in own["--later"].split(",") if p], work)
    if gone:
        sys.exit(f"chroot: the Debian archive cannot give what {suite} needs today; this is not a fault of duration:\n"
                 + "".join(f"   {line}\n" for line in gone) + f"the chroot of {suite} failed")
    checkout = checked_out(own["--checkout"], work) if own["--checkout"] else []
    run(suite, lines, work, log, checkout + options, target=own["--to"], cache=own["--cache"])


if __name__ == "__main__":
    # SystemExit, raised on SIGINT or SIGTERM, stops mmdebstrap or the tool first.
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)
    arguments = sys.argv[1:]
    try:
        if arguments[:1] == ["--tool"] and len(arguments) > 2:
            sys.exit(tool(arguments[1], arguments[2:]))
        if len(arguments) < 2 or arguments[0].startswith("-"):
            sys.exit("usage: chroot.py SUITE LOG [--with-updates] [--to=TAR] [--checkout=DIR] [--cache=DIR] [--later=PACKAGE,...] OPTION...\n"
                     "       chroot.py --tool LOG COMMAND...")
        made(arguments[0], arguments[1], arguments[2:])
    except (Failed, archives.Unserved, OSError, subprocess.CalledProcessError) as error:
        sys.exit(f"chroot: {error}")
    except ImportError as error:
        sys.exit(f"chroot: {error.name} is not installed: it reads the archive's indices")
