# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""packaging/release and its parts without a chroot or a network: releases
that its check refuses, fails (nothing is then signed) or passes and
signs; its choice of the archive or its snapshot, made from fixture
indices that apt reads from file: URLs; the hooks it gives mmdebstrap;
a chroot stopped or failed; build-release making a part of a fixture
table; and the CPU table as each of its readers reads it.  The check
runs as a child process in a checkout of its own, made here of this
tree's packaging; where a case needs a rebuild, one is kept in that
checkout's build/check/, as a check leaves it.

  python3 -m pytest tests/release_test.py
"""

import glob
import hashlib
import importlib.machinery
import importlib.util
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NATIVE = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True, check=True).stdout.strip()
TARBALL = "duration-1.0.0-x86_64-linux.tar.gz"
SBOM = "duration-1.0.0-x86_64-linux.cdx.json"
FILES = {TARBALL: b"program\n", SBOM: b"{}\n", "duration-1.0.0-win64.zip": b"zip\n", "BUILDINFO": None}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


# Git's own variables, as a git hook sets GIT_DIR, would point the fixtures'
# git, and the check's, at the caller's repository.
ENV = {name: value for name, value in os.environ.items() if not name.startswith("GIT_")}


def sums_of(files):
    return "".join(f"{sha256(data)}  {name}\n" for name, data in sorted(files.items()))


@pytest.fixture(scope="module")
def checkout(tmp_path_factory):
    """A checkout of this tree's packaging and one commit of it."""
    top = tmp_path_factory.mktemp("checkout")
    for path in ("packaging", "cmake/linux-cpus.txt", "debian/changelog"):
        copy = shutil.copytree if os.path.isdir(os.path.join(SOURCE, path)) else shutil.copy
        os.makedirs(top / os.path.dirname(path), exist_ok=True)
        copy(os.path.join(SOURCE, path), top / path)
    git = ["git", "-C", str(top), "-c", "user.name=test", "-c", "user.email=test@duration.invalid"]
    subprocess.run(git[:3] + ["init", "-q"], env=ENV, check=True)
    subprocess.run(git + ["add", "."], env=ENV, check=True)
    subprocess.run(git + ["commit", "-qm", "packaging"], env=ENV, check=True)
    commit = subprocess.run(git[:3] + ["rev-parse", "HEAD"], env=ENV, capture_output=True, text=True, check=True).stdout.strip()
    return top, commit


def buildinfo(commit, **fields):
    values = {"Format": "1.0", "Source": "duration", "Version": "1.0.0", "Commit": commit,
              "Source-Date-Epoch": "1797623646", "Build-Distribution": "trixie", "Build-Architecture": NATIVE,
              "Archive-Lists-Read": "20261217T031244Z",
              "Archive-Suites": "\n debian trixie 20261216T201500Z " + "0" * 64 + " main",
              "Installed-Build-Depends": "\n make (= 4.4.1-2),\n libc6:arm64 (= 2.41-12)"}
    values.update(fields)
    return "".join(f"{k}: {v}\n" for k, v in values.items() if v is not None)


def release_folder(path, commit, sums=None, info=None, files=FILES):
    """A published release in PATH: its files, SHA256SUMS and BUILDINFO."""
    path.mkdir()
    (path / "BUILDINFO").write_text(info if info is not None else buildinfo(commit))
    listed = {n: d if d is not None else (path / n).read_bytes() for n, d in files.items()}
    for name, data in listed.items():
        if name != "BUILDINFO":
            (path / name).parent.mkdir(parents=True, exist_ok=True)
            (path / name).write_bytes(data)
    (path / "SHA256SUMS").write_text(sums if sums is not None else sums_of(listed))
    (path / "SHA256SUMS.sig").write_bytes(b"")
    return path, listed


def keep_rebuild(top, folder, listed, built_from="the archive", carried=None):
    """The rebuild that a check of FOLDER leaves, with LISTED's files, and
    its folder: named after its BUILDINFO and the signatures that its
    packages carry, the folder CARRIED."""
    named = hashlib.sha256((folder / "BUILDINFO").read_bytes())
    for name in sorted(os.listdir(carried)) if carried else []:
        named.update(name.encode() + b"\0" + (carried / name).read_bytes())
    key = named.hexdigest()[:16]
    out = top / "build/check" / key
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    for name, data in listed.items():
        (out / name).parent.mkdir(parents=True, exist_ok=True)
        (out / name).write_bytes(data)
    (out / "SHA256SUMS").write_text(sums_of(listed))
    (out.parent / (key + ".built-from")).write_text(json.dumps({"from": built_from}))
    return out


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    """A key that signs, in a GNUPGHOME of the tests' own."""
    if not shutil.which("gpg"):
        pytest.skip("gpg is not installed")
    home = tmp_path_factory.mktemp("gnupg")
    home.chmod(0o700)
    subprocess.run(["gpg", "--homedir", str(home), "--batch", "--quiet", "--passphrase", "", "--quick-gen-key",
                    "test <test@duration.invalid>", "ed25519", "sign", "1d"], check=True, capture_output=True)
    yield {"GNUPGHOME": str(home)}
    subprocess.run(["gpgconf", "--homedir", str(home), "--kill", "all"], check=False)


def release(top, *args, env=None, cwd=None):
    done = subprocess.run([str(top / "packaging/release"), *map(str, args)], stdin=subprocess.DEVNULL, cwd=cwd,
                          capture_output=True, text=True, timeout=60, env={**ENV, **(env or {})})
    return done.returncode, done.stdout + done.stderr


def assert_refused(status, output, folder, says):
    assert status == 1, output
    assert says in output, output
    assert "== release:" not in output, output
    assert (folder / "SHA256SUMS.sig").read_bytes() == b"", output


S = sha256(b"duration")
SUMS = [
    ("empty", "", "it lists no file"),
    ("crlf", f"{S}  BUILDINFO\r\n", "line 1 ends with CR"),
    ("no-last-line-end", f"{S}  BUILDINFO\n{S}  c.deb", "line 2 has no line end"),
    ("absolute", f"{S}  /etc/passwd\n", f"line 1 is not a SHA-256 sum and a plain path of the folder: {S}  /etc/passwd"),
    ("parent", f"{S}  BUILDINFO\n{S}  ../outside\n", "line 2 is not a SHA-256 sum"),
    ("parent-inside", f"{S}  pacman/../../outside\n", "line 1 is not a SHA-256 sum"),
    ("hidden-folder", f"{S}  repodata/.repodata/primary.xml.gz\n", "line 1 is not a SHA-256 sum"),
    # A file's own name may start with one dot, as the AUR's .SRCINFO; two
    # make no file of the folder.
    ("two-dots", f"{S}  aur/duration-bin/.SRCINFO\n{S}  aur/..SRCINFO\n", "line 2 is not a SHA-256 sum"),
    ("folder-itself", f"{S}  repodata/\n", "line 1 is not a SHA-256 sum"),
    ("twice", f"{S}  BUILDINFO\n{S}  a.zip\n{S} *a.zip\n", "line 3 names a.zip again, as line 2 does"),
    ("short-sum", f"{S[1:]}  a.zip\n", "line 1 is not a SHA-256 sum"),
    ("no-sum", "duration-1.0.0.tar.gz\n", "line 1 is not a SHA-256 sum"),
    ("space", f"{S}  a b.zip\n", "line 1 is not a SHA-256 sum"),
    ("one-space", f"{S} a.zip\n", "line 1 is not a SHA-256 sum"),
]


@pytest.mark.parametrize("name,sums,says", SUMS, ids=[c[0] for c in SUMS])
def test_sums_refused(checkout, tmp_path, name, sums, says):
    top, commit = checkout
    folder, _ = release_folder(tmp_path / name, commit, sums=sums)
    status, output = release(top, "--check", folder, "--sign", "nobody@duration.invalid")
    assert_refused(status, output, folder, says)
    assert "SHA256SUMS is refused" in output


def test_sound_sums_get_past(checkout, tmp_path):
    """sha256sum's binary form, "*", is its own, and a file in a folder of
    the release is one: they pass, to gpg."""
    top, commit = checkout
    folder, _ = release_folder(tmp_path / "sound", commit, sums=f"{S} *BUILDINFO\n{S}  a.zip\n{S}  pacman/x86_64/duration.db\n")
    status, output = release(top, "--check", folder, "--sign", "nobody@duration.invalid")
    assert_refused(status, output, folder, "gpg cannot sign" if shutil.which("gpg") else "gpg is not installed")
    assert "refused" not in output


