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
#include "platform/work_files.h"

namespace platform::tty {
namespace {

// The program waits for input when it looks at the keyboard twice in a row and finds nothing,
// or polls on and on; a single look (a discard, a check between two steps) never waits.
constexpr int WaitingKeyLooks = 2;
constexpr int WaitingPolls = 50;

[[noreturn]] void EndOfInput() {
  // The terminal has gone: end now without saving anything, as a hang-up would.
  RemovePendingWorkFile();
  CloseTerminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGHUP, &action, nullptr);
  raise(SIGHUP);
  _exit(129);
}

// Nobody can see what a key, text or click behind the "needs 80 x 25" notice would act on, so
// those are dropped; a release still lets go of a button pressed before, and motion still moves.
bool Discarded(const InputEvent& e) {
  return e.kind != InputKind::MouseRelease && e.kind != InputKind::MouseMove && TerminalTooSmall();
}

void Deliver(const InputEvent& e) {
  term.emptyKeyLooks = 0;
  term.pollsSinceActivity = 0;
  if (Discarded(e)) return;
  if (BufferKeyEvent(term.keys, e) || !term.mouseWanted) return;
  InputEvent report = e;
  ToScreenCell(report.column, report.row);
  MouseApplyReport(term.mouse, report);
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

// How long the wait may block: up to its own deadline, a deferred present, the Esc timeout.
int PollTimeout(bool forever, uint64_t deadline, uint64_t now) {
  int timeout = forever ? -1 : Remaining(deadline, now);
  auto cap = [&timeout](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
  if (term.presentDeferred) cap(MsUntilPresentAllowed());
  if (DecoderPending(term.decoder)) cap(Remaining(term.lastByteAt + EscTimeoutMs, now));
  return timeout;
}

}  // namespace

bool PumpInput() {
  static std::vector<InputEvent> events;
  events.clear();
  bool typed = false;
  for (int round = 0; round < 8; ++round) {
    pollfd fds[2] = {{term.in, POLLIN, 0}, {term.wake[0], POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) break;
    if (fds[1].revents & POLLIN) DrainWakePipe();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) break;
    char buffer[4096];
    ssize_t got = read(term.in, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) EndOfInput();
    term.lastByteAt = NowMilliseconds();
    // A child gets its keys as typed; mouse reporting is off meanwhile, so these are all keys.
    // Behind the "needs 80 x 25" notice nobody sees what they would act on: they are dropped.
    if (term.childRunning) {
      if (!TerminalTooSmall()) term.typedForChild.append(buffer, static_cast<size_t>(got));
      typed = true;
      continue;
    }
    DecodeInput(term.decoder, std::string_view(buffer, static_cast<size_t>(got)), events);
  }
  CheckEscTimeout(events);
  return DeliverAll(events) || typed;
}

bool WaitForInput(int ms) {
  PresentIfDue();
  bool forever = ms < 0;
  uint64_t deadline = NowMilliseconds() + static_cast<uint64_t>(std::max(ms, 0));
  for (;;) {
    uint64_t now = NowMilliseconds();
    if (!forever && now >= deadline) return PumpInput();
    pollfd fds[2] = {{term.in, POLLIN, 0}, {term.wake[0], POLLIN, 0}};
    bool ready = poll(fds, 2, PollTimeout(forever, deadline, now)) > 0;
    bool got = ready ? PumpInput() : PumpEscTimeoutOnly();
    if (term.presentDeferred || resizePending) PresentIfDue();
    if (got) return true;
  }
}

bool KeyWaiting() { return InputWaiting(term.keys); }

void WaitIfWaiting(bool keyPoll) {
  // The child's console reads the typed bytes itself and waits on the child; a frame its output
  // left deferred goes out here.
  if (term.childRunning) {
    if (term.presentDeferred || resizePending) PresentIfDue();
    return;
  }
  if (keyPoll) ++term.emptyKeyLooks;
  ++term.pollsSinceActivity;
  if (term.emptyKeyLooks >= WaitingKeyLooks || term.pollsSinceActivity >= WaitingPolls) WaitForInput(WaitForever);
}

void NoteDelay() {
  term.emptyKeyLooks = 0;
  term.pollsSinceActivity = 0;
}

// A held scroll arrow reads as "no key, button down, no key" once per move: those two looks must
// not count as waiting, or the move after the first waits for the next terminal input.
void NoteButtonHeld() { term.emptyKeyLooks = 0; }

}  // namespace platform::tty
