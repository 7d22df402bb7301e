// SPDX-FileCopyrightText: 2026 The duration authors
// SPDX-License-Identifier: MIT
// duration: ask for a number of minutes and write the span back as hours
// and minutes, "Duration: HH:MM", without a line end.
//
// The number is read a character at a time from the C streams rather than
// with scanf("%d") or std::cin.  scanf's "%d" is undefined for a number out
// of range, and the C library keeps every digit in memory before it
// converts; std::cin costs a program that is started once per number the
// loading and initialising of the whole C++ stream library, several times
// the rest of its start-up.  The few lines of read_mins.hpp read the
// number the way "%d" does, take one beyond the 32-bit range as the
// nearest end of it, and use the same memory for input of any length.

// The C headers, not <cstdio> and the like: the program calls the C
// library alone, and this way it builds against a C library for which
// there is no C++ library, such as musl on Debian.
#include <errno.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "read_mins.hpp"

namespace {

int fail(const char *what, int error)
{
	// Nothing more can be done if standard error cannot be written either.
	(void)fprintf(stderr, "duration: %s error: %s\n", what,
	              strerror(error));
	return 1;
}

} // namespace

int main()
{
#ifdef _WIN32
	// In text mode the Windows C runtime counts every line end it has read
	// ahead as CR LF, so it could not give back the right offset for a file
	// with LF line ends.  The reader treats CR as white space like any other,
	// and a Ctrl-Z ends the number as the end of input would, so nothing
	// else changes.
	(void)_setmode(_fileno(stdin), _O_BINARY);
#endif
	// Flushed by hand: at a terminal the prompt must be on the screen
	// before the program waits, and a prompt that cannot be written makes
	// waiting pointless.
	if (fputs("Enter total minutes: ", stdout) == EOF ||
	    fflush(stdout) == EOF)
		return fail("write", errno);

	// No number reads as 0.
	int32_t mins = 0;
	(void)read_mins(stdin, &mins);
	if (ferror(stdin) != 0)
		return fail("read", errno);
#ifdef _WIN32
	// What was read ahead goes back to the file, so that the next reader of
	// a shared input starts right after the number, as POSIX C libraries
	// do at exit and the Windows C runtime does not.  On a pipe or a
	// console there is nothing to give back, and the seek fails harmlessly.
	(void)fseek(stdin, 0, SEEK_CUR);
#endif

	// Both fields keep the sign of mins: / and % truncate toward zero.
	if (printf("Duration: %02" PRId32 ":%02" PRId32, mins / 60,
	           mins % 60) < 0 ||
	    fflush(stdout) == EOF)
		return fail("write", errno);
	return 0;
}