BUILDINFOS = [
    ("commit", {"Commit": "abc"}, "Commit is 'abc'"),
    ("no-commit", {"Commit": None}, "has no Commit"),
    ("epoch", {"Source-Date-Epoch": "now"}, "Source-Date-Epoch is 'now'"),
    ("distribution", {"Build-Distribution": "../trixie"}, "Build-Distribution is '../trixie'"),
    ("architecture", {"Build-Architecture": "s390x" if NATIVE != "s390x" else "amd64"}, "and this machine is " + NATIVE),
    ("not-equal", {"Installed-Build-Depends": "\n make (>= 4.4)"}, "holds make (>= 4.4), not NAME (= VERSION)"),
    ("no-version", {"Installed-Build-Depends": "\n make"}, "holds make, not NAME (= VERSION)"),
    ("alternatives", {"Installed-Build-Depends": "\n make (= 4) | bmake (= 1)"}, "not NAME (= VERSION)"),
    ("no-packages", {"Installed-Build-Depends": None}, "lists no packages"),
    ("package-twice", {"Installed-Build-Depends": "\n make (= 4),\n make (= 5)"}, "lists make twice"),
    ("suite-space", {"Archive-Suites": "\n debian tri xie 20261216T201500Z " + "0" * 64 + " main"}, "not ARCHIVE SUITE DATE"),
    ("suite-slash", {"Archive-Suites": "\n debian trixie/../x 20261216T201500Z " + "0" * 64 + " main"}, "not ARCHIVE SUITE DATE"),
    ("suite-dots", {"Archive-Suites": "\n .. trixie 20261216T201500Z " + "0" * 64 + " main"}, "not ARCHIVE SUITE DATE"),
    ("suite-brackets", {"Archive-Suites": "\n debian trixie 20261216T201500Z " + "0" * 64 + " main [trusted=yes]"}, "not ARCHIVE SUITE DATE"),
    ("suite-date", {"Archive-Suites": "\n debian trixie yesterday " + "0" * 64 + " main"}, "not ARCHIVE SUITE DATE"),
    ("lists-read", {"Archive-Lists-Read": "2026-12-17"}, "Archive-Lists-Read is '2026-12-17'"),
]


@pytest.mark.parametrize("name,fields,says", BUILDINFOS, ids=[c[0] for c in BUILDINFOS])
def test_buildinfo_refused(checkout, tmp_path, name, fields, says):
    top, commit = checkout
    folder, _ = release_folder(tmp_path / name, commit, info=buildinfo(commit, **fields))
    status, output = release(top, "--check", folder, "--sign", "nobody@duration.invalid")
    assert_refused(status, output, folder, says)


def test_buildinfo_two_paragraphs(checkout, tmp_path):
    top, commit = checkout
    folder, _ = release_folder(tmp_path / "two", commit, info=buildinfo(commit) + "\nSource: other\n")
    assert_refused(*release(top, "--check", folder), folder, "is not one deb822 paragraph")


def test_unknown_commit(checkout, tmp_path):
    top, commit = checkout
    folder, _ = release_folder(tmp_path / "unknown", commit, info=buildinfo("0" * 40))
    assert_refused(*release(top, "--check", folder), folder, "is not in this checkout")


def test_file_of_commit_without_parts(checkout, tmp_path):
    """FILE of an older commit that does not say what each file needs is
    refused: such a release is checked whole."""
    top, commit = checkout
    git = ["git", "-C", str(top), "-c", "user.name=test", "-c", "user.email=test@duration.invalid"]
    env = {**ENV, "GIT_INDEX_FILE": str(tmp_path / "index")}
    subprocess.run(git + ["read-tree", commit], env=env, check=True)
    subprocess.run(git + ["rm", "-q", "--cached", "packaging/lib/parts.py"], env=env, check=True)
    tree = subprocess.run(git + ["write-tree"], env=env, capture_output=True, text=True, check=True).stdout.strip()
    older = subprocess.run(git + ["commit-tree", tree, "-m", "older"], env=ENV, capture_output=True, text=True, check=True).stdout.strip()
    folder, _ = release_folder(tmp_path / "older", older)
    assert_refused(*release(top, "--check", folder, TARBALL), folder, "does not say what each file needs: check the whole release")


@pytest.mark.parametrize("module,says", [("debian", "it reads BUILDINFO"), ("apt", "it reads the archive's indices")])
def test_python_module_missing(checkout, tmp_path, module, says):
    """Without python3-debian or python3-apt the check says which it lacks."""
    if module == "apt" and not shutil.which("mmdebstrap"):
        pytest.skip("mmdebstrap is not installed: the check stops before it reads any index")
    top, commit = checkout
    (tmp_path / "lib" / module).mkdir(parents=True)
    (tmp_path / "lib" / module / "__init__.py").write_text(f"raise ModuleNotFoundError('no {module}', name='{module}')\n")
    folder, _ = release_folder(tmp_path / module, commit)
    status, output = release(top, "--check", folder, env={"PYTHONPATH": str(tmp_path / "lib"), "ARCHIVE": "http://127.0.0.1:9/debian"})
    assert_refused(status, output, folder, f"release: FAIL: python3-{module} is not installed: {says}")
    assert "Traceback" not in output, output


ARGUMENTS = [
    ("twice", [TARBALL, TARBALL], f"{TARBALL} is named twice"),
    ("empty", [""], "not ''"),
    ("newline", ["a\nb"], "not 'a\\nb'"),
    ("path", ["../" + TARBALL], "not '../"),
    ("buildinfo", ["BUILDINFO"], "BUILDINFO speaks for every file of the release"),
    ("sums", ["SHA256SUMS"], "SHA256SUMS speaks for every file of the release"),
    ("unlisted", [TARBALL, "b.deb", "c.deb"], "does not list b.deb c.deb: a file is checked against"),
    ("after-snapshot", ["--snapshot", "b.deb"], "does not list b.deb"),
    ("sign", [TARBALL, "--sign", "nobody@duration.invalid"], "--sign signs SHA256SUMS, which speaks for every file"),
    ("chroot", [TARBALL, "--chroot", "chroot.tar"], "--chroot keeps the chroot of the whole release"),
    # Any file that exists stands for a kept chroot: the refusal comes first.
    ("snapshot-kept-chroot", ["--snapshot", "--chroot", __file__], "--snapshot chooses where a new chroot's packages come from"),
    ("code-signing", ["--code-signing", __file__], "--code-signing signs the Windows program and MSI of a release that --sign signs"),
    ("two-checks", ["--check", "other"], "usage: packaging/release"),
    ("unknown-option", ["--force"], "usage: packaging/release"),
]


@pytest.mark.parametrize("name,args,says", ARGUMENTS, ids=[c[0] for c in ARGUMENTS])
def test_arguments_refused(checkout, tmp_path, name, args, says):
    top, commit = checkout
    folder, _ = release_folder(tmp_path / name, commit)
    assert_refused(*release(top, "--check", folder, *args), folder, says)


def test_relative_dir(checkout, tmp_path):
    """DIR is read from where the check is run, not from the checkout."""
    top, commit = checkout
    folder, _ = release_folder(tmp_path / "here", commit, sums="")
    assert_refused(*release(top, "--check", "here", cwd=tmp_path), folder, f"{folder}/SHA256SUMS is refused")


def test_file_without_check(checkout):
    top, _ = checkout
    status, output = release(top, TARBALL)
    assert status == 1 and "usage: packaging/release" in output, output


def fifo(path):
    os.mkfifo(path)


def directory(path):
    path.mkdir()


def unreadable(path):
    path.write_bytes(FILES[TARBALL])
    path.chmod(0)


def damaged(path):
    path.write_bytes(b"programme\n")


DAMAGE = [
    ("directory", directory, "is not a regular file but a directory"),
    ("fifo", fifo, "is not a regular file but a FIFO"),
    ("unreadable", unreadable, "cannot be read: Permission denied"),
    ("damaged", damaged, "does not have the sum that"),
]


@pytest.mark.parametrize("name,damage,says", DAMAGE, ids=[c[0] for c in DAMAGE])
@pytest.mark.parametrize("alone", [False, True], ids=["whole", "alone"])
def test_file_of_dir_failed(checkout, signer, tmp_path, name, damage, says, alone):
    """A file of DIR that is not the one published is FAILED, whole or
    alone, and its SBOM and the other files stay OK; nothing is signed."""
    if name == "unreadable" and os.geteuid() == 0:
        pytest.skip("root reads every file")
    top, commit = checkout
    folder, listed = release_folder(tmp_path / name, commit)
    keep_rebuild(top, folder, listed)
    (folder / TARBALL).unlink()
    damage(folder / TARBALL)
    args = [TARBALL] if alone else ["--sign", "test@duration.invalid"]
    status, output = release(top, "--check", folder, *args, env=signer)
    assert status == 1, output
    assert f"{TARBALL}: FAILED\n  {folder}/{TARBALL} {says}" in output
    assert f"{SBOM}: OK" in output
    assert ("duration-1.0.0-win64.zip: OK" in output) != alone, output
    assert (folder / "SHA256SUMS.sig").read_bytes() == b""


def test_kept_rebuild_passes(checkout, signer, tmp_path):
    """The same files, whole and alone, from a kept rebuild that says what
    it was built from, and signed; the tarball alone reports its SBOM too."""
    top, commit = checkout
    folder, listed = release_folder(tmp_path / "same", commit)
    keep_rebuild(top, folder, listed, built_from="the snapshot archive at http://127.0.0.1:1")
    status, output = release(top, "--check", folder, "--sign", "test@duration.invalid", env=signer)
    assert status == 0, output
    assert (folder / "SHA256SUMS.sig").read_bytes(), "the check passed, but signed nothing"
    assert sorted(line[:-4] for line in output.splitlines() if line.endswith(": OK")) == sorted(listed)
    assert "from the snapshot archive at http://127.0.0.1:1" in output
    status, output = release(top, "--check", folder, TARBALL)
    assert status == 0, output
    assert [line for line in output.splitlines() if line.endswith(("OK", "FAILED"))] == [f"{TARBALL}: OK", f"{SBOM}: OK"]


