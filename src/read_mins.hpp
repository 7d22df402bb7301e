// SPDX-FileCopyrightText: 2026 The duration authors
// SPDX-License-Identifier: MIT
// The program's reading of the number, in a header of its own so that the
// fuzz target in tests/ calls the very code that the program runs.
#ifndef DURATION_READ_MINS_HPP
#define DURATION_READ_MINS_HPP

#include <stdint.h>
#include <stdio.h>

inline bool is_space(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
	       c == '\r';
}

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// An optionally signed decimal number after any white space, as "%d"
// reads it, into *mins; beyond the 32-bit range, the nearest end of it.
// The first character that cannot continue the number is put back.
// False, with *mins untouched, where there is no number.
inline bool read_mins(FILE *in, int32_t *mins)
{
	int c = getc(in);
	while (is_space(c))
		c = getc(in);
	const bool negative = c == '-';
	if (c == '-' || c == '+')
		c = getc(in);
	if (!is_digit(c)) {
		(void)ungetc(c, in);
		return false;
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
		*mins = static_cast<int32_t>(-magnitude);
	else
		*mins = static_cast<int32_t>(magnitude < limit ? magnitude : INT32_MAX);
	return true;
}

#endif
