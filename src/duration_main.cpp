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

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int fail(const char *what, int error)
{
	// Nothing more can be done if standard error cannot be written either.
	(void)std::fprintf(stderr, "duration: %s error: %s\n", what,
	                   std::strerror(error));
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
std::int32_t read_mins(std::FILE *in)
{
	int c = std::getc(in);
	while (is_space(c))
		c = std::getc(in);
	const bool negative = c == '-';
	if (c == '-' || c == '+') {
		c = std::getc(in);
		if (!is_digit(c)) {
			(void)std::ungetc(c, in);
			return 0;
		}
	}
	// The magnitude stops growing one past INT32_MAX, which is exactly
	// the magnitude of INT32_MIN.
	const std::int64_t limit = std::int64_t{INT32_MAX} + 1;
	std::int64_t magnitude = 0;
	for (; is_digit(c); c = std::getc(in)) {
		magnitude = magnitude * 10 + (c - '0');
		if (magnitude > limit)
			magnitude = limit;
	}
	(void)std::ungetc(c, in);
	if (negative)
		return static_cast<std::int32_t>(-magnitude);
	return static_cast<std::int32_t>(magnitude < limit ? magnitude : INT32_MAX);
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

	const std::int32_t mins = read_mins(stdin);
	if (std::ferror(stdin) != 0)
		return fail("read", errno);

	// Both fields keep the sign of mins: / and % truncate toward zero.
	if (std::printf("Duration: %02" PRId32 ":%02" PRId32, mins / 60,
	                mins % 60) < 0 ||
	    std::fflush(stdout) == EOF)
		return fail("write", errno);
	return 0;
}
