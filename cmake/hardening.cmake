# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# The program's hardening, on by default and taken wherever the toolchain
# takes it, each flag found by a check rather than by a list of targets:
#
#   ELF (Linux and the like): fortified C library calls in optimised
#        builds, position independence (static-pie when linked
#        statically), relro with bind-now, and packed relative relocations
#        where the linker takes them and a program linked with them runs;
#        the stack protector and control-flow protection flags too;
#   PE (Windows): address-space randomisation with high-entropy
#        addresses, DEP, and no link time in the header, so that builds
#        are reproducible.
#
# Links statically with -static or -static-pie when DURATION_STATIC is on.
# Sets DURATION_HARDENING to what was taken and shows in the program, which
# the build.hardening tests check on it.  The two flags leave nothing there
# to check, so they are named as flags given: no function of the program
# has the local arrays or addressed locals that get a canary, and the
# linker keeps the IBT/SHSTK marking only when every object has it, which
# the C library's start files of Debian and musl have not.  Sanitizer
# builds are left alone: the fortified calls would bypass the sanitizers'
# own.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

set(DURATION_HARDENING "")
set(hardening_flags "")
set(hardening_notes "")
if(DURATION_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    return()
endif()

function(duration_try_compile_flag flag)
    string(MAKE_C_IDENTIFIER ${flag} name)
    check_cxx_compiler_flag(${flag} DURATION_HAS${name})
    if(DURATION_HAS${name})
        target_compile_options(duration PRIVATE ${flag})
        set(hardening_flags ${hardening_flags} ${flag} PARENT_SCOPE)
    endif()
endfunction()

# A flag that the linker merely ignores, with a warning (as the cross
# linkers do with pack-relative-relocs), does not count.
set(linker_refuses "ignored|unrecognized|unknown")
function(duration_try_link_flag flag name)
    set(CMAKE_REQUIRED_QUIET ON)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
    check_cxx_source_compiles("int main() { return 0; }" DURATION_HAS_${name}
        FAIL_REGEX "${linker_refuses}")
    if(DURATION_HAS_${name})
        target_link_options(duration PRIVATE ${flag})
        set(DURATION_HARDENING ${DURATION_HARDENING} ${name} PARENT_SCOPE)
    endif()
endfunction()

# Packed relative relocations are applied by the loader, or in a static
# program by the C library's own start-up, and one that does not apply
# them (musl before 1.2.4) gives a program that crashes before main.  So
# the flag is taken only when a program linked as duration is, with it,
# runs here (under the emulator, for another CPU) and finds its pointers
# relocated; and, like any link flag, only when the linker takes it.
function(duration_check_packed_relocs)
    if(NOT DEFINED DURATION_HAS_pack-relative-relocs)
        set(dir ${PROJECT_BINARY_DIR}/CMakeFiles/packed-relocs)
        file(WRITE ${dir}/check.cpp [=[
#include <stdio.h>
static const char *const words[] = {"packed", "relative", "relocations"};
int main() { return words[0][0] != 'p' || puts(words[2]) < 0; }
]=])
        set(compile "")
        set(link LINKER:-z,pack-relative-relocs)
        if(DURATION_CAN_LINK_STATIC_PIE)
            set(compile -fPIE)
            list(APPEND link -static-pie)
        elseif(DURATION_STATIC)
            list(APPEND link -static)
        endif()
        try_compile(linked ${dir}/build ${dir}/check.cpp
            COMPILE_DEFINITIONS ${compile} LINK_OPTIONS ${link}
            OUTPUT_VARIABLE output COPY_FILE ${dir}/check)
        if(NOT linked OR output MATCHES "${linker_refuses}")
            set(result "the linker does not take them")
        else()
            execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${dir}/check
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_QUIET)
            if(status STREQUAL "0" AND said STREQUAL "relocations\n")
                set(result ON)
            else()
                set(result "a program linked with them does not run here")
            endif()
        endif()
        set(DURATION_HAS_pack-relative-relocs ${result} CACHE INTERNAL
            "ON when a program linked with -z pack-relative-relocs runs here, else why not")
    endif()
    if(DURATION_HAS_pack-relative-relocs STREQUAL "ON")
        target_link_options(duration PRIVATE LINKER:-z,pack-relative-relocs)
        set(DURATION_HARDENING ${DURATION_HARDENING} pack-relative-relocs PARENT_SCOPE)
    else()
        set(hardening_notes ${hardening_notes}
            "no pack-relative-relocs: ${DURATION_HAS_pack-relative-relocs}" PARENT_SCOPE)
    endif()
