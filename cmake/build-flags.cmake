# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# duration_build_flags: the language level, warnings and sanitizers shared
# by the program and its tests.  The flags are GCC's and Clang's; another
# compiler is not handed them.
add_library(duration_build_flags INTERFACE)
target_compile_features(duration_build_flags INTERFACE cxx_std_20)
set(gnu_like "$<CXX_COMPILER_ID:GNU,Clang,AppleClang>")
target_compile_options(duration_build_flags INTERFACE
    "$<${gnu_like}:-Wall;-Wextra;-Wpedantic>"
    "$<${gnu_like}:$<$<BOOL:${DURATION_WERROR}>:-Werror>>")
if(DURATION_SANITIZE)
    set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(duration_build_flags INTERFACE "$<${gnu_like}:${sanitize_flags}>")
    target_link_options(duration_build_flags INTERFACE "$<${gnu_like}:${sanitize_flags}>")
endif()
