# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Linux on any CPU, built with Debian's GNU compiler for it and linked
# against glibc or musl; run here behind an emulator where the CPU is not
# this machine's.  The preset gives:
#
#   DURATION_TRIPLET    the compiler's GNU triplet: aarch64-linux-gnu
#   DURATION_CPU        CMAKE_SYSTEM_PROCESSOR: aarch64
#   DURATION_EMULATOR   what runs the CPU's programs here: qemu-aarch64;
#                       empty for this machine's own
#   DURATION_LIBC       glibc, or musl
#   DURATION_MUSL_ARCH  with musl: its folder under /usr/lib and
#                       /usr/include: aarch64-linux-musl
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DURATION_CPU})
set(CMAKE_CXX_COMPILER ${DURATION_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${DURATION_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The checks that configuration compiles read this file again, with none
# of the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
    DURATION_TRIPLET DURATION_CPU DURATION_EMULATOR DURATION_LIBC DURATION_MUSL_ARCH)

if(DURATION_EMULATOR)
    # -L: where a dynamically linked program finds its loader and libraries.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${DURATION_EMULATOR} -L /usr/${DURATION_TRIPLET})
endif()

if(DURATION_LIBC STREQUAL "musl")
    # Debian has no C++ standard library for musl, and libstdc++'s headers
    # are made for glibc.  The program calls the C library alone, so it is
    # compiled against musl's headers only and linked with no C++ runtime.
    set(musl_lib /usr/lib/${DURATION_MUSL_ARCH})
    if(NOT EXISTS ${musl_lib}/libc.a)
        message(FATAL_ERROR "no ${musl_lib}/libc.a: install musl-dev for this CPU")
    endif()
    # With no C++ runtime nothing can throw; -fno-exceptions also keeps
    # out the references that ARM's unwind tables make to the C++
    # unwinder.
    set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem /usr/include/${DURATION_MUSL_ARCH} -fno-exceptions")
    # The compiler's driver knows only glibc's start files and libraries,
    # musl-gcc's specs know no -static-pie, and the MIPS driver turns
    # -static-pie into a program that asks for a loader.  So the link names
    # everything itself: the linker's options for a static-pie program;
    # musl's rcrt1.o, which relocates the program before main, its crti.o
    # and crtn.o; the compiler's position-independent crtbeginS.o and
    # crtendS.o; and musl's libc.a and libgcc.a, which call each other,
    # after the objects.  musl has rcrt1.o on every CPU, and on each of
    # the eleven that are released the program so linked runs (the tests
    # run it, under qemu where the CPU is another's), so none is linked
    # plain static.
    foreach(file IN ITEMS crtbeginS.o crtendS.o libgcc.a)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
            OUTPUT_VARIABLE ${file} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    set(CMAKE_CXX_LINK_EXECUTABLE
        "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -nostdlib -static-pie -Wl,-pie,--no-dynamic-linker,-z,text ${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${crtbeginS.o} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -Wl,--start-group ${musl_lib}/libc.a ${libgcc.a} -Wl,--end-group ${crtendS.o} ${musl_lib}/crtn.o")
endif()
