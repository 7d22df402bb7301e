# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# What the program writes for the input 125: the one answer that the
# scripts which run a built, packaged or released program once, to see
# that it works, expect.  Sourced from the top of the checkout.
answer="Enter total minutes: Duration: 02:05"