KEPT_DAMAGE = [
    ("no-sums", lambda out: (out / "SHA256SUMS").unlink(), "No such file or directory"),
    ("sums-refused", lambda out: (out / "SHA256SUMS").write_text("duration\n"), "line 1 is not a SHA-256 sum"),
    ("built-from-not-json", lambda out: (out.parent / (out.name + ".built-from")).write_text("{"), "Expecting"),
    ("built-from-no-from", lambda out: (out.parent / (out.name + ".built-from")).write_text("[]"), "list indices"),
]


@pytest.mark.parametrize("name,damage,says", KEPT_DAMAGE, ids=[c[0] for c in KEPT_DAMAGE])
def test_kept_rebuild_damaged(checkout, tmp_path, name, damage, says):
    """A kept rebuild that cannot say what it holds is refused, naming it,
    and not judged."""
    top, commit = checkout
    folder, listed = release_folder(tmp_path / name, commit)
    out = keep_rebuild(top, folder, listed)
    damage(out)
    status, output = release(top, "--check", folder)
    assert status == 1, output
    assert f"release: FAIL: the rebuild kept in {out} cannot be used (" in output, output
    assert says in output, output
    assert "Traceback" not in output and ": OK" not in output, output


def test_kept_chroot_without_lists(checkout, tmp_path):
    """A chroot kept by an older release, without the package lists that its
    archive state describes, is refused before anything runs in it."""
    if not shutil.which("mmdebstrap"):
        pytest.skip("mmdebstrap is not installed")
    top, commit = checkout
    # A BUILDINFO of its own, of which no other case keeps a rebuild.
    folder, _ = release_folder(tmp_path / "old", commit, info=buildinfo(commit, **{"Source-Date-Epoch": "1797623647"}))
    (tmp_path / "root/var/lib/dpkg").mkdir(parents=True)
    subprocess.run(["tar", "-C", str(tmp_path / "root"), "-cf", str(tmp_path / "chroot.tar"), "."], check=True)
    status, output = release(top, "--check", folder, "--chroot", tmp_path / "chroot.tar", env={"ARCHIVE": "http://127.0.0.1:9/debian"})
    assert status == 1 and "chroot.tar holds no package lists, as a chroot kept by an older packaging/release" in output, output
    assert (folder / "SHA256SUMS.sig").read_bytes() == b""


def test_failed_chroot_keeps_its_log(checkout, tmp_path):
    """mmdebstrap failing is said with the log it wrote, and that log is
    still there when the run has ended."""
    top, commit = checkout
    folder, _ = release_folder(tmp_path / "failed", commit, info=buildinfo(commit, **{"Source-Date-Epoch": "1797623648"}))
    (tmp_path / "root/var/lib/apt/lists").mkdir(parents=True)
    (tmp_path / "root/var/lib/apt/lists/a_dists_trixie_InRelease").write_text("")
    subprocess.run(["tar", "-C", str(tmp_path / "root"), "-cf", str(tmp_path / "chroot.tar"), "."], check=True)
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin/mmdebstrap").write_text("#!/bin/sh\necho 'E: the disk is full'\nexit 25\n")
    (tmp_path / "bin/mmdebstrap").chmod(0o755)
    status, output = release(top, "--check", folder, "--chroot", tmp_path / "chroot.tar",
                             env={"ARCHIVE": "http://127.0.0.1:9/debian", "PATH": f"{tmp_path / 'bin'}:{os.environ['PATH']}"})
    assert status == 1, output
    said = [line for line in output.splitlines() if line.startswith("release: FAIL: the chroot could not be made")]
    assert said and said[0].startswith("release: FAIL: the chroot could not be made; nothing was built: mmdebstrap failed (exit 25): "), output
    log = said[0].rsplit(": ", 1)[1]
    assert os.path.dirname(log) == str(top / "build") and "E: the disk is full" in open(log).read(), output
    os.unlink(log)


@pytest.mark.parametrize("attempt", range(3))
def test_chroot_stopped_at_its_start(checkout, tmp_path, attempt):
    """Ctrl-C, SIGINT to the whole process group, the moment mmdebstrap makes
    its first file, before it can clean up: the run ends with SIGINT's
    status, and leaves no process, nothing in TMPDIR and nothing in its
    folder but its log."""
    if not shutil.which("mmdebstrap"):
        pytest.skip("mmdebstrap is not installed")
    top, _ = checkout
    tmp, work = tmp_path / "tmp", tmp_path / "work"
    for folder in (tmp, work):
        folder.mkdir()
        folder.chmod(0o755)
    lines = index(tmp_path / "archive", {"make": "4.4.1-2"})
    child = subprocess.Popen(chroot_command(lines, "trixie", work / "log", f"--cache={tmp_path / 'cache'}"),
                             env={**ENV, "TMPDIR": str(tmp)}, start_new_session=True,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    def made():
        return os.listdir(tmp) or [f for f in glob.glob(str(work / "*/tmp/*"))]
    while not made() and child.poll() is None:
        time.sleep(0.002)
    os.killpg(child.pid, signal.SIGINT)
    assert child.wait(120) == 130, (work / "log").read_text()
    # What mmdebstrap forked goes as it ends: a moment later, when its
    # parent is gone.
    for _ in range(50):
        left = subprocess.run(["ps", "-o", "pid=,args=", "-s", str(child.pid)], capture_output=True, text=True).stdout
        if not left:
            break
        time.sleep(0.1)
    assert not left and not os.listdir(tmp) and os.listdir(work) == ["log"], (left, os.listdir(tmp), os.listdir(work))


# Told to end, it leaves a FIFO in TMPDIR, as autopkgtest does, and a
# server that writes there a moment after it has gone, as its testbed's.
TOOL = """trap 'mkfifo "$TMPDIR/fifo"; (sleep 1; mkdir "$TMPDIR/late") & exit 1' TERM
touch "$TMPDIR/started"
while :; do sleep 0.1; done
"""


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGINT], ids=["TERM", "INT-to-group"])
def test_tool_stopped(checkout, tmp_path, number):
    """A tool that makes chroots of its own, stopped as it works: the run
    ends with the signal's status, and leaves no process and nothing in
    TMPDIR, though the tool left a FIFO and what it started wrote after
    it ended."""
    if not shutil.which("ps"):
        pytest.skip("procps is not installed: ps tells what is left")
    top, _ = checkout
    (tmp_path / "tmp").mkdir()
    (tmp_path / "tool").write_text(TOOL)
    child = subprocess.Popen(["/usr/bin/python3", str(top / "packaging/lib/chroot.py"), "--tool", str(tmp_path / "log"),
                              "sh", str(tmp_path / "tool")], env={**ENV, "TMPDIR": str(tmp_path / "tmp")}, start_new_session=True)
    while not glob.glob(str(tmp_path / "tmp/*/started")):
        assert child.poll() is None
        time.sleep(0.01)
    if number == signal.SIGTERM:
        child.send_signal(number)
    else:
        os.killpg(child.pid, number)
    assert child.wait(60) == 128 + number
    left = subprocess.run(["ps", "-o", "pid=,args=", "-s", str(child.pid)], capture_output=True, text=True).stdout
    assert not left and not os.listdir(tmp_path / "tmp"), (left, os.listdir(tmp_path / "tmp"))


def test_sums_that_differ(checkout, tmp_path):
    """A published SHA256SUMS that lists less, more, another sum for a file
    that DIR does not hold, or in another order than the rebuild's fails,
    naming the file or the order."""
    top, commit = checkout
    folder, listed = release_folder(tmp_path / "differ", commit)
    keep_rebuild(top, folder, {**listed, "Packages": b"more\n"})
    status, output = release(top, "--check", folder)
    assert status == 1 and "Packages: FAILED\n  the rebuild makes it, and" in output, output
    keep_rebuild(top, folder, {n: d for n, d in listed.items() if n != SBOM})
    status, output = release(top, "--check", folder)
    assert status == 1 and f"{SBOM}: FAILED\n  the rebuild makes no such file" in output, output
    keep_rebuild(top, folder, {**listed, "duration-1.0.0-win64.zip": b"other\n"})
    status, output = release(top, "--check", folder)
    assert status == 1 and "win64.zip: FAILED\n  the rebuild's sum is not the published one\n" in output, output
    differs = "win64.zip: how it differs, by diffoscope: " if shutil.which("diffoscope") else "win64.zip: diffoscope is not installed"
    assert differs in output, output
    (folder / "duration-1.0.0-win64.zip").unlink()
    status, output = release(top, "--check", folder)
    assert status == 1 and "win64.zip: FAILED\n  the rebuild's sum is not the published one, and" in output, output
    keep_rebuild(top, folder, listed)
    lines = (folder / "SHA256SUMS").read_text().splitlines(keepends=True)
    (folder / "SHA256SUMS").write_text("".join(reversed(lines)))
    status, output = release(top, "--check", folder)
    assert status == 1 and "not as the rebuild's SHA256SUMS does" in output and "FAILED" not in output, output


