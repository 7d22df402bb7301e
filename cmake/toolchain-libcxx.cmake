# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Linux x86-64 with clang++ and LLVM's C++ standard library, libc++, for
# the program and its tests alike.  The compile flags are on the link line
# too, so they choose the library there as well.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