endfunction()

if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    duration_try_compile_flag(-fstack-protector-strong)
    duration_try_compile_flag(-fcf-protection)

    # _FORTIFY_SOURCE works only with optimisation; a toolchain that already
    # defines it (Ubuntu's, at level 3) would warn about a redefinition.
    set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2")
    set(CMAKE_REQUIRED_QUIET ON)
    # Taken where the program's printf then becomes the checked
    # __printf_chk: glibc has fortified calls (musl has none), and in C++
    # it fortifies printf only with the compiler's __builtin_va_arg_pack,
    # which GCC has and Clang 14 does not.
    check_cxx_source_compiles([=[
    #include <stdio.h>
    #if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 2 || !defined(__va_arg_pack)
    #error printf is not fortified
    #endif
    int main() { return printf("%d", 1) < 0; }]=] DURATION_HAS_fortify)
    unset(CMAKE_REQUIRED_FLAGS)
    if(DURATION_HAS_fortify)
        target_compile_options(duration PRIVATE
            "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel,None>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
        list(APPEND DURATION_HARDENING fortify)
    elseif(DURATION_LIBC STREQUAL "musl")
        list(APPEND hardening_notes "no fortify: musl has no fortified calls")
    endif()

    if(DURATION_STATIC)
        set(CMAKE_REQUIRED_FLAGS -fPIE)
        set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
        check_cxx_source_compiles("#include <stdio.h>\nint main() { return puts(\"\"); }"
            DURATION_CAN_LINK_STATIC_PIE)
        unset(CMAKE_REQUIRED_FLAGS)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        if(DURATION_CAN_LINK_STATIC_PIE)
            set_target_properties(duration PROPERTIES POSITION_INDEPENDENT_CODE ON)
            target_link_options(duration PRIVATE -static-pie)
            list(APPEND DURATION_HARDENING static-pie)
        else()
            target_link_options(duration PRIVATE -static)
            list(APPEND DURATION_HARDENING static)
            message(STATUS "duration: no static-pie with this toolchain, linking statically without position independence")
        endif()
    else()
        # The compilers of most distributions make PIE by default; this
        # makes sure of it.
        include(CheckPIESupported)
        check_pie_supported(LANGUAGES CXX)
        if(CMAKE_CXX_LINK_PIE_SUPPORTED)
            set_target_properties(duration PROPERTIES POSITION_INDEPENDENT_CODE ON)
            list(APPEND DURATION_HARDENING pie)
        endif()
    endif()
    duration_try_link_flag(LINKER:-z,relro relro)
    duration_try_link_flag(LINKER:-z,now bind-now)
    duration_check_packed_relocs()
else()
    duration_try_link_flag(LINKER:--dynamicbase aslr)
    duration_try_link_flag(LINKER:--high-entropy-va high-entropy-va)
    duration_try_link_flag(LINKER:--nxcompat dep)
    duration_try_link_flag(LINKER:--no-insert-timestamp no-timestamp)
    if(DURATION_STATIC)
        target_link_options(duration PRIVATE -static)
    endif()
endif()
unset(CMAKE_REQUIRED_QUIET)
string(REPLACE ";" " " hardening "${DURATION_HARDENING}")
if(hardening_flags)
    string(REPLACE ";" " " hardening_flags "${hardening_flags}")
    string(APPEND hardening "; flags given, not checked in the program: ${hardening_flags}")
endif()
if(hardening_notes)
    string(REPLACE ";" "; " hardening_notes "${hardening_notes}")
    string(APPEND hardening " (${hardening_notes})")
endif()
message(STATUS "duration: hardening: ${hardening}")
