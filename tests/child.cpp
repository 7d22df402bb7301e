#include "child.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child {
namespace {

[[noreturn]] void die(const char *what)
{
	throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void make_pipe(int fds[2])
{
	if (pipe2(fds, O_CLOEXEC) != 0)
		die("pipe2");
}

// In the child, between fork and exec: only async-signal-safe calls.
void place(int fd, int target)
{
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

void drain(int out_fd, int err_fd, std::string &out, std::string &err)
{
	pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
	std::string *sinks[2] = {&out, &err};
	int open_count = 0;
	for (auto &p : fds)
		open_count += p.fd >= 0;
	char buf[65536];
	while (open_count > 0) {
		if (poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			die("poll");
		}
		for (int i = 0; i < 2; ++i) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			ssize_t n = read(fds[i].fd, buf, sizeof buf);
			if (n > 0) {
				sinks[i]->append(buf, static_cast<std::size_t>(n));
			} else if (n == 0 || errno != EINTR) {
				close(fds[i].fd);
				fds[i].fd = -1;
				--open_count;
			}
		}
	}
}

// execvp's argument vector over `strings`, which must outlive it.
std::vector<char *> c_argv(std::vector<std::string> &strings)
{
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

	bool feed_pipe = !options.stdin_path && !options.stdin_closed;
	bool capture_out = !options.stdout_path && !options.stdout_closed;
	int in[2] = {-1, -1};
	int out[2] = {-1, -1};
	int err[2] = {-1, -1};
	if (feed_pipe)
		make_pipe(in);
	if (capture_out)
		make_pipe(out);
	if (options.stdout_reader_gone) {
		close(out[0]);
		out[0] = -1;
	}
	make_pipe(err);

	std::vector<std::string> argv_strings = command;
	argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
	std::vector<char *> argv = c_argv(argv_strings);

	pid_t pid = fork();
	if (pid < 0)
		die("fork");
	if (pid == 0) {
		std::signal(SIGPIPE, SIG_DFL);
		if (feed_pipe)
			place(in[0], 0);
		else if (options.stdin_path)
			place_path(options.stdin_path->c_str(), O_RDONLY, 0);
		if (capture_out)
			place(out[1], 1);
		else if (options.stdout_path)
			place_path(options.stdout_path->c_str(), O_WRONLY, 1);
		place(err[1], 2);
		if (options.stdin_closed)
			close(0);
		if (options.stdout_closed)
			close(1);
		execvp(argv[0], argv.data());
		_exit(127);
	}

	std::thread feeder;
	if (feed_pipe) {
		close(in[0]);
		feeder = std::thread(feed, in[1], std::cref(options));
	}
	if (capture_out)
		close(out[1]);
	close(err[1]);

	Result result;
	drain(out[0], err[0], result.out, result.err);
	if (feeder.joinable())
		feeder.join();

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

TerminalResult run_on_terminal(const std::string &wait_for, const std::string &keys)
{
	int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
		die("posix_openpt");
	std::string slave_name = ptsname(master);
	std::vector<std::string> argv_strings = command;
	std::vector<char *> argv = c_argv(argv_strings);

	pid_t pid = fork();
	if (pid < 0)
		die("fork");
	if (pid == 0) {
		std::signal(SIGPIPE, SIG_DFL);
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
	constexpr int patience_ms = 10000;
	while (result.screen.size() < wait_for.size() && read_some(patience_ms)) {
	}
	result.waited = result.screen == wait_for;
	if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
		die("write to terminal");
	while (read_some(patience_ms)) {
	}

	int status = reap(pid, nullptr);
	close(master);
	if (WIFEXITED(status))
		result.exit_code = WEXITSTATUS(status);
	return result;
}

} // namespace child
