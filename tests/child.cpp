// SPDX-FileCopyrightText: 2026 The duration authors
// SPDX-License-Identifier: MIT
#include "child.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child {
namespace {

// Appends the text of errno, so it has to be called right after the failed call. It throws, so the
// code between fork and exec ends with _exit instead.
[[noreturn]] void die(const char *what)
{
	throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Close-on-exec keeps the child from inheriting spare ends. Holding the write end of its own
// stdin, it would never see the end of input.
void make_pipe(int fds[2])
{
	if (pipe2(fds, O_CLOEXEC) != 0)
		die("pipe2");
}

// In the child, between fork and exec: only async-signal-safe calls.
void place(int fd, int target)
{
	// dup2 onto the same number changes nothing and would leave close-on-exec set, so the flag is
	// cleared by hand. A copy made by dup2 to another number has it clear already.
	if (fd == target) {
		int flags = fcntl(fd, F_GETFD);
		fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
	} else if (dup2(fd, target) < 0) {
		_exit(126);
	}
}

void place_path(const char *path, int flags, int target)
{
	int fd = open(path, flags);
	if (fd < 0)
		_exit(126);
	place(fd, target);
}

// False once the child has stopped reading (EPIPE).
bool write_all(int fd, const char *p, std::size_t left)
{
	// A pipe may take only part of the data, so the loop moves on by what was written and retries
	// after a signal.
	while (left > 0) {
		ssize_t n = write(fd, p, left);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		p += n;
		left -= static_cast<std::size_t>(n);
	}
	return true;
}

// Takes over fd and closes it at the end, which is how the child sees the end of input. With
// padding of 100,000,000 it writes 1525 chunks of 65536 and a last one of 57,600, then the input,
// unless the child stopped reading.
void feed(int fd, const Options &options)
{
	const std::string chunk(65536, options.padding_char);
	bool reading = true;
	for (std::size_t left = options.padding; reading && left > 0;) {
		std::size_t n = std::min(left, chunk.size());
		reading = write_all(fd, chunk.data(), n);
		left -= n;
	}
	if (reading)
		write_all(fd, options.input.data(), options.input.size());
	close(fd);
}

// How long the harness waits for the child to show something or to end
// before it takes the child as stuck: far beyond a start under an
// emulator.
constexpr auto patience = std::chrono::seconds(10);

// The read ends of the child's stdout and stderr, and what came from them.
struct Output {
	pollfd fds[2];
	std::string *sinks[2];
};

// Reads the child's output until both pipes are closed or `enough` holds;
// false when `deadline` passed first.
template <typename Enough>
bool drain(Output &o, Enough enough, std::chrono::steady_clock::time_point deadline)
{
	char buf[65536];
	for (;;) {
		if (enough() || (o.fds[0].fd < 0 && o.fds[1].fd < 0))
			return true;
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return false;
		// Both pipes are watched together, because a child blocked on a full stderr would never
		// finish its stdout.
		int ready = poll(o.fds, 2, static_cast<int>(left.count()));
		if (ready < 0) {
			if (errno == EINTR)
				continue;
			die("poll");
		}
		for (int i = 0; i < 2; ++i) {
			// A hang-up also sets revents, so a closed pipe reaches read, which returns 0 once the
			// remaining bytes are taken.
			if (o.fds[i].fd < 0 || o.fds[i].revents == 0)
				continue;
			ssize_t n = read(o.fds[i].fd, buf, sizeof buf);
			if (n > 0) {
				o.sinks[i]->append(buf, static_cast<std::size_t>(n));
			} else if (n == 0 || errno != EINTR) {
				close(o.fds[i].fd);
				// poll skips a negative descriptor, and the test at the top of the loop counts it
				// as closed.
				o.fds[i].fd = -1;
			}
		}
	}
}

void drain_all(Output &o)
{
	drain(o, [] { return false; }, std::chrono::steady_clock::time_point::max());
}

// execvp's argument vector over `strings`, which must outlive it.
std::vector<char *> c_argv(std::vector<std::string> &strings)
{
	// Holds pointers into the strings, so changing the vector of strings afterwards could leave
	// them dangling.
	std::vector<char *> argv;
	for (auto &s : strings)
		argv.push_back(s.data());
	argv.push_back(nullptr);
	return argv;
}

// Waits for the child to end; `usage` may be null.
int reap(pid_t pid, rusage *usage)
{
	int status = 0;
	while (wait4(pid, &status, 0, usage) < 0)
		if (errno != EINTR)
			die("wait4");
	return status;
}

} // namespace

// Sets up the pipes, forks, exchanges data in one of three ways and reaps the child. The output is
// drained before the wait, since a child blocked on a full pipe would not end.
Result run(const Options &options)
{
	static const bool ready = [] {
		// A child that stops reading early must not kill the test with
		// SIGPIPE.
		std::signal(SIGPIPE, SIG_IGN);
		// With 0, 1 or 2 closed in the test process, a pipe could land on
		// a descriptor that the child's set-up overwrites.
		for (int fd = 0; fd <= 2; ++fd)
			if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
				die("open /dev/null");
		return true;
	}();
	(void)ready;

	bool feed_pipe = !options.stdin_path && !options.stdin_fd && !options.stdin_closed;
	bool capture_out = !options.stdout_path && !options.stdout_closed;
	int in[2] = {-1, -1};
	int out[2] = {-1, -1};
	int err[2] = {-1, -1};
	if (feed_pipe)
		make_pipe(in);
	if (capture_out)
		make_pipe(out);
	if (options.stdout_reader_gone) {
		// Closed before the fork, so that no process holds a read end when the child first writes.
		close(out[0]);
		out[0] = -1;
	}
	make_pipe(err);

	// Built before the fork, because allocating memory is not async-signal-safe.
	std::vector<std::string> argv_strings = command;
	argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
	std::vector<char *> argv = c_argv(argv_strings);

	pid_t pid = fork();
	if (pid < 0)
		die("fork");
	if (pid == 0) {
		// An ignored signal stays ignored across exec, so the parent's setting is undone first.
		// The loop after it can still ignore SIGPIPE on request.
		std::signal(SIGPIPE, SIG_DFL);
		for (int sig : options.ignored_signals)
			std::signal(sig, SIG_IGN);
		if (options.file_size_limit) {
			rlimit limit{*options.file_size_limit, *options.file_size_limit};
			if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
				_exit(126);
		}
		if (feed_pipe)
			place(in[0], 0);
		else if (options.stdin_path)
			place_path(options.stdin_path->c_str(), O_RDONLY, 0);
		else if (options.stdin_fd)
			place(*options.stdin_fd, 0);
		if (capture_out)
			place(out[1], 1);
		else if (options.stdout_path)
			place_path(options.stdout_path->c_str(), O_WRONLY, 1);
		place(err[1], 2);
		// Closed only after the other streams are placed. With 0 free earlier, opening stdout_path
		// would land on 0 and leave stdin open.
		if (options.stdin_closed)
			close(0);
		if (options.stdout_closed)
			close(1);
		execvp(argv[0], argv.data());
		_exit(127);
	}

	// The parent drops its copies of the child's ends. Otherwise its own write ends would keep
	// drain from seeing the end of output, and its read end would hide from feed that the child
	// has gone.
	if (feed_pipe)
		close(in[0]);
	if (capture_out)
		close(out[1]);
	close(err[1]);

	Result result;
	Output output{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}, {&result.out, &result.err}};
	if (options.stdin_silent) {
		// The write end stays open and unused, so a child that reads stdin blocks until patience
		// runs out and the result is false. Closing it afterwards lets such a child end.
		result.ended_while_stdin_silent =
			drain(output, [] { return false; }, std::chrono::steady_clock::now() + patience);
		close(in[1]);
		drain_all(output);
	} else if (options.input_after) {
		const std::string &text = *options.input_after;
		// Waiting stops at the length of the text, and the comparison then rejects different or
		// additional output.
		result.saw_text_before_input = drain(output,
			[&] { return result.out.size() >= text.size(); },
			std::chrono::steady_clock::now() + patience) && result.out == text;
		if (options.stdout_reader_leaves) {
			close(output.fds[0].fd);
			output.fds[0].fd = -1;
		}
		feed(in[1], options);
		drain_all(output);
	} else {
		std::thread feeder;
		// Fed from a second thread, so that a child writing while it still has input to read
		// cannot block both sides.
		if (feed_pipe)
			feeder = std::thread(feed, in[1], std::cref(options));
		drain_all(output);
		if (feeder.joinable())
			feeder.join();
	}

