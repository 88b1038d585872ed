#include "child_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Variables through which a user could slip options into Info-ZIP's programs.
const char* const kToolOptionVariables[] = {"ZIP", "ZIPOPT", "UNZIP", "UNZIPOPT",
                                             "ZIPINFO", "ZIPINFOOPT", "UNZIPSFX", nullptr};


void SplitIntoLines(std::string& pending, const std::function<void(const std::string&)>& emit) {
  size_t start = 0;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (pending[i] == '\n' || pending[i] == '\r') {
      if (i > start) emit(pending.substr(start, i - start));
      start = i + 1;
    }
  }
  pending.erase(0, start);
}

[[noreturn]] void StartChild(const std::vector<std::string>& argv, const std::string& workDir,
                             int inputFd, int outputFd) {
  // A session of its own leaves the child without a controlling terminal, so
  // unzip cannot stop to ask for a password on /dev/tty.
  setsid();
  dup2(inputFd, 0);
  dup2(outputFd, 1);
  dup2(outputFd, 2);
  if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
  for (const char* const* name = kToolOptionVariables; *name; ++name) unsetenv(*name);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::string installed = "/usr/bin/" + argv[0];
  execv(installed.c_str(), args.data());
  execvp(argv[0].c_str(), args.data());
  _exit(127);
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& workDir,
                const std::string* input, int timeoutSeconds,
                const std::function<void(const std::string&)>& onLine) {
  ToolRun run;
  int inputPipe[2] = {-1, -1};
  int outputPipe[2];
  if (pipe2(outputPipe, O_CLOEXEC) != 0) return run;
  int inputFd = -1;
  if (input) {
    if (pipe2(inputPipe, O_CLOEXEC) != 0) return run;
    inputFd = inputPipe[0];
  } else {
    inputFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) StartChild(argv, workDir, inputFd, outputPipe[1]);
  close(outputPipe[1]);
  close(inputFd);
  if (pid < 0) {
    close(outputPipe[0]);
    if (input) close(inputPipe[1]);
    return run;
  }
  run.started = true;

  int writeFd = input ? inputPipe[1] : -1;
  size_t written = 0;
  if (writeFd >= 0) fcntl(writeFd, F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string pending;
  auto emit = [&](const std::string& line) {
    run.lines.push_back(line);
    if (onLine) onLine(line);
  };
  bool open = true;
  while (open) {
    if (writeFd >= 0 && written >= input->size()) {
      close(writeFd);
      writeFd = -1;
    }
    pollfd watch[2] = {{outputPipe[0], POLLIN, 0}, {writeFd, POLLOUT, 0}};
    int waitMs = -1;
    if (timeoutSeconds != kNoTimeout) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        run.timedOut = true;
        break;
      }
      waitMs = int(left.count());
    }
    if (poll(watch, writeFd >= 0 ? 2 : 1, waitMs) < 0 && errno != EINTR) break;
    if (writeFd >= 0 && (watch[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t done = write(writeFd, input->data() + written, input->size() - written);
      if (done > 0) written += size_t(done);
      else if (errno != EAGAIN && errno != EINTR) written = input->size();
    }
    if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      ssize_t got = read(outputPipe[0], buffer, sizeof buffer);
      if (got > 0) {
        pending.append(buffer, size_t(got));
        SplitIntoLines(pending, emit);
      } else if (got == 0 || errno != EINTR) {
        open = false;
      }
    }
  }
  if (!pending.empty()) emit(pending);
  if (writeFd >= 0) close(writeFd);
  close(outputPipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && run.lines.empty()) run.started = false;
  return run;
}
