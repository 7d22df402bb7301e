// SPDX-FileCopyrightText: 2026 The duration authors
// SPDX-License-Identifier: MIT
// The dialog as a shell script sees it: stdin from a pipe, the exact bytes
// of stdout, an empty stderr and the exit status.

#include "child.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

const std::string prompt = "Enter total minutes: ";

struct Case {
	const char *name;
	std::string input;
	std::string result;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Dialog : public testing::TestWithParam<Case> {};

TEST_P(Dialog, WritesPromptThenResultAndExitsZero)
{
	const Case &c = GetParam();
	child::Result r = child::run(c.input);
	EXPECT_EQ(r.out, prompt + c.result);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Conversions, Dialog, testing::Values(
	Case{"Typical", "125\n", "Duration: 02:05"},
	Case{"Zero", "0\n", "Duration: 00:00"},
	Case{"JustUnderAnHour", "59\n", "Duration: 00:59"},
	Case{"OneHour", "60\n", "Duration: 01:00"},
	Case{"HoursPast24DoNotWrap", "1440\n", "Duration: 24:00"},
	Case{"ThreeDigitHours", "6000\n", "Duration: 100:00"},
	Case{"NegativeMinutesOnly", "-5\n", "Duration: 00:-5"},
	Case{"NegativeWholeHour", "-60\n", "Duration: -1:00"},
	Case{"NegativeBothFields", "-75\n", "Duration: -1:-15"},
	Case{"Largest32Bit", "2147483647\n", "Duration: 35791394:07"},
	Case{"Smallest32Bit", "-2147483648\n", "Duration: -35791394:-8"},
	Case{"NoLineEndAfterNumber", "125", "Duration: 02:05"}));

INSTANTIATE_TEST_SUITE_P(Reading, Dialog, testing::Values(
	Case{"PlusSign", "+30\n", "Duration: 00:30"},
	Case{"LeadingZerosAreDecimal", "010\n", "Duration: 00:10"},
	Case{"HexIsNotRead", "0x10\n", "Duration: 00:00"},
	Case{"StopsAtDecimalPoint", "1.5\n", "Duration: 00:01"},
	Case{"StopsAtWord", "90 minutes\n", "Duration: 01:30"},
	Case{"SecondNumberIgnored", "125 300\n", "Duration: 02:05"},
	Case{"BlankLinesFirst", "\n\n7\n", "Duration: 00:07"},
	Case{"SpacesAndTabsFirst", " \t\v\f\r 42\n", "Duration: 00:42"},
	Case{"SignNeedsDigitRightAfter", "- 5\n", "Duration: 00:00"}));

INSTANTIATE_TEST_SUITE_P(NothingConverted, Dialog, testing::Values(
	Case{"Letter", "abc\n", "Duration: 00:00"},
	Case{"LoneMinus", "-\n", "Duration: 00:00"},
	Case{"LonePlus", "+", "Duration: 00:00"},
	Case{"EmptyInput", "", "Duration: 00:00"},
	Case{"OnlyWhiteSpace", " \n\n\t", "Duration: 00:00"}));

// Outside the 32-bit range a number saturates instead of wrapping.
INSTANTIATE_TEST_SUITE_P(OutOfRange, Dialog, testing::Values(
	Case{"JustAbove", "2147483648\n", "Duration: 35791394:07"},
	Case{"JustBelow", "-2147483649\n", "Duration: -35791394:-8"},
	Case{"FarAbove", "99999999999999999999\n", "Duration: 35791394:07"},
	Case{"FarBelow", "-99999999999999999999\n", "Duration: -35791394:-8"},
	Case{"ManyLeadingZerosStayInRange",
	     std::string(1000, '0') + "125\n", "Duration: 02:05"}));

TEST(Arguments, ChangeNothing)
{
	for (const auto &args : {std::vector<std::string>{"--help"},
	                         std::vector<std::string>{"-x", "300", ""},
	                         std::vector<std::string>{"--", "abc"}}) {
		child::Options options;
		options.input = "125\n";
		options.args = args;
		child::Result r = child::run(options);
		SCOPED_TRACE(args.front());
		EXPECT_EQ(r.out, prompt + "Duration: 02:05");
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.exit_code, 0);
	}
}

// A front end that drives duration over pipes, such as a bash coproc,
// waits for the prompt before it writes the answer.
TEST(Pipes, PromptArrivesBeforeAnyInput)
{
	child::Options options;
	options.input_after = prompt;
	options.input = "125\n";
	child::Result r = child::run(options);
	EXPECT_TRUE(r.saw_text_before_input) << "the prompt did not arrive until input was written";
	EXPECT_EQ(r.out, prompt + "Duration: 02:05");
	EXPECT_EQ(r.exit_code, 0);
}

// What follows the number is left for the next reader of a shared file, as
// in `{ duration; read rest; } < file`: the offset stops right after the
// last character that belongs to the number.
struct Offset {
	const char *name;
	std::string input;
	off_t offset;
	std::string result;
};

void PrintTo(const Offset &c, std::ostream *os) { *os << c.name; }

class LeftUnread : public testing::TestWithParam<Offset> {};

TEST_P(LeftUnread, OffsetStopsAfterTheNumber)
{
	const Offset &c = GetParam();
	child::TempFile input(c.input);
	int fd = open(input.path().c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	child::Options options;
	options.stdin_fd = fd;
	child::Result r = child::run(options);
	EXPECT_EQ(r.out, prompt + c.result);
	EXPECT_EQ(r.exit_code, 0);
	off_t offset = lseek(fd, 0, SEEK_CUR);
	close(fd);
	EXPECT_EQ(offset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(SharedFile, LeftUnread, testing::Values(
	Offset{"WordAfterNumber", "125 rest\n", 3, "Duration: 02:05"},
	Offset{"SecondLine", "\n 60\n90\n", 4, "Duration: 01:00"},
	Offset{"SignWithoutDigit", "-x\n", 1, "Duration: 00:00"},
	Offset{"Letter", "abc\n", 0, "Duration: 00:00"},
	Offset{"HexStopsAtX", "0x10\n", 1, "Duration: 00:00"}));

} // namespace
