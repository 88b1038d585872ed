#include "escape_watch.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tools {
namespace {

struct Watch {
  std::thread thread;
  std::atomic<bool> ending{false};
  termios saved{};
  bool watching = false;
};

Watch Keys;

// The console as it was, and the watch ended; also at exit when the program ends without
// stopping it (a thread still running at exit would end the program by abort).
void StopWatch() {
  if (!Keys.watching) return;
  Keys.ending = true;
  // The stop signal may end the program on the watching thread itself, which cannot wait for itself.
  if (Keys.thread.get_id() == std::this_thread::get_id()) Keys.thread.detach();
  else Keys.thread.join();
  tcsetattr(0, TCSANOW, &Keys.saved);
  Keys.watching = false;
}

// Esc alone (not the start of a key's sequence), or Ctrl-C given as a byte.
void WatchKeys() {
  while (!Keys.ending) {
    pollfd console = {0, POLLIN, 0};
    if (poll(&console, 1, 100) <= 0) continue;
    char keys[64];
    ssize_t got = read(0, keys, sizeof keys);
    if (got <= 0) return;
    if ((got == 1 && keys[0] == '\x1b') || memchr(keys, '\x03', size_t(got))) {
      tcsetattr(0, TCSANOW, &Keys.saved);
      kill(getpid(), SIGINT);
      return;
    }
  }
}

}  // namespace

void WatchForEscape() {
  if (Keys.watching || !isatty(0) || tcgetpgrp(0) != getpgrp() || tcgetattr(0, &Keys.saved) != 0) return;
  termios raw = Keys.saved;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &raw) != 0) return;
  static bool atExitSet = false;
  if (!atExitSet) atexit(StopWatch);
  atExitSet = true;
  Keys.watching = true;
  Keys.ending = false;
  Keys.thread = std::thread(WatchKeys);
}

void StopWatchingForEscape() { StopWatch(); }

}  // namespace tools
