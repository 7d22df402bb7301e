// duration: ask for a number of minutes and write the span back as hours
// and minutes, "Duration: HH:MM", without a line end.
//
// The number is read with the C++ stream extraction rather than scanf: it
// is defined for every input (out-of-range numbers saturate) and reads any
// amount of white space and digits in constant memory.  std::cin stays
// synchronised with stdio, so ferror(stdin) tells a failed read from the
// end of the input.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

int fail(const char *what, int error)
{
	// Nothing more can be done if standard error cannot be written either.
	(void)std::fprintf(stderr, "duration: %s error: %s\n", what,
	                   std::strerror(error));
	return 1;
}

} // namespace

int main()
{
	// Flushed by hand: at a terminal the prompt must be on the screen
	// before the program waits, and a prompt that cannot be written makes
	// waiting pointless.
	if (std::fputs("Enter total minutes: ", stdout) == EOF ||
	    std::fflush(stdout) == EOF)
		return fail("write", errno);

	// Stays 0 when the input holds no number.
	int mins = 0;
	std::cin >> mins;
	if (std::ferror(stdin) != 0)
		return fail("read", errno);

	// Both fields keep the sign of mins: / and % truncate toward zero.
	if (std::printf("Duration: %02d:%02d", mins / 60, mins % 60) < 0 ||
	    std::fflush(stdout) == EOF)
		return fail("write", errno);
	return 0;
}
