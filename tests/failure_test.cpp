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
	EXPECT_EQ(r.err, "duration: write error: No space left on device\n");
	EXPECT_EQ(r.exit_code, 1);
}

TEST(WriteError, ClosedStdout)
{
	child::Options options;
	options.input = "125\n";
	options.stdout_closed = true;
	child::Result r = child::run(options);
	EXPECT_EQ(r.err, "duration: write error: Bad file descriptor\n");
	EXPECT_EQ(r.exit_code, 1);
}

TEST(WriteError, ReaderGoneKillsWithSigpipe)
{
	// The shell's default: a pipeline whose reader has exited stops the
	// writer with SIGPIPE rather than an error message.
	child::Options options;
	options.input = "125\n";
	options.stdout_reader_gone = true;
	child::Result r = child::run(options);
	EXPECT_EQ(r.signal, SIGPIPE);
	EXPECT_EQ(r.err, "");
}

TEST(ReadError, DirectoryAsStdin)
{
	child::Options options;
	options.stdin_path = "/";
	child::Result r = child::run(options);
	EXPECT_EQ(r.out, prompt);
	EXPECT_EQ(r.err, "duration: read error: Is a directory\n");
	EXPECT_EQ(r.exit_code, 1);
}

TEST(ReadError, ClosedStdin)
{
	child::Options options;
	options.stdin_closed = true;
	child::Result r = child::run(options);
	EXPECT_EQ(r.out, prompt);
	EXPECT_EQ(r.err, "duration: read error: Bad file descriptor\n");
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
