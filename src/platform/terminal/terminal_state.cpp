#include "platform/terminal/terminal_state.h"

#include <chrono>

namespace platform::tty {

TerminalState term;
volatile sig_atomic_t restoreOnSignal = 0;
volatile sig_atomic_t resizePending = 0;

uint64_t NowMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace platform::tty
