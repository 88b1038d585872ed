#include "platform/terminal/signals.h"

#include <curses.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/escape_writer.h"
#include "platform/terminal/terminal_state.h"
#include "platform/work_files.h"

namespace platform::tty {
namespace {

void OnFatalSignal(int signal) {
  if (restoreOnSignal) {
    restoreOnSignal = 0;
    WriteEmergencyRestore();
    tcsetattr(term.in, TCSANOW, &term.found);
  }
  RemovePendingWorkFile();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void OnResize(int) {
  resizePending = 1;
  int saved = errno;
  char byte = 1;
  if (write(term.wake[1], &byte, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void InstallResizeHandler() { InstallHandler(SIGWINCH, OnResize); }

// A crash hands the terminal back too. Its own stack lets the handler run after a stack
// overflow; reset on entry, a second fault inside it ends the program at once.
void InstallCrashHandlers() {
  static char crashStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = crashStack;
  stack.ss_size = sizeof crashStack;
  sigaltstack(&stack, nullptr);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

void InstallSignalHandlers() {
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) InstallHandler(signal, OnFatalSignal);
  InstallCrashHandlers();
  // Raw mode keeps Ctrl-Z from stopping us; a stop sent from outside would leave the terminal raw.
  InstallHandler(SIGTSTP, SIG_IGN);
  InstallHandler(SIGTTOU, SIG_IGN);
}

// The input side of raw mode: no echo, no signals, no flow control, no literal-next.
void MakeRaw() {
  termios t;
  if (tcgetattr(term.in, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(term.in, TCSANOW, &t);
  def_prog_mode();
}

}  // namespace platform::tty
