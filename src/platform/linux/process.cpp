/*
 * Runs a program found through PATH, waits for it to finish and returns what it wrote to standard
 * output, or an empty string when capture is off. Its standard input is /dev/null, so reading it
 * gives end of file at once, and its error stream is discarded.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/shell_print_services.hpp"

namespace lumora::platform {

Result<std::string> run_program(const std::string& program, const std::vector<std::string>& args, bool capture_output) {
  int out_pipe[2] = {-1, -1};
  if (capture_output && ::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(os_error_text(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The pipe's own descriptors carry O_CLOEXEC and vanish in the child at exec; the duplicate on
  // standard output does not inherit that flag.
  if (capture_output)
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawn_error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go before the read loop, or the pipe would never
  // report its end.
  if (capture_output) ::close(out_pipe[1]);
  if (spawn_error != 0) {
    if (capture_output) ::close(out_pipe[0]);
    return fail(os_error_text(spawn_error));
  }

  std::string output;
  if (capture_output) {
    char buf[8192];
    for (;;) {
      const ssize_t r = ::read(out_pipe[0], buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      output.append(buf, static_cast<std::size_t>(r));
    }
    ::close(out_pipe[0]);
  }
  int status = 0;
  // Reaps the child so that no zombie stays behind; its exit status does not affect the result.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  return output;
}

// Linux has no planting by current folder (PATH names the folders searched),
// and the stand-ins of tests and of the shell route are found through PATH.
ShellPrograms system_shell_programs() { return {"powershell", "mspaint"}; }

}  // namespace lumora::platform
