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
// the rest of its start-up.  The few lines below read the number the way
// "%d" does, take one beyond the 32-bit range as the nearest end of it,
// and use the same memory for input of any length.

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

namespace {

int fail(const char *what, int error)
{
	// Nothing more can be done if standard error cannot be written either.
	(void)fprintf(stderr, "duration: %s error: %s\n", what,
	              strerror(error));
	return 1;
}

bool is_space(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
	       c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// An optionally signed decimal number after any white space; 0 when there
// is none.  The first character that cannot continue it is put back.
int32_t read_mins(FILE *in)
{
	int c = getc(in);
	while (is_space(c))
		c = getc(in);
	const bool negative = c == '-';
	if (c == '-' || c == '+') {
		c = getc(in);
		if (!is_digit(c)) {
			(void)ungetc(c, in);
			return 0;
		}
	}
	// The magnitude stops growing one past INT32_MAX, which is exactly
	// the magnitude of INT32_MIN.
	const int64_t limit = int64_t{INT32_MAX} + 1;
	int64_t magnitude = 0;
	for (; is_digit(c); c = getc(in)) {
		magnitude = (magnitude * 10) + (c - '0');
		if (magnitude > limit)
			magnitude = limit;
	}
	(void)ungetc(c, in);
	if (negative)
		return static_cast<int32_t>(-magnitude);
	return static_cast<int32_t>(magnitude < limit ? magnitude : INT32_MAX);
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

	const int32_t mins = read_mins(stdin);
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
