// SPDX-FileCopyrightText: 2026 The duration authors
// SPDX-License-Identifier: MIT
// libFuzzer's target: the program's reader against the C library's
// fscanf(stream, "%d"), over the same bytes on two streams made by
// fmemopen (on a string, as sscanf reads it, a NUL byte would end the
// input; on a stream it is one more character).  Any difference aborts,
// which makes libFuzzer keep the input.  Beyond the 32-bit range "%d" is
// undefined, and the C libraries disagree there; the reader must give the
// nearest end of the range, which strtoimax, defined there, tells from the
// same digits.

#include "read_mins.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void differs(const char *what, const std::string &bytes)
{
	std::fprintf(stderr, "read_mins and fscanf differ on %s, over %zu bytes\n",
	             what, bytes.size());
	std::abort();
}

FILE *stream_over(std::string &bytes)
{
	FILE *stream = fmemopen(bytes.data(), bytes.size(), "r");
	if (stream == nullptr) {
		std::perror("fmemopen");
		std::abort();
	}
	return stream;
}

// The number that text (white space, a sign and digits) spells, held to
// the 32-bit range; *in_range is whether it lay within it.
int32_t held_to_range(const std::string &text, bool *in_range)
{
	errno = 0;
	const intmax_t exact = std::strtoimax(text.c_str(), nullptr, 10);
	*in_range = errno == 0 && exact >= INT32_MIN && exact <= INT32_MAX;
	if (*in_range)
		return static_cast<int32_t>(exact);
	return exact < 0 ? INT32_MIN : INT32_MAX;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string bytes(reinterpret_cast<const char *>(data), size);
	FILE *ours = stream_over(bytes);
	FILE *theirs = stream_over(bytes);

	const int32_t untouched = 0x5eed;
	int32_t mins = untouched;
	const bool read = read_mins(ours, &mins);
	int value = 0;
	const bool scanned = std::fscanf(theirs, "%d", &value) == 1;

	if (read != scanned)
		differs("whether there is a number", bytes);
	const long end = std::ftell(theirs);
	if (std::ftell(ours) != end)
		differs("where the next reader starts", bytes);
	if (std::getc(ours) != std::getc(theirs))
		differs("what the next reader reads first", bytes);
	if (!read && mins != untouched)
		differs("the value, where there is none", bytes);
	if (read) {
		// What "%d" took holds no NUL: a NUL cannot begin or continue
		// a number, nor is it white space.
		bool in_range = false;
		const int32_t held = held_to_range(bytes.substr(0, static_cast<size_t>(end)), &in_range);
		if (mins != (in_range ? value : held))
			differs("the value", bytes);
	}
	(void)std::fclose(ours);
	(void)std::fclose(theirs);
	return 0;
}