# --- The signatures of a signed release, as its package managers check them.

def signature_header(entries):
    """An RPM's lead and signature header of ENTRIES, {tag: bytes}, as rpm
    lays them out, padded to 8 bytes, and a header of no entries after it."""
    lead = b"\xed\xab\xee\xdb" + bytes(92)
    index, store = b"", b""
    for tag, data in entries.items():
        index += (tag).to_bytes(4, "big") + (7).to_bytes(4, "big") + len(store).to_bytes(4, "big") + len(data).to_bytes(4, "big")
        store += data
    header = b"\x8e\xad\xe8\x01" + bytes(4) + len(entries).to_bytes(4, "big") + len(store).to_bytes(4, "big") + index + store
    return lead + header + bytes(-len(header) % 8) + b"\x8e\xad\xe8\x01" + bytes(12)


@pytest.fixture(scope="module")
def packets(signer):
    """Genuine signature packets, as rpmsign puts one over a header: by the
    test's EdDSA key, and by an RSA key, as a maker's is."""
    env = {**ENV, **signer}
    subprocess.run(["gpg", "--batch", "--quiet", "--passphrase", "", "--quick-gen-key", "rsa <rsa@duration.invalid>",
                    "rsa2048", "sign", "1d"], check=True, capture_output=True, env=env)
    return {key: subprocess.run(["gpg", "--batch", "--no-armor", "--local-user", f"{key}@duration.invalid", "--detach-sign"],
                                input=b"header", capture_output=True, check=True, env=env).stdout for key in ("test", "rsa")}


OPENPGP_NOT_ONE = "is not one OpenPGP signature packet"
READER = [
    ("genuine", lambda p: {267: p}, ".sig", None),
    ("genuine-rsa", lambda p: {268: p}, ".sig", None),
    ("rsa-tag", lambda p: {268: p}, ".sig", None),
    ("unsigned", lambda p: {1000: b"1234"}, None, None),
    ("two", lambda p: {267: p, 268: p}, ".refused", "carries more than one signature over its header"),
    ("empty", lambda p: {267: b""}, ".refused", "carries an empty signature"),
    ("oversized", lambda p: {267: p + bytes(1 << 14)}, ".refused", "more than the 16384 of any key's"),
    ("header-oversized", lambda p: {267: p, 1000: bytes(1 << 16)}, ".refused", "more than the 65536 that rpm writes"),
    ("not-a-packet", lambda p: {267: b"\x04" + p[1:]}, ".refused", OPENPGP_NOT_ONE),
    ("two-packets", lambda p: {267: p + p}, ".refused", OPENPGP_NOT_ONE),
    ("another-packet", lambda p: {267: bytes([p[0] & ~0x3C | 13 << 2]) + p[1:]}, ".refused", OPENPGP_NOT_ONE),
    ("version-3", lambda p: {267: p[:2] + b"\x03" + p[3:]}, ".refused", "not an OpenPGP signature of version 4"),
    ("not-an-rpm", lambda p: None, ".refused", "is not an RPM of rpm's version 4 format"),
    ("cut-short", lambda p: b"", ".refused", "it ends inside a header"),
]


@pytest.mark.parametrize("name,entries,made,says", READER, ids=[c[0] for c in READER])
def test_signature_of_rpm(tmp_path, packets, name, entries, made, says):
    """The signature that a published RPM carries, taken only from an RPM
    that SHA256SUMS lists, from its lead and signature header, and only
    where it is one signature packet of rpm's kind within the bound; any
    other is refused for that RPM alone, saying why, and the others' are
    taken."""
    rpm, genuine = "duration-1.0.0-1.x86_64.rpm", "duration-1.0.0-1.aarch64.rpm"
    packet = packets["rsa" if name.endswith("-rsa") else "test"]
    if name == "not-an-rpm":
        data = b"not an rpm\n"
    elif name == "cut-short":
        data = signature_header({267: packet})[:150]
    else:
        # Everything after the signature header is never read.
        data = signature_header(entries(packet)) + b"\xff" * 100
    dir_ = tmp_path / "dir"
    dir_.mkdir()
    (dir_ / rpm).write_bytes(data)
    (dir_ / genuine).write_bytes(signature_header({267: packet}))
    (dir_ / "unlisted.rpm").write_bytes(signature_header({267: packet}))
    (dir_ / "SHA256SUMS").write_text(sums_of({rpm: data, genuine: (dir_ / genuine).read_bytes()}))
    out = tmp_path / "out"
    out.mkdir()
    done = subprocess.run([os.path.join(SOURCE, "packaging/parts/rpm/sign"), "taken", str(dir_), str(out)],
                          capture_output=True, text=True, env=ENV)
    assert done.returncode == 0, done.stderr
    expected = {genuine + ".sig"} | ({rpm + made} if made else set())
    assert set(os.listdir(out)) == expected, (os.listdir(out), done.stdout)
    assert (out / (genuine + ".sig")).read_bytes() == packet
    if made == ".sig":
        assert (out / (rpm + ".sig")).read_bytes() == packet
    elif made:
        assert says in (out / (rpm + made)).read_text()


@pytest.fixture(scope="module")
def rpms(tmp_path_factory, signer):
    """RPMs of two CPUs, so of two headers, signed as the release signs one
    by the test's key; the first also signed by another's key, and
    carrying the second's signature, which the test's key made over the
    other header."""
    for tool in ("rpmbuild", "rpmsign", "rpmkeys", "sqv", "gpgv"):
        if not shutil.which(tool):
            pytest.skip(f"{tool} is not installed")
    top = tmp_path_factory.mktemp("rpms")
    env = {**ENV, **signer}
    subprocess.run(["gpg", "--batch", "--quiet", "--passphrase", "", "--quick-gen-key", "other <other@duration.invalid>",
                    "ed25519", "sign", "1d"], check=True, capture_output=True, env=env)
    (top / "duration.spec").write_text("Name: duration\nVersion: 1.0.0\nRelease: 1\nSummary: t\nLicense: MIT\n%description\nt\n%files\n")
    for cpu in ("x86_64", "aarch64"):
        subprocess.run(["rpmbuild", "-bb", "--quiet", "--target", cpu, "--define", f"_topdir {top}/build", str(top / "duration.spec")],
                       check=True, capture_output=True, env=env)

    def signed(variant, key, cpus, packet_of=None):
        """CPUS' RPMs signed by KEY, as packaging/release signs them; with
        PACKET_OF, the first carries the signature made of that CPU's."""
        dist, packets = top / variant, top / (variant + ".signatures")
        dist.mkdir()
        packets.mkdir()
        for cpu in cpus:
            shutil.copy(top / f"build/RPMS/{cpu}/duration-1.0.0-1.{cpu}.rpm", dist)
        subprocess.run([os.path.join(SOURCE, "packaging/parts/rpm/sign"), "carried", key, str(dist), str(packets)],
                       check=True, capture_output=True, env=env)
        if packet_of:
            os.replace(packets / f"duration-1.0.0-1.{packet_of}.rpm.sig", packets / f"duration-1.0.0-1.{cpus[0]}.rpm.sig")
        subprocess.run([os.path.join(SOURCE, "packaging/parts/rpm/sign"), "put", str(packets), str(dist)], check=True, capture_output=True)
        return {name: (dist / name).read_bytes() for name in os.listdir(dist)}

    return {"genuine": signed("genuine", "test@duration.invalid", ["x86_64", "aarch64"]),
            "other-key": signed("other-key", "other@duration.invalid", ["x86_64"]),
            "other-header": signed("other-header", "test@duration.invalid", ["x86_64", "aarch64"], packet_of="aarch64")}


RPM = "duration-1.0.0-1.x86_64.rpm"
PACMAN = "pacman/x86_64/duration-1.0.0-1-x86_64.pkg.tar.zst"
KEYRING = "duration-archive-keyring.asc"


def signed_release(top, commit, path, rpms, signer, rpm="genuine", other=()):
    """A release signed as packaging/release signs one, by the test's key:
    its RPMs, the x86_64 one as RPMS' variant RPM, a pacman package and
    database, each with its .sig, a Release clearsigned as InRelease, the
    keyring of the key, and SHA256SUMS.sig; of the files that OTHER names,
    the keyring, InRelease or a pacman file, by another's key.  A rebuild of the same
    files is kept for it."""
    env = {**ENV, **signer}

    def gpg(*args):
        return subprocess.run(["gpg", "--batch", "--yes", *map(str, args)], check=True, capture_output=True, env=env).stdout

    def key(name):
        return "other@duration.invalid" if name in other else "test@duration.invalid"

    files = {**FILES, **rpms["genuine"], RPM: rpms[rpm][RPM], PACMAN: b"pacman\n", "pacman/x86_64/duration.db": b"db\n",
             "Release": b"Origin: duration\n"}
    folder, listed = release_folder(path, commit, files=files)
    for name in (PACMAN, "pacman/x86_64/duration.db"):
        gpg("--local-user", key(name), "--detach-sign", "--output", folder / (name + ".sig"), folder / name)
    gpg("--local-user", key("InRelease"), "--clearsign", "--output", folder / "InRelease", folder / "Release")
    (folder / KEYRING).write_bytes(gpg("--armor", "--export", key(KEYRING)))
    gpg("--local-user", "test@duration.invalid", "--detach-sign", "--output", folder / "SHA256SUMS.sig", folder / "SHA256SUMS")
    carried = path.parent / (path.name + ".carried")
    carried.mkdir()
    subprocess.run([str(top / "packaging/parts/rpm/sign"), "taken", str(folder), str(carried)], check=True, capture_output=True)
    keep_rebuild(top, folder, listed, carried=carried)
    return folder, listed


