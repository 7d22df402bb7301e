// SPDX-FileCopyrightText: 2026 The duration authors
// SPDX-License-Identifier: MIT
// Failures of the standard streams are reported and end with status 1;
// the end of the input is not a failure.

#include "child.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

const std::string prompt = "Enter total minutes: ";

// The error lines as the target's C runtime writes them: its own texts for
// errno, and on Windows the CR LF that text mode makes of a line end.  A
// Windows program has no SIGPIPE; a pipe whose reader has gone is a write
// error there.
const std::string no_space = "No space left on device";
const std::string bad_descriptor = "Bad file descriptor";
#ifdef DURATION_TARGET_WINDOWS
const std::string line_end = "\r\n";
const std::string directory_read = "Invalid argument";
const std::string closed_stdin_read = "Invalid argument";
const std::string reader_gone_write = "Invalid argument";
const std::string file_too_large = "Invalid argument";
#else
const std::string line_end = "\n";
const std::string directory_read = "Is a directory";
const std::string closed_stdin_read = bad_descriptor;
const std::string reader_gone_write = "Broken pipe";
const std::string file_too_large = "File too large";
#endif

std::string error_line(const std::string &what, const std::string &text)
{
	return "duration: " + what + " error: " + text + line_end;
}

TEST(Streams, InputFromRegularFileIsNotEchoed)
{
	child::TempFile input("125\n");
	child::Options options;
	options.stdin_path = input.path();
	child::Result r = child::run(options);
	EXPECT_EQ(r.out, prompt + "Duration: 02:05");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.exit_code, 0);
}

TEST(WriteError, FullDevice)
{
	child::Options options;
	options.input = "125\n";
	options.stdout_path = "/dev/full";
	child::Result r = child::run(options);
	EXPECT_EQ(r.err, error_line("write", no_space));
	EXPECT_EQ(r.exit_code, 1);
}

TEST(WriteError, ClosedStdout)
{
	child::Options options;
	options.input = "125\n";
	options.stdout_closed = true;
	child::Result r = child::run(options);
	EXPECT_EQ(r.err, error_line("write", bad_descriptor));
	EXPECT_EQ(r.exit_code, 1);
}

TEST(WriteError, ReaderGone)
{
	child::Options options;
	options.input = "125\n";
	options.stdout_reader_gone = true;
	child::Result r = child::run(options);
#ifdef DURATION_TARGET_WINDOWS
	EXPECT_EQ(r.err, error_line("write", reader_gone_write));
	EXPECT_EQ(r.exit_code, 1);
#else
	// The shell's default: a pipeline whose reader has exited stops the
	// writer with SIGPIPE rather than an error message.
	EXPECT_EQ(r.signal, SIGPIPE);
	EXPECT_EQ(r.err, "");
#endif
}

// A prompt that cannot be written ends the run at once: nobody is going to
// answer a question that was never shown.
TEST(WriteError, UnwritablePromptDoesNotWaitForInput)
{
	for (bool closed : {false, true}) {
		SCOPED_TRACE(closed ? "closed stdout" : "/dev/full");
		child::Options options;
		options.stdin_silent = true;
		if (closed)
			options.stdout_closed = true;
		else
			options.stdout_path = "/dev/full";
		child::Result r = child::run(options);
		EXPECT_TRUE(r.ended_while_stdin_silent) << "the program waited for input";
		EXPECT_EQ(r.err, error_line("write", closed ? bad_descriptor : no_space));
		EXPECT_EQ(r.exit_code, 1);
	}
}

// The prompt goes out and the result does not: the failure must still be
// reported, and not lost in the flush at exit.
TEST(WriteError, ResultBeyondFileSizeLimit)
{
	child::TempFile output("");
	child::Options options;
	options.input = "125\n";
	options.stdout_path = output.path();
	options.file_size_limit = prompt.size();
	options.ignored_signals = {SIGXFSZ};
	child::Result r = child::run(options);
	EXPECT_EQ(output.contents(), prompt);
	EXPECT_EQ(r.err, error_line("write", file_too_large));
	EXPECT_EQ(r.exit_code, 1);
}

// Some parents leave SIGPIPE ignored in their children; then a reader that
// has gone is a write error like any other.
TEST(WriteError, ReaderLeavesAfterPromptWithSigpipeIgnored)
{
	child::Options options;
	options.input_after = prompt;
	options.stdout_reader_leaves = true;
	options.input = "125\n";
	options.ignored_signals = {SIGPIPE};
	child::Result r = child::run(options);
	EXPECT_TRUE(r.saw_text_before_input);
	EXPECT_EQ(r.err, error_line("write", reader_gone_write));
	EXPECT_EQ(r.exit_code, 1);
}

TEST(ReadError, DirectoryAsStdin)
{
	child::Options options;
	options.stdin_path = "/";
	child::Result r = child::run(options);
	EXPECT_EQ(r.out, prompt);
	EXPECT_EQ(r.err, error_line("read", directory_read));
	EXPECT_EQ(r.exit_code, 1);
}

TEST(ReadError, ClosedStdin)
{
	child::Options options;
	options.stdin_closed = true;
	child::Result r = child::run(options);
	EXPECT_EQ(r.out, prompt);
	EXPECT_EQ(r.err, error_line("read", closed_stdin_read));
	EXPECT_EQ(r.exit_code, 1);
}

// 100 million characters: a reader that kept the digits would need about
// 100 MB more than one that converts as it goes.
constexpr std::size_t long_length = 100'000'000;
constexpr long allowed_growth_kb = 8 * 1024;

TEST(LongInput, HundredMillionDigitsInConstantMemory)
{
	child::Result baseline = child::run("125\n");
	child::Options options;
	options.padding = long_length;
	options.padding_char = '9';
	options.input = "\n";
	child::Result r = child::run(options);
	EXPECT_EQ(r.out, prompt + "Duration: 35791394:07");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_LT(r.peak_rss_kb - baseline.peak_rss_kb, allowed_growth_kb);
}

TEST(LongInput, HundredMillionSpacesThenNumberInConstantMemory)
{
	child::Result baseline = child::run("125\n");
	child::Options options;
	options.padding = long_length;
	options.padding_char = ' ';
	options.input = "-75\n";
	child::Result r = child::run(options);
	EXPECT_EQ(r.out, prompt + "Duration: -1:-15");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_LT(r.peak_rss_kb - baseline.peak_rss_kb, allowed_growth_kb);
}

} // namespace