	rusage usage{};
	int status = reap(pid, &usage);
	if (WIFEXITED(status))
		result.exit_code = WEXITSTATUS(status);
	if (WIFSIGNALED(status))
		result.signal = WTERMSIG(status);
	result.peak_rss_kb = usage.ru_maxrss;
	return result;
}

Result run(const std::string &input)
{
	Options options;
	options.input = input;
	return run(options);
}

TempFile::TempFile(const std::string &text)
{
	const char *dir = std::getenv("TMPDIR");
	// mkstemp replaces the six X characters in place, so path_ then holds the real name.
	path_ = std::string(dir && *dir ? dir : "/tmp") + "/duration-test-XXXXXX";
	int fd = mkstemp(path_.data());
	if (fd < 0)
		die("mkstemp");
	bool written = write_all(fd, text.data(), text.size());
	close(fd);
	if (!written)
		die("write");
}

TempFile::~TempFile() { unlink(path_.c_str()); }

std::string TempFile::contents() const
{
	std::ifstream in(path_, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TerminalResult run_on_terminal(const std::string &wait_for, const std::string &keys)
{
	int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	// Failure here has its own exception type and comes before the fork, so a caller can skip the
	// test with no child left over.
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
		throw NoTerminal(std::string("posix_openpt: ") + std::strerror(errno));
	std::string slave_name = ptsname(master);
	std::vector<std::string> argv_strings = command;
	std::vector<char *> argv = c_argv(argv_strings);

	pid_t pid = fork();
	if (pid < 0)
		die("fork");
	if (pid == 0) {
		std::signal(SIGPIPE, SIG_DFL);
		// A new session has no controlling terminal, which lets the open below acquire one.
		setsid();
		int slave = open(slave_name.c_str(), O_RDWR);  // now the controlling tty
		if (slave < 0)
			_exit(126);
		dup2(slave, 0);
		dup2(slave, 1);
		dup2(slave, 2);
		if (slave > 2)
			close(slave);
		execvp(argv[0], argv.data());
		_exit(127);
	}

	TerminalResult result;
	char buf[4096];
	// The timeout applies to each wait, not to the whole exchange. False means silence, an error
	// or the end.
	auto read_some = [&](int timeout_ms) {
		pollfd p{master, POLLIN, 0};
		if (poll(&p, 1, timeout_ms) <= 0)
			return false;
		ssize_t n = read(master, buf, sizeof buf);
		if (n <= 0)
			return false;  // EIO: the program has closed the terminal
		result.screen.append(buf, static_cast<std::size_t>(n));
		return true;
	};
	const int patience_ms = static_cast<int>(
		std::chrono::duration_cast<std::chrono::milliseconds>(patience).count());
	while (result.screen.size() < wait_for.size() && read_some(patience_ms)) {
	}
	result.waited = result.screen == wait_for;
	if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
		die("write to terminal");
	// Reads on until the child's side of the terminal is closed, collecting the echo of the keys
	// as well as the answer.
	while (read_some(patience_ms)) {
	}

	int status = reap(pid, nullptr);
	close(master);
	if (WIFEXITED(status))
		result.exit_code = WEXITSTATUS(status);
	return result;
}

} // namespace child