SIGNED = [
    ("genuine", "genuine", (), None, None),
    ("rpm-other-key", "other-key", (), RPM, "its signature does not hold under duration-archive-keyring.asc: rpmkeys says: "
     "Header V4 EdDSA/SHA256 Signature, key ID "),
    ("rpm-other-header", "other-header", (), RPM, "Signature, key ID [0-9a-f]+: BAD"),
    ("pacman-other-key", "genuine", (PACMAN,), PACMAN, f"{os.path.basename(PACMAN)}.sig does not verify under {KEYRING}: sqv says: "),
    ("inrelease-other-key", "genuine", ("InRelease",), "Release", f"InRelease does not verify under {KEYRING}: gpgv says: "),
    ("keyring-other", "genuine", (KEYRING,), KEYRING, "none of its keys made a signature in SHA256SUMS.sig: sqv says: "),
]


@pytest.mark.parametrize("name,rpm,other,failed,says", SIGNED, ids=[c[0] for c in SIGNED])
def test_signed_release(checkout, signer, rpms, tmp_path, name, rpm, other, failed, says):
    """Each signature of a signed release holds under the release's own
    keyring, as its package manager checks it, or its file is FAILED,
    saying what the tool said, though its bytes are the rebuild's, and
    nothing is signed; each other file stays OK.  A keyring whose keys
    did not sign SHA256SUMS fails every signature checked under it.  A
    signed release whose signatures hold passes, and is signed."""
    top, commit = checkout
    folder, listed = signed_release(top, commit, tmp_path / name, rpms, signer, rpm, other)
    signatures = (folder / "SHA256SUMS.sig").read_bytes()
    status, output = release(top, "--check", folder, "--sign", "test@duration.invalid", env=signer)
    judged = dict(re.findall(r"^(\S+): (OK|FAILED)$", output, re.M))
    assert set(judged) == set(listed) | {KEYRING}, output
    if failed is None:
        assert status == 0 and set(judged.values()) == {"OK"}, output
        assert (folder / "SHA256SUMS.sig").read_bytes() != signatures, "the check passed, but signed nothing"
        return
    assert status == 1, output
    assert re.search(rf"^{re.escape(failed)}: FAILED\n  .*{says}", output, re.M), output
    if failed != KEYRING:
        assert [n for n, verdict in judged.items() if verdict == "FAILED"] == [failed], output
    else:
        assert {RPM, PACMAN, "Release"} <= {n for n, verdict in judged.items() if verdict == "FAILED"}, output
    assert (folder / "SHA256SUMS.sig").read_bytes() == signatures, output
    if failed == RPM:
        # Alone, as the rebuild of one RPM checks it.
        status, output = release(top, "--check", folder, RPM)
        assert status == 1 and re.search(rf"^{RPM}: FAILED\n  .*{says}", output, re.M), output


# --- The archive or its snapshot, from fixture indices.

