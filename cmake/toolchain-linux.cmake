# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# Linux on any CPU, built with Debian's GNU compiler for it and linked
# against glibc or musl; run here behind an emulator where the CPU is not
# this machine's.  The preset gives:
#
#   DURATION_CPU    a CPU of linux-cpus.txt, beside this file, whose line
#                   gives the rest: aarch64
#   DURATION_LIBC   glibc, or musl
include(${CMAKE_CURRENT_LIST_DIR}/linux-cpus.cmake)
duration_cpu_field("${DURATION_CPU}" triplet triplet)
duration_cpu_field("${DURATION_CPU}" processor processor)
duration_cpu_field("${DURATION_CPU}" qemu qemu)
duration_cpu_field("${DURATION_CPU}" musl musl_arch)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The checks that configuration compiles read this file again, with none
# of the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DURATION_CPU DURATION_LIBC)

if(NOT processor STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    # -L: where a dynamically linked program finds its loader and libraries.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${triplet})
endif()

if(DURATION_LIBC STREQUAL "musl")
    # Debian has no C++ standard library for musl, and libstdc++'s headers
    # are made for glibc.  The program calls the C library alone, so it is
    # compiled against musl's headers only and linked with no C++ runtime.
    set(musl_lib /usr/lib/${musl_arch})
    if(NOT EXISTS ${musl_lib}/libc.a)
        message(FATAL_ERROR "no ${musl_lib}/libc.a: install musl-dev for this CPU")
    endif()
    # With no C++ runtime nothing can throw; -fno-exceptions also keeps
    # out the references that ARM's unwind tables make to the C++
    # unwinder.
    set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem /usr/include/${musl_arch} -fno-exceptions")
    # The compiler's driver knows only glibc's start files and libraries,
    # musl-gcc's specs know no -static-pie, and the MIPS driver turns
    # -static-pie into a program that asks for a loader.  So the link names
    # everything itself: the linker's options for a static-pie program;
    # musl's rcrt1.o, which relocates the program before main, its crti.o
    # and crtn.o; the compiler's position-independent crtbeginS.o and
    # crtendS.o; and musl's libc.a and libgcc.a, which call each other,
    # after the objects.  musl has rcrt1.o on every CPU, and on each CPU
    # of linux-cpus.txt the program so linked runs (the tests
    # run it, under qemu where the CPU is another's), so none is linked
    # plain static.
    foreach(file IN ITEMS crtbeginS.o crtendS.o libgcc.a)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
            OUTPUT_VARIABLE ${file} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    set(CMAKE_CXX_LINK_EXECUTABLE
        "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -nostdlib -static-pie -Wl,-pie,--no-dynamic-linker,-z,text ${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${crtbeginS.o} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -Wl,--start-group ${musl_lib}/libc.a ${libgcc.a} -Wl,--end-group ${crtendS.o} ${musl_lib}/crtn.o")
endif()
