#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
"""A stand-in for snapshot.debian.org on 127.0.0.1, for the tests.

    snapshot_server.py ROOT SECONDS

ROOT/[PREFIX/]archive/NAME/STAMP/ is one import of the archive NAME, STAMP
a time as snapshot.debian.org writes it (20261217T031244Z).  A request for
/[PREFIX/]archive/NAME/TIME/PATH is answered with PATH of the last import
of NAME at or before TIME, as snapshot.debian.org answers it; nothing
else is served, no folder is listed.  Prints the port it listens on, logs
each request on standard error, and stops by itself after SECONDS.
"""
import http.server
import os
import re
import sys
import threading
import urllib.parse

STAMP = re.compile(r"^[0-9]{8}T[0-9]{6}Z$")
REQUEST = re.compile(r"^/((?:[A-Za-z0-9-]+/)*)archive/([a-z0-9-]+)/([0-9]{8}T[0-9]{6}Z)/(.*)$")


def resolve(root, path):
    """The file that PATH names, or None."""
    match = REQUEST.match(urllib.parse.unquote(path.split("?", 1)[0]))
    if not match:
        return None
    prefix, name, time, rest = match.groups()
    if any(part in ("", ".", "..") for part in rest.split("/")):
        return None
    archive = os.path.join(root, prefix, "archive", name)
    try:
        imports = sorted(d for d in os.listdir(archive) if STAMP.match(d) and d <= time)
    except OSError:
        return None
    if not imports:
        return None
    found = os.path.join(archive, imports[-1], rest)
    return found if os.path.isfile(found) else None


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        found = resolve(self.server.root, self.path)
        if found is None:
            self.send_error(404)
            return None
        self.path = "/" + os.path.relpath(found, self.server.root)
        return super().send_head()

    def translate_path(self, path):
        return os.path.join(self.server.root, urllib.parse.unquote(path.split("?", 1)[0]).lstrip("/"))

    def list_directory(self, path):
        self.send_error(404)
        return None


def main():
    root, seconds = os.path.realpath(sys.argv[1]), float(sys.argv[2])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.root = root
    print(server.server_address[1], flush=True)
    timer = threading.Timer(seconds, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
