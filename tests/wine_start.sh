#!/bin/sh
# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Starts wine in WINEPREFIX (~/.wine by default) before the Windows
# program runs under it: wine makes its prefix and starts its background
# services on first use, and they keep that first program's output open,
# so a pipe that reads the program would never end.  Started here, with
# their output elsewhere, they cannot hold it.  -p keeps the server up
# between runs (0.3 s a run instead of 3 s); one left running in the
# prefix by a run that was stopped is ended first.  wineserver -k ends it.
mkdir -p "${WINEPREFIX:-$HOME/.wine}" &&
	{ wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; true; } &&
	wineserver -p >/dev/null 2>&1 &&
	WINEDEBUG=-all wine wineboot -i >/dev/null 2>&1
