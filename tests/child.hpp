// Runs the built duration binary as a child process on real file
// descriptors, the way a shell would start it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace child {

// Where one of the child's standard streams comes from or goes to.  By
// default stdin is a pipe fed with `input` and stdout is a pipe that is
// captured; a path replaces the pipe, and `closed` leaves the descriptor
// closed in the child.
struct Options {
	std::string input;
	// Sent ahead of `input`, generated as it is written so that a very long
	// input does not swell the test process, whose memory the child's
	// peak would count from the fork until the exec.
	std::size_t padding = 0;
	char padding_char = ' ';
	std::vector<std::string> args;
	std::optional<std::string> stdin_path;
	std::optional<std::string> stdout_path;
	bool stdin_closed = false;
	bool stdout_closed = false;
	bool stdout_reader_gone = false;  // a pipe whose read end is closed
};

struct Result {
	std::string out;
	std::string err;
	int exit_code = -1;  // -1 when the child did not exit normally
	int signal = 0;      // the signal that ended it, if one did
	long peak_rss_kb = 0;
};

Result run(const Options &options);

// Shorthand for the common case: stdin from a pipe holding `input`.
Result run(const std::string &input);

struct TerminalResult {
	bool waited = false;  // `wait_for` appeared before the keys were typed
	std::string screen;   // everything the terminal showed, echo included
	int exit_code = -1;
};

// Starts duration with a new pseudo-terminal as its controlling terminal
// and all three standard streams, waits (up to a few seconds) until the
// screen reads exactly `wait_for`, types `keys`, and reads the screen until
// the program has ended.
TerminalResult run_on_terminal(const std::string &wait_for, const std::string &keys);

} // namespace child
