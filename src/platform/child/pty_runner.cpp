#include "platform/child/pty_runner.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/child/pty_console.h"
#include "platform/child/child_keys.h"
#include "platform/input/key_decoder.h"
#include "dos/dos_names.h"

extern char** environ;

namespace platform {
namespace {

constexpr int PollMs = 10;              // longest wait on the child before the keyboard is looked at
constexpr int QuietMs = 100;            // after this long without output or keys the console sleeps
constexpr int KeyIntervalMs = 50;       // the keyboard is read at least this often under heavy output
constexpr size_t BatchBytes = 64 * 1024;  // output interpreted before the screen is shown again
constexpr int DrainQuietMs = 30;        // after the child ended: its output is complete when quiet this long
constexpr int DrainLimitMs = 1000;      // and never read longer than this (a background job may go on)
constexpr size_t DrainLimitBytes = 1024 * 1024;
constexpr const char* ChildTerm = "xterm";

// argv and envp built before fork, so that the child only calls what is safe after it.
struct ChildVectors {
  std::vector<std::string> strings;
  std::vector<char*> argv, envp;
};

bool StartsWithName(const char* entry, const char* name) {
  size_t length = std::strlen(name);
  return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

// The program directory first on the search path, so that the archivers beside the program are
// found by name from a shell the user starts.
std::string ChildPath(const std::string& programDir) {
  const char* path = std::getenv("PATH");
  std::string rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  return programDir.empty() ? "PATH=" + rest : "PATH=" + programDir + ":" + rest;
}

void BuildChildVectors(ChildVectors& v, const std::string& path, const std::vector<std::string>& args,
                       const std::string& programDir) {
  size_t argCount = args.size() + 1;
  v.strings.push_back(path);
  for (const std::string& arg : args) v.strings.push_back(arg);
  for (char** e = environ; e && *e; ++e)
    if (!StartsWithName(*e, "TERM") && !StartsWithName(*e, "COLUMNS") && !StartsWithName(*e, "LINES") &&
        !StartsWithName(*e, "PATH"))
      v.strings.push_back(*e);
  v.strings.push_back(ChildPath(programDir));
  v.strings.push_back(std::string("TERM=") + ChildTerm);
  v.strings.push_back("COLUMNS=80");
  v.strings.push_back("LINES=25");
  for (size_t i = 0; i < v.strings.size(); ++i) (i < argCount ? v.argv : v.envp).push_back(v.strings[i].data());
  v.argv.push_back(nullptr);
  v.envp.push_back(nullptr);
}

bool LooksExecutable(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The pseudo-terminal pair; the master is non-blocking, both are closed on exec.
bool OpenPty(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0 ||
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
    close(master);
    return false;
  }
  slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  winsize size{};
  size.ws_row = ScreenRows;
  size.ws_col = ScreenColumns;
  if (slave < 0 || ioctl(slave, TIOCSWINSZ, &size) != 0) {
    if (slave >= 0) close(slave);
    close(master);
    return false;
  }
  return true;
}

// In the forked child: only async-signal-safe calls from here on.
[[noreturn]] void ExecChild(int slave, int errorPipe, const ChildVectors& v) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaultAction, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setsid() >= 0 && ioctl(slave, TIOCSCTTY, 0) == 0) {
    for (int fd = 0; fd < 3; ++fd) {
      dup2(slave, fd);
      fcntl(fd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
    }
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // no handle of Kestral's reaches the child
    execve(v.argv[0], v.argv.data(), v.envp.data());
  }
  int error = errno;
  ssize_t ignored = write(errorPipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Waits for the exec: the pipe closes on success, the child writes errno on failure.
bool ExecSucceeded(int errorPipe) {
  int error = 0;
  ssize_t got;
  do {
    got = read(errorPipe, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  return got == 0;
}

int ReapStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) & 0xFF;
  return 255;
}

uint64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A running child and its console.
struct Session {
  PtyConsole console;
  int master = -1;
  pid_t pid = -1;
  bool hungUp = false;   // no process holds the terminal any more
  bool exited = false;
  int status = 0;
  int exitHandle = -1;   // readable once the child has ended (a pidfd)
  const std::function<void(bool)>* onPasteMode = nullptr;
  const std::function<void(bool)>* onKeypadMode = nullptr;
  KeyDecoder decoder;      // what is typed at the outer terminal, an unfinished sequence kept
  uint64_t lastTypedAt = 0;
  std::vector<InputEvent> events;
  std::string batch;       // the child's output of one batch
};

void ReportKeyModes(Session& s) {
  if (s.console.pasteChanged && s.onPasteMode && *s.onPasteMode) (*s.onPasteMode)(s.console.pasteBracketed);
  if (s.console.keypadChanged && s.onKeypadMode && *s.onKeypadMode) (*s.onKeypadMode)(s.console.keypadApplication);
  s.console.pasteChanged = s.console.keypadChanged = false;
}

void WriteToChild(Session& s) {
  while (!s.console.toChild.empty() && !s.hungUp) {
    ssize_t written = write(s.master, s.console.toChild.data(), s.console.toChild.size());
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || (written < 0 && errno == EAGAIN)) return;  // the child is not reading: wait until it can take more
    if (written < 0) {
      s.console.toChild.clear();  // nobody left to read it
      return;
    }
    s.console.toChild.erase(0, static_cast<size_t>(written));
  }
}

bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return fd >= 0 && poll(&ready, 1, 0) > 0;
}

// Reads what the child wrote, up to one batch, and shows it; a key typed meanwhile (Ctrl-C under
// a flood of output) ends the batch, so it reaches the child at once. The batch goes to the
// console in one piece: of many lines, it then interprets only what stays on the screen.
// Returns the bytes read.
size_t ReadBatch(Session& s, int input = -1) {
  s.batch.resize(BatchBytes);
  size_t total = 0;
  while (total < BatchBytes && !Readable(input)) {
    ssize_t got = read(s.master, s.batch.data() + total, BatchBytes - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {  // EIO: every holder of the terminal has closed it
      s.hungUp = true;
      break;
    }
    total += static_cast<size_t>(got);
  }
  if (total > 0) {
    FeedPtyOutput(s.console, s.batch.data(), total);
    ShowPtyOutput(s.console);
    ReportKeyModes(s);
    s.console.screen->Present();
  }
  WriteToChild(s);  // the emulator's answers to the child's queries
  return total;
}

// Waits up to ms (-1: without end) for output, typed input (input, -1 for none) or the child's
// end; true when there is output to read (or the terminal hung up). typed tells of input.
bool WaitForOutput(Session& s, int ms, int input = -1, bool* typed = nullptr) {
  short events = POLLIN | (s.console.toChild.empty() ? 0 : POLLOUT);  // queued keys: wake when the child reads
  pollfd fds[3] = {{s.hungUp ? -1 : s.master, events, 0}, {input, POLLIN, 0}, {s.exitHandle, POLLIN, 0}};
  int ready = poll(fds, 3, ms);
  if (typed) *typed = ready > 0 && (fds[1].revents & POLLIN);
  return ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
}

// True when keys or typed bytes went to the child.
bool ForwardKeys(Session& s, KeyboardDevice& keyboard) {
  int keys = 0;
  for (; keys < 16 && keyboard.KeyPressed(); ++keys) {
    uint8_t ch = keyboard.ReadKey();
    uint8_t scan = ch == 0 ? keyboard.ReadKey() : 0;
    QueuePtyKey(s.console, ch, scan);
  }
  std::string typed = keyboard.TakeTypedBytes();
  s.events.clear();
  if (!typed.empty()) {
    DecodeInput(s.decoder, typed, s.events);
    s.lastTypedAt = NowMs();
  } else if (DecoderPending(s.decoder) && NowMs() - s.lastTypedAt >= EscTimeoutMs) {
    DecodeTimeout(s.decoder, s.events);  // a lone Esc, once nothing followed it
  }
  for (const InputEvent& e : s.events) QueueChildInput(s.console, e);
  WriteToChild(s);
  return keys > 0 || !typed.empty();
}

// Once nothing has happened for a while the console sleeps until output, typing or the child's
// end, instead of waking every few ms; without a handle for each it keeps polling.
int AttendWait(const Session& s, KeyboardDevice& keyboard, uint64_t lastActivity) {
  bool canSleep = keyboard.InputHandle() >= 0 && s.exitHandle >= 0 && !DecoderPending(s.decoder);
  return canSleep && NowMs() - lastActivity >= QuietMs ? -1 : PollMs;
}

void CheckExited(Session& s) {
  int status = 0;
  pid_t got = waitpid(s.pid, &status, WNOHANG);
  if (got == s.pid) {
    s.exited = true;
    s.status = status;
    if (s.exitHandle >= 0) close(s.exitHandle);
    s.exitHandle = -1;
  }
}

// Runs until the child itself has ended: output to the screen, keys to the child.
void Attend(Session& s, KeyboardDevice& keyboard) {
  uint64_t lastKeys = NowMs(), lastActivity = NowMs();
  while (!s.exited) {
    int wait = AttendWait(s, keyboard, lastActivity);
    bool typed = false;
    bool output = WaitForOutput(s, wait, keyboard.InputHandle(), &typed) && ReadBatch(s, keyboard.InputHandle()) > 0;
    if (output) lastActivity = NowMs();
    CheckExited(s);
    if (s.exited) break;
    if (!output || typed || Readable(keyboard.InputHandle()) || NowMs() - lastKeys >= KeyIntervalMs) {
      if (ForwardKeys(s, keyboard)) lastActivity = NowMs();
      lastKeys = NowMs();
    }
  }
}

// After the child ended: the rest of its output, but never waiting on what it left behind.
void Drain(Session& s) {
  uint64_t start = NowMs();
  size_t total = 0;
  while (!s.hungUp && total < DrainLimitBytes && NowMs() - start < DrainLimitMs) {
    if (!WaitForOutput(s, DrainQuietMs)) break;
    size_t got = ReadBatch(s);
    if (got == 0 && !s.hungUp) break;
    total += got;
  }
}

}  // namespace

PtyProgramRunner::PtyProgramRunner(ScreenDevice& screenDevice, KeyboardDevice& keyboardDevice,
                                   std::function<void(bool running)> onChildChange,
                                   std::function<void(bool bracketed)> onPasteModeChange,
                                   std::function<void(bool application)> onKeypadModeChange)
    : screen(screenDevice),
      keyboard(keyboardDevice),
      onChild(std::move(onChildChange)),
      onPasteMode(std::move(onPasteModeChange)),
      onKeypadMode(std::move(onKeypadModeChange)) {
  char here[4096];
  if (getcwd(here, sizeof here)) programDir = here;
}

bool PtyProgramRunner::Run(const std::string& program, const std::vector<std::string>& args) {
  const std::string path = dos::HostPath(program);
  if (!LooksExecutable(path)) return false;
  ChildVectors vectors;
  BuildChildVectors(vectors, path, args, programDir);
  Session s;
  s.onPasteMode = &onPasteMode;
  s.onKeypadMode = &onKeypadMode;
  int slave = -1;
  int errorPipe[2];
  if (!OpenPty(s.master, slave)) return false;
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    close(slave);
    close(s.master);
    return false;
  }
  if (!OpenPtyConsole(s.console, screen)) {
    close(errorPipe[0]);
    close(errorPipe[1]);
    close(slave);
    close(s.master);
    return false;
  }
  if (onChild) onChild(true);
  s.pid = fork();
  if (s.pid == 0) ExecChild(slave, errorPipe[1], vectors);
  close(slave);
  close(errorPipe[1]);
  bool started = s.pid > 0 && ExecSucceeded(errorPipe[0]);
  close(errorPipe[0]);
  if (started) {
    s.exitHandle = static_cast<int>(syscall(SYS_pidfd_open, s.pid, 0));  // -1 on an old kernel: it keeps polling
    Attend(s, keyboard);
    Drain(s);
    ShowPtyOutput(s.console);
    screen.Present();
    exitCode = ExitCodeOf(s.status);
  } else if (s.pid > 0) {
    ReapStatus(s.pid);
  }
  close(s.master);
  ClosePtyConsole(s.console);
  if (onChild) onChild(false);
  return started;
}

int PtyProgramRunner::LastExitCode() { return exitCode; }

uint64_t PtyProgramRunner::AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  uint64_t kilobytes;
  while (meminfo >> name >> kilobytes) {
    if (name == "MemAvailable:") return kilobytes * 1024;
    meminfo.ignore(1 << 16, '\n');
  }
  long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
}

}  // namespace platform