def load_release():
    loader = importlib.machinery.SourceFileLoader("release", os.path.join(SOURCE, "packaging/release"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("release", loader))
    loader.exec_module(module)
    return module


DEPENDS = {"make": "libfoo"}


def index(path, packages):
    """An apt archive, in dists/, of PACKAGES, {NAME[:ARCH]: VERSION}, at
    PATH, where make depends on libfoo."""
    by_arch = {}
    for name, version in packages.items():
        name, _, arch = name.partition(":")
        depends = f"Depends: {DEPENDS[name]}\n" if name in DEPENDS else ""
        by_arch.setdefault(arch or NATIVE, []).append(
            f"Package: {name}\nVersion: {version}\nArchitecture: {arch or NATIVE}\n{depends}Filename: pool/{name}.deb\nSize: 1\n")
    hashes = []
    for arch in sorted({NATIVE, "arm64"}):
        text = "\n".join(by_arch.get(arch, [])).encode()
        relative = f"main/binary-{arch}/Packages"
        os.makedirs(path / "dists/trixie" / os.path.dirname(relative), exist_ok=True)
        (path / "dists/trixie" / relative).write_bytes(text)
        hashes.append(f" {sha256(text)} {len(text)} {relative}")
    (path / "dists/trixie/Release").write_text(
        f"Suite: trixie\nCodename: trixie\nArchitectures: {NATIVE} arm64\nComponents: main\n"
        "Date: Wed, 16 Dec 2026 20:15:00 UTC\nSHA256:\n" + "\n".join(hashes) + "\n")
    return [f"deb [trusted=yes] file:{path} trixie main"]


RECORDED = {"make": "4.4.1-2", "libfoo": "1.0-1", "libc6:arm64": "2.41-12"}
SNAPSHOT = "the snapshot archive at http://snapshot.invalid"
# The whole release needs every recorded version; a FILE that needs make,
# make and libfoo alone.
CHOICES = [
    ("archive", RECORDED, RECORDED, None, None, "the archive"),
    ("archive-lost-one", {**RECORDED, "libc6:arm64": "2.41-13"}, RECORDED, None, None, SNAPSHOT),
    ("snapshot-asked", RECORDED, RECORDED, "http://snapshot.invalid", None, SNAPSHOT),
    ("file-lost-unneeded", {"make": "4.4.1-2", "libfoo": "1.0-1"}, RECORDED, None, ["make"], "the archive"),
    ("file-lost-dependency", {**RECORDED, "libfoo": "1.0-2"}, RECORDED, None, ["make"], SNAPSHOT),
    ("neither", {"make": "4.4.1-3"}, {"make": "4.4.1-2"}, None, None, "libc6:arm64 2.41-12: not in the archive"),
    ("file-neither", {"make": "4.4.1-2"}, {"make": "4.4.1-2"}, None, ["make"], "make 4.4.1-2: apt cannot install it"),
]


@pytest.mark.parametrize("name,archive,snapshot,asked,wanted,chosen", CHOICES, ids=[c[0] for c in CHOICES])
def test_archive_or_snapshot(tmp_path, monkeypatch, name, archive, snapshot, asked, wanted, chosen):
    pytest.importorskip("apt")
    release = load_release()
    archive_lines, snapshot_lines = index(tmp_path / "archive", archive), index(tmp_path / "snapshot", snapshot)
    monkeypatch.setattr(release.archives, "archive_sources", lambda suite: archive_lines)
    monkeypatch.setattr(release.archives, "DEBIAN_SNAPSHOT", "http://snapshot.invalid")
    monkeypatch.setattr(release.archives, "snapshot_sources", lambda url, suites, read, keyring: (snapshot_lines, []))
    (tmp_path / "keyring.gpg").write_bytes(b"")
    args = {"snapshot": asked, "snapshot-keyring": str(tmp_path / "keyring.gpg")}
    info = {"packages": RECORDED, "suites": [], "lists-read": "20261217T031244Z"}
    if "neither" in name:
        with pytest.raises(release.Stop, match=f"{chosen}.*\nthe recorded packages cannot be installed from the snapshot"):
            release.choose_archive(args, info, "trixie", NATIVE, str(tmp_path), wanted)
        return
    lines, came_from, _ = release.choose_archive(args, info, "trixie", NATIVE, str(tmp_path), wanted)
    assert came_from == chosen
    assert lines == (archive_lines if chosen == "the archive" else snapshot_lines)


def chroot_command(lines, *args):
    """chroot.py's command, with the deb LINES standing in for this
    machine's archive, as ARCHIVE would."""
    runner = ("import runpy, sys; sys.path.insert(0, sys.argv.pop(1)); import archives; "
              f"archives.archive_sources = lambda suite, every=True: {lines!r}; "
              "sys.argv.pop(0); runpy.run_path(sys.argv[0], run_name='__main__')")
    chroot_py = os.path.join(SOURCE, "packaging/lib/chroot.py")
    return ["/usr/bin/python3", "-c", runner, os.path.dirname(chroot_py), chroot_py] + [str(a) for a in args]


# What the archive cannot give, told before any other chroot is made:
# make needs libfoo.
LACKING = [
    ("served", {"make": "4.4.1-2", "libfoo": "1.0-1"}, ["--include=make"], []),
    ("no-package", {"make": "4.4.1-2", "libfoo": "1.0-1"}, ["--include=make,nothere"], ["nothere"]),
    ("no-dependency", {"make": "4.4.1-2"}, ["--include=make"], ["make"]),
    ("installed-by-a-hook", {"libfoo": "1.0-1"}, ["--later=make"], ["make"]),
    ("custom-variant-asks-nothing", {}, ["--variant=custom", "--include=make"], []),
]


@pytest.mark.parametrize("name,served,options,lacks", LACKING, ids=[c[0] for c in LACKING])
def test_chroot_lacking_told_first(tmp_path, name, served, options, lacks):
    """chroot.py's command stops before mmdebstrap where the archive's
    indices cannot give a package asked for, and names it."""
    pytest.importorskip("apt")
    lines = index(tmp_path / "archive", served)
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin/mmdebstrap").write_text("#!/bin/sh\necho mmdebstrap ran\n")
    (tmp_path / "bin/mmdebstrap").chmod(0o755)
    done = subprocess.run(chroot_command(lines, "trixie", tmp_path / "chroot.log", f"--cache={tmp_path / 'cache'}", *options),
                          env={**ENV, "PATH": f"{tmp_path / 'bin'}:{ENV['PATH']}"}, cwd=tmp_path,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    if lacks:
        assert done.returncode == 1 and "the Debian archive cannot give what trixie needs today" in done.stderr, done
        assert all(f"\n   {package}" in done.stderr for package in lacks), done.stderr
        assert not (tmp_path / "chroot.log").exists()
    else:
        assert done.returncode == 0, done
        assert (tmp_path / "chroot.log").read_text() == "mmdebstrap ran\n"
    # The apt root of the question goes with it, and mmdebstrap's folders.
    assert not [n for n in os.listdir(tmp_path) if n.startswith("apt")], os.listdir(tmp_path)


# --- The archive state that a release records, read back as a check reads it.

def test_archive_state_read_back(checkout, tmp_path):
    top, commit = checkout
    lists = tmp_path / "root/var/lib/apt/lists"
    lists.mkdir(parents=True)
    (tmp_path / "root/build").mkdir()
    release_file = (b"-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA512\n\nOrigin: Debian\nLabel: Debian-Security\n"
                    b"Suite: stable-security\nCodename: trixie-security\nDate: Wed, 16 Dec 2026 20:15:00 UTC\n")
    (lists / "a_dists_trixie_InRelease").write_bytes(b"Label: Debian\nCodename: trixie\nDate: Thu, 17 Dec 2026 01:00:00 UTC\n")
    (lists / "b_dists_trixie-security_InRelease").write_bytes(release_file)
    sources = tmp_path / "sources"
    sources.write_text("deb http://a/debian-security trixie-security main contrib\n")
    hook = [str(top / "packaging/lib/archive-state"), str(tmp_path / "root"), str(sources)]
    subprocess.run(hook, check=True)
    state = (tmp_path / "root/build/archive-state").read_text()
    info = tmp_path / "BUILDINFO"
    info.write_text(buildinfo(commit, **{"Archive-Lists-Read": None, "Archive-Suites": None}) + state)
    sys.path.insert(0, str(top / "packaging/lib"))
    import buildinfo as reader
    read = reader.read_buildinfo(str(info))
    assert read["suites"] == [{"archive": "debian-security", "suite": "trixie-security", "date": "20261216T201500Z",
                               "sha256": sha256(release_file), "components": ["main", "contrib"]}]
    assert read["archive-state"] == state
    sources.write_text("deb http://a/debian bookworm main\n")
    (tmp_path / "root/build/archive-state").unlink()
    done = subprocess.run(hook, capture_output=True, text=True)
    assert done.returncode == 1 and "no InRelease of bookworm was read from http://a/debian" in done.stderr


# --- The chroot's packages against those asked for, as the hook judges them.

HELD = {"make": "4.4.1-2", "libc6:arm64": "2.41-12"}
HOLDS = [
    ("asked-held", ["make", "libc6:arm64=2.41-12"], "", 0, None),
    ("asked-missing", ["make=4.4.1-3", "libfoo"], "", 1, "the chroot lacks: make=4.4.1-3 libfoo"),
    ("only-exact", ["make=4.4.1-2", "libc6:arm64=2.41-12"], "only", 0, None),
    ("only-extra", ["make=4.4.1-2"], "only", 1, "the chroot has packages that BUILDINFO does not list: libc6:arm64=2.41-12"),
    ("only-other-version", ["make=4.4.1-3", "libc6:arm64=2.41-12"], "only", 1,
     "the chroot has another version: make 4.4.1-2: not the recorded 4.4.1-3"),
    ("within-fewer", ["make=4.4.1-2", "libc6:arm64=2.41-12", "libfoo=1.0-1"], "within", 0,
     "the chroot holds 2 of the 3 packages that BUILDINFO records"),
    ("within-other-version", ["make=4.4.1-2", "libc6:arm64=2.41-11", "libfoo=1.0-1"], "within", 1,
     "the chroot has another version: libc6:arm64 2.41-12: not the recorded 2.41-11"),
]


@pytest.mark.parametrize("name,asked,mode,status,says", HOLDS, ids=[c[0] for c in HOLDS])
def test_chroot_holds(checkout, tmp_path, name, asked, mode, status, says):
    top, _ = checkout
    (tmp_path / "var/lib/dpkg").mkdir(parents=True)
    other = "arm64" if NATIVE != "arm64" else "amd64"
    held = {n.replace(":arm64", f":{other}"): v for n, v in HELD.items()}
    (tmp_path / "var/lib/dpkg/status").write_text("".join(
        f"Package: {n.split(':')[0]}\nStatus: install ok installed\nArchitecture: {n.split(':')[1] if ':' in n else NATIVE}\n"
        f"Maintainer: test\nDescription: test\nVersion: {v}\n\n" for n, v in held.items())
        + "Package: removed\nStatus: deinstall ok config-files\nArchitecture: all\nMaintainer: test\nDescription: test\nVersion: 1\n")
    (tmp_path / "list").write_text("".join(a.replace(":arm64", f":{other}") + "\n" for a in asked))
    done = subprocess.run([str(top / "packaging/lib/chroot-holds"), str(tmp_path), str(tmp_path / "list")] + ([mode] if mode else []),
                          capture_output=True, text=True)
    assert done.returncode == status, done.stdout + done.stderr
    if says:
        assert says.replace(":arm64", f":{other}") in done.stdout + done.stderr


# --- build-release, which makes the parts of the tables by their recipes.

NOTES_PARTS = "Part: notes\nNeeds: every\nFiles: notes.txt\nRecipe: recipe\n"
NOTES_RECIPE = ('#!/bin/sh\nset -e\ntest -d "$WORK"\n'
                'printf \'%s of %s, for %s, made of %s\\n\' "$PART" "$KIND" "$VERSION" "${MADE_OF:-nothing}" >"$DIST/$FILES"\n')


@pytest.mark.parametrize("parts_table,says", [(NOTES_PARTS, None), (NOTES_PARTS.replace("Recipe", "Made-By"), "notes has no recipe")],
                         ids=["kind-added", "no-recipe"])
def test_part_of_kind_is_built(checkout, tmp_path, parts_table, says):
    """A kind added as one folder, its table and its recipe, is built when
    its file is asked for, alone, without a chroot, its recipe given its
    values by name; a part without its recipe builds nothing."""
    top, commit = checkout
    tree = tmp_path / "tree"
    shutil.copytree(top, tree, ignore=shutil.ignore_patterns(".git", "build"))
    (tree / "packaging/parts/notes").mkdir()
    (tree / "packaging/parts/notes/parts").write_text(parts_table)
    (tree / "packaging/parts/notes/recipe").write_text(NOTES_RECIPE)
    (tree / "packaging/parts/notes/recipe").chmod(0o755)
    (tmp_path / "source.tar").write_bytes(b"")
    done = subprocess.run([str(tree / "packaging/build-release"), str(tmp_path / "source.tar"), str(tmp_path / "dist")],
                          env={**ENV, "COMMIT": commit, "SOURCE_DATE_EPOCH": "1797623646", "TESTS": "no", "FILES": "notes.txt"},
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    if says:
        assert done.returncode == 1 and says in done.stderr, done.stdout + done.stderr
        assert not (tmp_path / "dist/notes.txt").exists()
        return
    assert done.returncode == 0, done.stdout + done.stderr
    assert (tmp_path / "dist/notes.txt").read_text() == "notes of notes, for 1.0.0, made of nothing\n"
    sys.path.insert(0, str(top / "packaging/lib"))
    import sums as reader
    assert list(reader.read_sums(str(tmp_path / "dist/SHA256SUMS"))) == ["BUILDINFO", "notes.txt"]


# --- The CPU table, as each of its readers reads it: Python's, which the
# shell's calls, and CMake's.

HEADER = "# cpu      triplet            debian\n"
CPU_TABLES = [
    ("spaces", HEADER + "x86_64     x86_64-linux-gnu   amd64\n", "amd64"),
    ("tabs", "# cpu\ttriplet\tdebian\nx86_64\tx86_64-linux-gnu\tamd64\n", "amd64"),
    ("blank-lines", HEADER + "\nx86_64 x86_64-linux-gnu amd64  \n\n", "amd64"),
    ("column-too-few", HEADER + "x86_64 x86_64-linux-gnu amd64\nmipsel mipsel-linux-gnu\n", None),
    ("column-too-many", HEADER + "x86_64 x86_64-linux-gnu amd64 yes\n", None),
    ("no-header", "# cpus\nx86_64 x86_64-linux-gnu amd64\n", None),
    ("no-such-cpu", HEADER + "i686 i686-linux-gnu i386\n", None),
]


@pytest.mark.parametrize("name,table,debian", CPU_TABLES, ids=[c[0] for c in CPU_TABLES])
def test_cpu_table_readers(tmp_path, name, table, debian):
    """x86_64's Debian architecture, or a refusal, the same from each reader."""
    (tmp_path / "cmake").mkdir()
    (tmp_path / "cmake/linux-cpus.txt").write_text(table)
    shutil.copy(os.path.join(SOURCE, "cmake/linux-cpus.cmake"), tmp_path / "cmake")
    (tmp_path / "read.cmake").write_text('include(cmake/linux-cpus.cmake)\nduration_cpu_field(x86_64 debian value)\n'
                                         'message(STATUS "value: ${value}")\n')
    readers = {
        "python": ["/usr/bin/python3", os.path.join(SOURCE, "packaging/lib/cpus.py"), ".", "debian", "x86_64"],
        "shell": ["bash", "-c", f"source {os.path.join(SOURCE, 'packaging/lib/cpus.sh')} && cpu_field x86_64 debian"],
        "cmake": ["cmake", "-P", "read.cmake"],
    }
    for reader, command in readers.items():
        done = subprocess.run(command, cwd=tmp_path, capture_output=True, text=True)
        said = done.stdout.strip().removeprefix("-- value: ")
        assert (done.returncode == 0, said if done.returncode == 0 else None) == (debian is not None, debian), (reader, done)
        if debian is None:
            assert "linux-cpus.txt" in done.stderr, (reader, done.stderr)


# --- Each CPU's own packages and the parts it is made for, rows of the
# tables, and the tables refused where they say what cannot be built.

CPUS = HEADER.replace("debian", "debian    musl-dev  deb") + "".join(
    f"{cpu:10} {cpu}-linux-gnu {debian:9} {musl:9} {deb}\n" for cpu, debian, musl, deb in
    [("x86_64", "amd64", "archive", "yes"), ("aarch64", "arm64", "archive", "yes"), ("sparc64", "sparc64", "built", "no")])
NEEDS = ("Need: every\nPackages: make\n\nNeed: compiler\nFor: this\nPackages: g++\n\n"
         "Need: compiler\nFor: other\nPackages: g++-TRIPLET qemu-user\n")
KIND_TABLES = {
    "linux": ("Part: linux:CPU\nFor: every\nNeeds: every compiler musl\nFiles: CPU.tar.gz\nRecipe: recipe\n\n"
              "Need: musl\nFor: musl-dev=archive\nPackages: musl-dev:ARCH\n\n"
              "Need: musl\nFor: musl-dev=built\nPackages: musl-dev debhelper\nSources: musl\n"),
    "deb": ("Part: deb:ARCH\nFor: this deb=yes\nNeeds: every dpkg-builds compiler glibc\nFiles: ARCH.deb\nRecipe: recipe\n\n"
            "Need: dpkg-builds\nPackages: debhelper\n\nNeed: glibc\nFor: other\nPackages: libc6-dev:ARCH\n"),
}
CPU_PACKAGES = {
    "linux:x86_64": ["make", "g++", "musl-dev"],
    "linux:aarch64": ["make", "g++-aarch64-linux-gnu", "qemu-user", "musl-dev:arm64"],
    "linux:sparc64": ["make", "g++-sparc64-linux-gnu", "qemu-user", "musl-dev", "debhelper"],
    "deb:amd64": ["make", "g++", "debhelper"],
    "deb:arm64": ["make", "g++-aarch64-linux-gnu", "qemu-user", "libc6-dev:arm64", "debhelper"],
}


def parts_of_tables(tree, cpus, kinds, needs=NEEDS, kind_cpus=None):
    """The parts that the tables, written in TREE with a recipe for each
    kind and the CPU table of each of KIND_CPUS, give on amd64, and
    parts.py."""
    (tree / "cmake").mkdir(exist_ok=True)
    (tree / "cmake/linux-cpus.txt").write_text(cpus)
    (tree / "packaging/parts").mkdir(parents=True, exist_ok=True)
    (tree / "packaging/parts/needs").write_text(needs)
    for kind, table in kinds.items():
        (tree / "packaging/parts" / kind).mkdir(exist_ok=True)
        (tree / "packaging/parts" / kind / "parts").write_text(table)
        (tree / "packaging/parts" / kind / "recipe").write_text("#!/bin/sh\n")
        (tree / "packaging/parts" / kind / "recipe").chmod(0o755)
    for kind, table in (kind_cpus or {}).items():
        (tree / "packaging/parts" / kind / "cpus").write_text(table)
    sys.path.insert(0, os.path.join(SOURCE, "packaging/lib"))
    import parts
    return parts.release_parts(str(tree), "1.0.0", "amd64"), parts


def test_cpu_packages_of_tables(tmp_path):
    """Which CPUs each part is made for and what each needs, from the
    tables alone: a CPU added is a line of the CPU table; the source that
    a CPU's need fetches, its part's alone."""
    made, _ = parts_of_tables(tmp_path, CPUS, KIND_TABLES)
    assert {p["name"]: sorted(p["packages"]) for p in made} == {name: sorted(p) for name, p in CPU_PACKAGES.items()}
    assert {p["name"]: p["sources"] for p in made if p["sources"]} == {"linux:sparc64": ["musl"]}


def test_part_for_cpus_with_a_column(tmp_path):
    """A part made for the CPUs whose column of its kind's own CPU table
    names something, a CPU that it does not list none, its file named by
    that column, made after the part of the same CPU, though its table
    comes first; and a part made once whose file names that column, one
    for each of them, where the column's word stands alone."""
    cpus = "# cpu triplet debian musl-dev deb\n" + "".join(
        f"{cpu} {cpu}-linux-gnu {debian} archive no\n" for cpu, debian in [("x86_64", "amd64"), ("armhf", "armhf"), ("armel", "armel")])
    alpine_cpus = "# the CPUs that alpine is made for\n# cpu apk\nx86_64 x86_64\narmhf armv7\n"
    kinds = {**KIND_TABLES, "alpine": (
        "Part: apk:CPU\nFor: apk\nNeeds: every linux:CPU\nFiles: duration-1.APK.apk\nRecipe: recipe\n"
        "\nPart: apk\nNeeds: every apk:*\nFiles: index.apk apk/APK/APKINDEX-VERSION.tar.gz\nRecipe: recipe\n"
        "\nPart: mirror\nNeeds: every apk:*\nFiles: mirror.list\nRecipe: recipe\n")}
    made, parts = parts_of_tables(tmp_path, cpus, kinds, kind_cpus={"alpine": alpine_cpus})
    assert [(p["name"], p["files"]) for p in made if p["name"].startswith("apk")] == [
        ("apk:x86_64", ["duration-1.x86_64.apk"]), ("apk:armhf", ["duration-1.armv7.apk"]),
        ("apk", ["index.apk", "apk/x86_64/APKINDEX-1.0.0.tar.gz", "apk/armv7/APKINDEX-1.0.0.tar.gz"])]
    names = [p["name"] for p in made]
    assert names.index("linux:x86_64") < names.index("apk:x86_64") and names.index("linux:armhf") < names.index("apk:armhf")
    assert [p["name"] for p in parts.parts_of(made, ["duration-1.armv7.apk"])] == ["linux:armhf", "apk:armhf"]
    # The index is made of every package, each made of its CPU's program.
    assert sorted(p["name"] for p in parts.parts_of(made, ["apk/armv7/APKINDEX-1.0.0.tar.gz"])) == [
        "apk", "apk:armhf", "apk:x86_64", "linux:armhf", "linux:x86_64"]
    # A part made once is among those of its name, but for itself: the
    # index is made of the packages alone.
    assert [p["name"] for p in parts.parts_of(made, ["mirror.list"])][-2:] == ["apk", "mirror"]
    assert parts.record(made, "mirror")["MADE_OF"] == "apk:x86_64 apk:armhf apk"
    assert {k: v for k, v in parts.record(made, "apk").items() if k.startswith("MADE_OF")} == {
        "MADE_OF": "apk:x86_64 apk:armhf", "MADE_OF_FILES": "duration-1.x86_64.apk duration-1.armv7.apk", "MADE_OF_SBOMS": ""}
    assert parts.record(made, "apk:armhf") == {
        "PART": "apk:armhf", "KIND": "alpine", "CPU": "armhf", "ARCH": "armhf", "FILES": "duration-1.armv7.apk", "SBOM": "",
        "RECIPE": "packaging/parts/alpine/recipe", "MADE_OF": "linux:armhf", "MADE_OF_FILES": "armhf.tar.gz", "MADE_OF_SBOMS": "",
        "TAKES": ""}


def test_part_takes_a_file(tmp_path):
    """A part that takes another's file, as each package takes the spec of
    every CPU: made after it in the release, though its table comes first;
    checked alone, without it, the file taken as published; a file that
    no part makes is refused."""
    kinds = {**KIND_TABLES, "alpine": (
        "Part: apk:CPU\nFor: every\nNeeds: every linux:CPU\nTakes: APKBUILD\nFiles: duration-1.CPU.apk\nRecipe: recipe\n"
        "\nPart: apkbuild\nNeeds: every linux:*\nFiles: APKBUILD\nRecipe: recipe\n")}
    made, parts = parts_of_tables(tmp_path, CPUS, kinds)
    names = [p["name"] for p in made]
    assert all(names.index("apkbuild") < names.index(n) for n in names if n.startswith("apk:"))
    alone = parts.parts_of(made, ["duration-1.x86_64.apk"])
    assert [p["name"] for p in alone] == ["linux:x86_64", "apk:x86_64"]
    assert parts.taken_files(alone) == ["APKBUILD"]
    assert parts.taken_files(parts.parts_of(made, ["duration-1.x86_64.apk", "APKBUILD"])) == []
    assert parts.record(made, "apk:x86_64")["TAKES"] == "APKBUILD"
    assert parts.record(made, "apk:x86_64")["MADE_OF"] == "linux:x86_64"
    # What changes with a file: its part, and those made of it or taking it.
    changed = [p["name"] for p in parts.made_from(made, ["APKBUILD"])]
    assert changed == ["apkbuild"] + [n for n in names if n.startswith("apk:")]
    tarball = next(p for p in made if p["name"] == "linux:x86_64")["files"][0]
    changed = [p["name"] for p in parts.made_from(made, [tarball])]
    # The other CPUs' through the APKBUILD, which is made of every tarball.
    assert changed == ["linux:x86_64", "apkbuild", "apk:x86_64", "apk:aarch64", "apk:sparc64"], changed
    kinds["alpine"] = kinds["alpine"].replace("Takes: APKBUILD", "Takes: PKGBUILD")
    with pytest.raises(parts.Unknown, match="apk:x86_64 takes PKGBUILD, which no part makes"):
        parts_of_tables(tmp_path, CPUS, kinds)


TABLE_FAULTS = [
    ("part-for-no-column", {"deb": KIND_TABLES["deb"].replace("deb=yes", "dbe=yes")}, {},
     "packaging/parts/deb/parts: deb:ARCH is for dbe=yes, and cmake/linux-cpus.txt has no column dbe"),
    ("need-for-no-column", {"linux": KIND_TABLES["linux"].replace("For: musl-dev=built", "For: musl=built")}, {},
     "need musl is for musl=built, and cmake/linux-cpus.txt has no column musl"),
    ("no-recipe", {"deb": KIND_TABLES["deb"].replace("Recipe: recipe\n", "")}, {}, "deb:ARCH has no recipe"),
    ("recipe-not-there", {"deb": KIND_TABLES["deb"].replace("Recipe: recipe", "Recipe: build")}, {},
     "deb:ARCH has no recipe, a program of its kind's folder: packaging/parts/deb/build"),
    ("need-unknown", {"deb": KIND_TABLES["deb"].replace("dpkg-builds compiler", "dpkg-build compiler")}, {},
     "deb:ARCH needs dpkg-build, which no table gives packages"),
    ("need-without-packages", {"deb": KIND_TABLES["deb"].replace("Packages: debhelper", "Packages:")}, {},
     "deb:ARCH needs dpkg-builds, which no table gives packages"),
    # A kind's CPU table of a column of the shared one, of a CPU that it
    # has not, of one twice, or with a line that its header does not name.
    ("kind-cpus-shared-column", {}, {"deb": "# cpu deb debian\nx86_64 yes amd64\n"},
     "packaging/parts/deb/cpus has the column deb of cmake/linux-cpus.txt"),
    ("kind-cpus-unknown-cpu", {}, {"linux": "# cpu apk\nsparc x86\n"}, "packaging/parts/linux/cpus lists sparc, which cmake/linux-cpus.txt"),
    ("kind-cpus-twice", {}, {"linux": "# cpu apk\nx86_64 x86\nx86_64 x86\n"}, "packaging/parts/linux/cpus lists x86_64 twice"),
    ("kind-cpus-short-line", {}, {"linux": "# cpu apk\nx86_64\n"}, "packaging/parts/linux/cpus: a line that its header does not describe"),
]


@pytest.mark.parametrize("name,kinds,kind_cpus,says", TABLE_FAULTS, ids=[c[0] for c in TABLE_FAULTS])
def test_tables_refused(tmp_path, name, kinds, kind_cpus, says):
    """A table that would build less than it says is refused before
    anything is built, naming what it lacks."""
    sys.path.insert(0, os.path.join(SOURCE, "packaging/lib"))
    import parts
    with pytest.raises(parts.Unknown) as refused:
        parts_of_tables(tmp_path, CPUS, {**KIND_TABLES, **kinds}, kind_cpus=kind_cpus)
    assert says in str(refused.value)


def test_kind_copied_is_a_kind(tmp_path):
    """A kind's folder copied under another name, with its parts and files
    renamed in its table, is a new kind, and nothing outside the folder
    changes: it is made for the same CPUs, by their names in its own CPU
    table; CI installs what it needs here and runs its install check; the
    one-file check takes its package of the CPU built on; and every other
    part keeps its record and its place in the build order, though the
    new folder sorts before theirs."""
    sys.path.insert(0, os.path.join(SOURCE, "packaging/lib"))
    import parts
    trees = {}
    for name in ("before", "after"):
        tree = tmp_path / name
        for path in ("packaging", "cmake"):
            shutil.copytree(os.path.join(SOURCE, path), tree / path)
        trees[name] = str(tree)
    kind = tmp_path / "after/packaging/parts/copr"
    shutil.copytree(tmp_path / "after/packaging/parts/rpm", kind)
    table = (kind / "parts").read_text()
    for old, new in (("Part: rpm", "Part: copr"), ("rpm:*", "copr:*"), ("Files: ", "Files: copr/"),
                     (" repodata/", " copr/repodata/"), (" duration.repo", " copr/duration.repo")):
        table = table.replace(old, new)
    (kind / "parts").write_text(table)
    before, after = (parts.release_parts(trees[n], "1.0.0", "amd64") for n in ("before", "after"))
    added = [p for p in after if p["kind"] == "copr"]
    assert [(p["name"].replace("copr", "rpm"), [f.replace("copr/", "") for f in p["files"]]) for p in added] == [
        (p["name"], p["files"]) for p in before if p["kind"] == "rpm"]
    assert [p for p in after if p["kind"] != "copr"] == before
    assert all(parts.record(after, p["name"]) == parts.record(before, p["name"]) for p in before)
    assert [p["name"] for p in parts.parts_of(after, ["copr/duration-1.0.0-1.armv7hl.rpm"])] == ["linux:armhf", "copr:armhf"]
    assert parts.host_needs(trees["after"]) == {**parts.host_needs(trees["before"]), "copr": parts.host_needs(trees["before"])["rpm"]}
    built_on = parts.built_on(trees["before"], "1.0.0", "amd64")
    assert built_on[0] == "duration-1.0.0-x86_64-linux.tar.gz"
    assert sorted(parts.built_on(trees["after"], "1.0.0", "amd64")) == sorted(built_on + ["copr/duration-1.0.0-1.x86_64.rpm"])


def test_file_of_older_layout(checkout, tmp_path):
    """FILE of a commit whose tables are of an older layout is read by
    that commit's own parts.py: here 6a494a6's, whose table was one file."""
    older = "6a494a6"
    if subprocess.run(["git", "-C", SOURCE, "cat-file", "-e", f"{older}^{{commit}}"], env=ENV, capture_output=True).returncode:
        pytest.skip(f"this checkout does not hold {older}")
    top, _ = checkout
    tree = tmp_path / "tree"
    tree.mkdir()
    archive = subprocess.run(["git", "-C", SOURCE, "archive", older, "packaging", "cmake", "debian/changelog"],
                             env=ENV, capture_output=True, check=True).stdout
    subprocess.run(["tar", "-C", str(tree), "-x"], input=archive, check=True)
    git = ["git", "-C", str(top), "-c", "user.name=test", "-c", "user.email=test@duration.invalid"]
    env = {**ENV, "GIT_INDEX_FILE": str(tmp_path / "index"), "GIT_WORK_TREE": str(tree)}
    subprocess.run(git + ["add", "-A", "."], env=env, check=True)
    written = subprocess.run(git + ["write-tree"], env=env, capture_output=True, text=True, check=True).stdout.strip()
    commit = subprocess.run(git + ["commit-tree", written, "-m", "older"], env=ENV, capture_output=True, text=True,
                            check=True).stdout.strip()
    rpm = "duration-1.0.0-1.x86_64.rpm"
    folder, _ = release_folder(tmp_path / "older", commit, files={**FILES, rpm: b"rpm\n"})
    status, output = release(top, "--check", folder, rpm, env={"ARCHIVE": "http://127.0.0.1:9/debian"})
    assert f"{rpm}: linux:x86_64 rpm:x86_64 of the release, which needs" in output, output
    assert status == 1 and "Traceback" not in output, output


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-q"]))
