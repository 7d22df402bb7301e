// Failures of the standard streams are reported and end with status 1;
// the end of the input is not a failure.

#include "child.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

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
#else
const std::string line_end = "\n";
const std::string directory_read = "Is a directory";
const std::string closed_stdin_read = bad_descriptor;
#endif

std::string error_line(const std::string &what, const std::string &text)
{
	return "duration: " + what + " error: " + text + line_end;
}

// A regular file holding `text`, removed when the test ends.
class InputFile {
public:
	explicit InputFile(const std::string &text)
	{
		const char *dir = std::getenv("TMPDIR");
		path_ = std::string(dir && *dir ? dir : "/tmp") + "/duration-test-XXXXXX";
		int fd = mkstemp(path_.data());
		if (fd < 0)
			throw std::runtime_error("mkstemp failed");
		close(fd);
		std::ofstream(path_, std::ios::binary) << text;
	}
	~InputFile() { unlink(path_.c_str()); }
	InputFile(const InputFile &) = delete;
	InputFile &operator=(const InputFile &) = delete;
	const std::string &path() const { return path_; }

private:
	std::string path_;
};

TEST(Streams, InputFromRegularFileIsNotEchoed)
{
	InputFile input("125\n");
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
