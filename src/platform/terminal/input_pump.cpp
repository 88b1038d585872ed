#include "platform/terminal/input_pump.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/terminal/presenter.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_state.h"

namespace platform::tty {
namespace {

// How long a poll that finds nothing waits for input; input ends the wait at once. Just after
// input or a present the program is still at work on its answer, so its polls wait only 1 ms
// and a few of them in a row do not hold back the rest of the answer; after a second without
// anything happening they wait the longest, 10 ms, to keep an idle Kestral asleep.
constexpr int QuickWaitMs = 1;
constexpr int PollWaitMs = 5;
constexpr int IdleWaitMs = 10;
constexpr uint64_t QuickPeriodMs = 25;
constexpr uint64_t IdlePeriodMs = 1000;

[[noreturn]] void EndOfInput() {
  // The terminal has gone: end now without saving anything, as a hang-up would.
  CloseTerminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGHUP, &action, nullptr);
  raise(SIGHUP);
  _exit(129);
}

void Deliver(const InputEvent& e) {
  ++term.arrivals;
  term.lastActivity = NowMilliseconds();
  if (e.kind == InputKind::Key) {
    if (term.keys.size() < KeyBufferSize) term.keys.push_back({e.ch, e.scan});
  } else if (term.mouseWanted) {
    MouseApplyReport(term.mouse, e);
  }
}

void DrainWakePipe() {
  char buffer[64];
  while (read(term.wake[0], buffer, sizeof buffer) > 0) {
  }
}

// Takes a lone Esc (or another sequence cut short) once nothing more has come for a while.
void CheckEscTimeout(std::vector<InputEvent>& events) {
  if (DecoderPending(term.decoder) && NowMilliseconds() - term.lastByteAt >= EscTimeoutMs)
    DecodeTimeout(term.decoder, events);
}

bool DeliverAll(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) Deliver(e);
  return !events.empty();
}

bool PumpEscTimeoutOnly() {
  static std::vector<InputEvent> events;
  events.clear();
  CheckEscTimeout(events);
  return DeliverAll(events);
}

}  // namespace

bool PumpInput() {
  static std::vector<InputEvent> events;
  events.clear();
  for (int round = 0; round < 8; ++round) {
    pollfd fds[2] = {{term.in, POLLIN, 0}, {term.wake[0], POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) break;
    if (fds[1].revents & POLLIN) DrainWakePipe();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) break;
    char buffer[1024];
    ssize_t got = read(term.in, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) EndOfInput();
    term.lastByteAt = NowMilliseconds();
    // A child gets its keys as typed; mouse reporting is off meanwhile, so these are all keys.
    if (term.childRunning) {
      term.typedForChild.append(buffer, static_cast<size_t>(got));
      continue;
    }
    DecodeInput(term.decoder, std::string_view(buffer, static_cast<size_t>(got)), events);
  }
  CheckEscTimeout(events);
  return DeliverAll(events);
}

bool WaitForInput(int ms) {
  PresentIfDue();
  uint64_t deadline = NowMilliseconds() + static_cast<uint64_t>(ms);
  for (;;) {
    uint64_t now = NowMilliseconds();
    if (now >= deadline) return PumpInput();
    int timeout = Remaining(deadline, now);
    if (term.presentDeferred) timeout = std::min(timeout, MsUntilPresentAllowed());
    if (DecoderPending(term.decoder)) timeout = std::min(timeout, Remaining(term.lastByteAt + EscTimeoutMs, now));
    pollfd fds[2] = {{term.in, POLLIN, 0}, {term.wake[0], POLLIN, 0}};
    bool ready = poll(fds, 2, timeout) > 0;
    bool got = ready ? PumpInput() : PumpEscTimeoutOnly();
    if (term.presentDeferred || resizePending) PresentIfDue();
    if (got) return true;
  }
}

bool KeyWaiting() { return term.scanPending || !term.keys.empty(); }

void WaitUnlessArrived(uint64_t& seen) {
  uint64_t quiet = NowMilliseconds() - term.lastActivity;
  if (seen == term.arrivals)
    WaitForInput(quiet < QuickPeriodMs ? QuickWaitMs : quiet < IdlePeriodMs ? PollWaitMs : IdleWaitMs);
  seen = term.arrivals;
}

}  // namespace platform::tty
