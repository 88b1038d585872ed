// The platform on a real terminal. ncursesw presents the video memory image; the input bytes go
// through our own decoder (keys and mouse reports) into the BIOS-style key buffer and the mouse
// driver state. Every poll that finds nothing waits briefly on the input, so idle loops sleep.
#define NCURSES_WIDECHAR 1
#include "platform/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/cp437.h"
#include "platform/host_files.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/mouse_state.h"
#include "platform/terminal/render_style.h"

#if __has_include("platform/pty_runner.h")
#include "platform/pty_runner.h"
#define KESTRAL_HAVE_PTY_RUNNER 1
#endif

namespace platform {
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
constexpr int BlockingWaitMs = 100;
// At most about 60 presents a second on average, but a present may follow another at once: a
// key's answer often takes two (the screen, then the mouse pointer shown over it), and both
// belong in the same frame.
constexpr double FrameMs = 16;
constexpr double PresentBurst = 2;
constexpr size_t KeyBufferSize = 15;
constexpr int Cells = ScreenColumns * ScreenRows;
const char MouseOnSequence[] = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
const char MouseOffSequence[] = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
const char SmallWindowNotice[] = "Kestral needs 80 x 25: please enlarge the window";

struct KeyPair {
  uint8_t ch, scan;
};

// What is on the terminal now, to present only what changed.
struct Shown {
  uint8_t cells[Cells * 2];
  bool valid = false;
  bool tooSmall = false;
  bool cursorVisible = false;
  int cursorColumn = 0, cursorRow = 0;
};

struct TerminalState {
  bool open = false;
  int in = 0, out = 1;
  int wake[2] = {-1, -1};  // written by the signal handlers to end a wait
  termios found{};
  int colours = 0;         // 0, 8 or 16 (see render_style.h)
  bool pairReady[129] = {};
  int startMode = 3, mode = 3;
  uint8_t video[VideoBytes];
  int cursorColumn = 1, cursorRow = 1, cursorStart = 6, cursorEnd = 7;
  Shown shown;
  bool redrawAll = true;
  bool bellPending = false;
  double presentAllowance = PresentBurst;  // presents that may go out now
  uint64_t allowanceAt = 0;
  bool presentDeferred = false;
  KeyDecoder decoder;
  uint64_t lastByteAt = 0;
  std::deque<KeyPair> keys;
  bool scanPending = false;
  uint8_t pendingScan = 0;
  MouseState mouse;
  bool mouseCapable = false;
  bool mouseWanted = false;     // the program has reset the mouse
  bool mouseReporting = false;  // the terminal is sending reports
  bool childRunning = false;
  std::string typedForChild;  // raw input while a child runs
  bool sounding = false;
  // The PC's cursor is an underline: asked for where the terminal can set the cursor's shape,
  // and the terminal's own shape is asked back for when Kestral hands the terminal back.
  std::string underlineCursor, defaultCursor;
  bool underlinePending = false, shapeChanged = false;
  // Counts the keys and reports that arrived, so that a poll waits only when nothing arrived
  // since the same poll last looked: a key that ends one poll's wait must not make the next poll
  // of another kind wait in its turn.
  uint64_t arrivals = 0;
  uint64_t lastActivity = 0;  // the last input or present
  uint64_t keysSeen = 0, buttonSeen[2] = {0, 0};
};

TerminalState term;
volatile sig_atomic_t restoreOnSignal = 0;
volatile sig_atomic_t resizePending = 0;
// Written from a signal handler, so prepared beforehand: mouse off, attributes and cursor back,
// the normal screen back.
char emergencyRestore[512];
size_t emergencyLength = 0;

uint64_t NowMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

// ---- mouse reporting ----

void SetMouseReporting(bool on) {
  if (on == term.mouseReporting) return;
  term.mouseReporting = on;
  if (on) WriteAll(term.out, MouseOnSequence, sizeof MouseOnSequence - 1);
  else WriteAll(term.out, MouseOffSequence, sizeof MouseOffSequence - 1);
}

bool MouseTerminal() {
  const char* type = std::getenv("TERM");
  static const char* known[] = {"xterm", "screen", "tmux", "rxvt", "kitty", "alacritty", "foot", "wezterm",
                                "vte", "gnome", "konsole", "putty", "mintty", "st-"};
  if (type)
    for (const char* name : known)
      if (std::strstr(type, name)) return true;
  char* kmous = tigetstr(const_cast<char*>("kmous"));
  return kmous && kmous != reinterpret_cast<char*>(-1) && *kmous;
}

// ---- presenting ----

int PointerCell() {
  if (!term.mouseWanted || !MousePointerVisible(term.mouse)) return -1;
  return (term.mouse.y / 8) * ScreenColumns + term.mouse.x / 8;
}

// The cells as they should look: video memory with the mouse pointer laid over it.
void ComposeCells(uint8_t* cells) {
  std::memcpy(cells, term.video, Cells * 2);
  int pointer = PointerCell();
  if (pointer >= 0 && pointer < Cells) cells[pointer * 2 + 1] ^= 0x77;
}

bool CursorVisible() { return !(term.cursorStart & 0x20); }

bool TooSmall() { return LINES < ScreenRows || COLS < ScreenColumns; }

bool ScreenChanged() {
  if (term.redrawAll || term.bellPending || !term.shown.valid) return true;
  if (term.shown.tooSmall) return false;
  uint8_t cells[Cells * 2];
  ComposeCells(cells);
  if (std::memcmp(cells, term.shown.cells, sizeof cells) != 0) return true;
  if (CursorVisible() != term.shown.cursorVisible) return true;
  return CursorVisible() &&
         (term.cursorColumn != term.shown.cursorColumn || term.cursorRow != term.shown.cursorRow);
}

int PairFor(const CellStyle& style) {
  int pair = ColourPairFor(style, term.colours, COLOR_PAIRS);
  if (pair > 0 && pair < 129 && !term.pairReady[pair]) {
    int fg, bg;
    ColourPairColours(pair, term.colours, fg, bg);
    init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    term.pairReady[pair] = true;
  }
  return pair;
}

void DrawCell(int index, uint8_t ch, uint8_t attribute) {
  CellStyle style = StyleFor(attribute, term.mode, term.colours);
  int pair = PairFor(style);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= FoldedBlack(style, pair) ? A_DIM : A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.underline) attrs |= A_UNDERLINE;
  if (style.reverse) attrs |= A_REVERSE;
  wchar_t text[2] = {style.hidden ? L' ' : static_cast<wchar_t>(Cp437ToUnicode(ch)), 0};
  cchar_t cell;
  setcchar(&cell, text, attrs, static_cast<short>(pair), nullptr);
  mvadd_wch(index / ScreenColumns, index % ScreenColumns, &cell);
}

void ApplyResize() {
  if (!resizePending) return;
  resizePending = 0;
  winsize size{};
  if (ioctl(term.out, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) resizeterm(size.ws_row, size.ws_col);
  term.redrawAll = true;
}

void ShowSmallWindowNotice() {
  erase();
  mvaddnstr(0, 0, SmallWindowNotice, COLS);
  curs_set(0);
  term.shown.tooSmall = true;
  term.shown.cursorVisible = false;
}

void ShowImage() {
  if (term.redrawAll || term.shown.tooSmall || !term.shown.valid) {
    erase();
    clearok(curscr, TRUE);
    term.shown.tooSmall = false;
    std::memset(term.shown.cells, 0, sizeof term.shown.cells);
    term.shown.valid = false;
  }
  uint8_t cells[Cells * 2];
  ComposeCells(cells);
  for (int i = 0; i < Cells; ++i) {
    uint8_t ch = cells[i * 2], attribute = cells[i * 2 + 1];
    if (term.shown.valid && term.shown.cells[i * 2] == ch && term.shown.cells[i * 2 + 1] == attribute) continue;
    DrawCell(i, ch, attribute);
  }
  std::memcpy(term.shown.cells, cells, sizeof cells);
  if (CursorVisible() != term.shown.cursorVisible || !term.shown.valid) {
    curs_set(CursorVisible() ? 1 : 0);
    term.underlinePending = CursorVisible();
  }
  term.shown.cursorVisible = CursorVisible();
  term.shown.cursorColumn = term.cursorColumn;
  term.shown.cursorRow = term.cursorRow;
  move(std::clamp(term.cursorRow, 1, ScreenRows) - 1, std::clamp(term.cursorColumn, 1, ScreenColumns) - 1);
}

void PresentNow() {
  term.presentDeferred = false;
  if (!term.open) return;
  ApplyResize();
  if (TooSmall()) {
    if (term.redrawAll || !term.shown.tooSmall || !term.shown.valid) ShowSmallWindowNotice();
  } else {
    ShowImage();
  }
  term.shown.valid = true;
  term.redrawAll = false;
  refresh();
  if (term.underlinePending && !term.underlineCursor.empty()) {
    WriteAll(term.out, term.underlineCursor.data(), term.underlineCursor.size());
    term.shapeChanged = true;
  }
  term.underlinePending = false;
  if (term.bellPending) beep();
  term.bellPending = false;
  term.presentAllowance -= 1;
  term.lastActivity = NowMilliseconds();
}

bool PresentAllowed() {
  uint64_t now = NowMilliseconds();
  term.presentAllowance = std::min(PresentBurst, term.presentAllowance + static_cast<double>(now - term.allowanceAt) / FrameMs);
  term.allowanceAt = now;
  return term.presentAllowance >= 1;
}

int MsUntilPresentAllowed() {
  if (PresentAllowed()) return 0;
  return static_cast<int>((1 - term.presentAllowance) * FrameMs) + 1;
}

// Shows the image now, or as soon as the frame allows; nothing when nothing changed.
void PresentIfDue() {
  if (!term.open) return;
  ApplyResize();
  if (!ScreenChanged()) {
    term.presentDeferred = false;
    return;
  }
  if (PresentAllowed()) PresentNow();
  else term.presentDeferred = true;
}

// ---- input ----

[[noreturn]] void EndOfInput();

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

// Reads whatever input is there, without waiting. True when it made keys or mouse reports.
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

bool PumpEscTimeoutOnly() {
  static std::vector<InputEvent> events;
  events.clear();
  CheckEscTimeout(events);
  return DeliverAll(events);
}

int Remaining(uint64_t until, uint64_t now) { return until > now ? static_cast<int>(until - now) : 0; }

// Waits up to ms for input, presenting the screen first (and when a deferred present falls due).
// True when input arrived.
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

// The poll's brief wait when nothing arrived since it last looked.
void WaitUnlessArrived(uint64_t& seen) {
  uint64_t quiet = NowMilliseconds() - term.lastActivity;
  if (seen == term.arrivals)
    WaitForInput(quiet < QuickPeriodMs ? QuickWaitMs : quiet < IdlePeriodMs ? PollWaitMs : IdleWaitMs);
  seen = term.arrivals;
}

// ---- restoring the terminal ----

void AppendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (!value || value == reinterpret_cast<char*>(-1)) return;
  for (const char* p = value; *p && emergencyLength < sizeof emergencyRestore; ++p) {
    if (p[0] == '$' && p[1] == '<') {  // padding, meaningless here
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    emergencyRestore[emergencyLength++] = *p;
  }
}

// Cursor shape n as the terminal's Ss capability sets it; "" where it has none.
std::string CursorShape(int n) {
  char* ss = tigetstr(const_cast<char*>("Ss"));
  if (!ss || ss == reinterpret_cast<char*>(-1) || !*ss) return "";
  char* shape = tiparm(ss, n);
  return shape ? shape : "";
}

void PrepareEmergencyRestore() {
  emergencyLength = 0;
  std::memcpy(emergencyRestore, MouseOffSequence, sizeof MouseOffSequence - 1);
  emergencyLength = sizeof MouseOffSequence - 1;
  for (char c : term.defaultCursor)
    if (emergencyLength < sizeof emergencyRestore) emergencyRestore[emergencyLength++] = c;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
}

void OnFatalSignal(int signal) {
  if (restoreOnSignal) {
    restoreOnSignal = 0;
    WriteAll(term.out, emergencyRestore, emergencyLength);
    tcsetattr(term.in, TCSANOW, &term.found);
  }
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

void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void InstallSignalHandlers() {
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) InstallHandler(signal, OnFatalSignal);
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

bool UsingUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void ChooseColours() {
  term.colours = 0;
  if (!has_colors() || start_color() != OK) return;
  term.colours = COLORS >= 16 && COLOR_PAIRS >= 129 ? 16 : 8;
}

void ClearVideo() {
  for (int i = 0; i < Cells; ++i) {
    term.video[i * 2] = ' ';
    term.video[i * 2 + 1] = 0x07;
  }
}

[[noreturn]] void EndOfInput() {
  // The terminal has gone: end now without saving anything, as a hang-up would.
  CloseTerminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGHUP, &action, nullptr);
  raise(SIGHUP);
  _exit(129);
}

void CloseAtExit() { CloseTerminal(); }

// ---- the devices ----

struct TerminalScreen : ScreenDevice {
  uint8_t* Video() override { return term.video; }
  int StartMode() override { return term.startMode; }
  void SetMode(int mode) override {
    term.mode = mode;
    ClearVideo();
    term.cursorColumn = term.cursorRow = 1;
    term.cursorStart = mode == 7 ? 12 : 6;
    term.cursorEnd = mode == 7 ? 13 : 7;
  }
  int Mode() override { return term.mode; }
  void SetCursorPosition(int column, int row) override {
    term.cursorColumn = column;
    term.cursorRow = row;
  }
  void GetCursorPosition(int& column, int& row) override {
    column = term.cursorColumn;
    row = term.cursorRow;
  }
  void SetCursorShape(int startLine, int endLine) override {
    term.cursorStart = startLine;
    term.cursorEnd = endLine;
  }
  void GetCursorShape(int& startLine, int& endLine) override {
    startLine = term.cursorStart;
    endLine = term.cursorEnd;
  }
  void Bell() override { term.bellPending = true; }
  void Present() override { PresentIfDue(); }
  void Shutdown() override { CloseTerminal(); }
};

struct TerminalKeyboard : KeyboardDevice {
  bool KeyPressed() override {
    if (KeyWaiting()) return true;
    PumpInput();
    if (!KeyWaiting()) WaitUnlessArrived(term.keysSeen);
    return KeyWaiting();
  }
  uint8_t ReadKey() override {
    if (term.scanPending) {
      term.scanPending = false;
      return term.pendingScan;
    }
    while (term.keys.empty()) WaitForInput(BlockingWaitMs);
    KeyPair key = term.keys.front();
    term.keys.pop_front();
    if (key.ch == 0) {
      term.scanPending = true;
      term.pendingScan = key.scan;
    }
    return key.ch;
  }
  bool BufferEmpty() override {
    PumpInput();
    return term.keys.empty();
  }
  void EmptyBuffer() override { term.keys.clear(); }
  std::string TakeTypedBytes() override {
    PumpInput();
    std::string bytes;
    bytes.swap(term.typedForChild);
    return bytes;
  }
};

struct TerminalMouse : MouseDevice {
  bool Reset() override {
    if (!term.mouseCapable) return false;
    MouseResetState(term.mouse);
    term.mouseWanted = true;
    if (!term.childRunning) SetMouseReporting(true);
    return true;
  }
  void Show() override { MouseShowPointer(term.mouse); }
  void Hide() override { MouseHidePointer(term.mouse); }
  bool ButtonDown(int button) override {
    PumpInput();
    WaitUnlessArrived(term.buttonSeen[button == 0 ? 0 : 1]);
    return MouseTakeButton(term.mouse, button);
  }
  void GetPosition(int& x, int& y) override {
    PumpInput();
    x = term.mouse.x;
    y = term.mouse.y;
  }
  void SetPosition(int x, int y) override { MouseMoveTo(term.mouse, x, y); }
  int ReleaseCount(int button) override {
    PumpInput();
    return MouseTakeReleases(term.mouse, button);
  }
  void ReadMotion(int& h, int& v) override {
    PumpInput();
    MouseTakeMotion(term.mouse, h, v);
  }
};

struct TerminalClock : SpeakerClock {
  // The terminal has one sound: a falling beep rings the bell once.
  void Tone(int hertz) override {
    if (hertz <= 18 || term.sounding) return;
    term.sounding = true;
    term.bellPending = true;
  }
  void SpeakerOff() override { term.sounding = false; }
  void Delay(int ms) override {
    uint64_t deadline = NowMilliseconds() + static_cast<uint64_t>(std::max(ms, 0));
    PresentIfDue();
    for (uint64_t now = NowMilliseconds(); now < deadline; now = NowMilliseconds())
      WaitForInput(Remaining(deadline, now));
    MouseForgetUnseenClicks(term.mouse);
  }
  uint64_t NowMs() override { return NowMilliseconds(); }
};

#ifndef KESTRAL_HAVE_PTY_RUNNER
// Until the child console exists: children cannot be started.
struct NoProgramRunner : ProgramRunner {
  bool Run(const std::string&, const std::vector<std::string>&) override { return false; }
  int LastExitCode() override { return 0; }
  uint64_t AvailableMemory() override {
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
  }
};
#endif

TerminalScreen screenDevice;
TerminalKeyboard keyboardDevice;
TerminalMouse mouseDevice;
TerminalClock clockDevice;
HostFiles hostFiles;

void OnChild(bool running) {
  term.childRunning = running;
  term.typedForChild.clear();
  if (running) {
    PresentNow();
    SetMouseReporting(false);
  } else {
    if (term.mouseWanted) SetMouseReporting(true);
    term.redrawAll = true;
  }
}

ProgramRunner& Programs() {
#ifdef KESTRAL_HAVE_PTY_RUNNER
  static PtyProgramRunner runner(screenDevice, keyboardDevice, OnChild);
#else
  static NoProgramRunner runner;
  (void)OnChild;
#endif
  return runner;
}

}  // namespace

bool OpenTerminal() {
  if (term.open) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &term.found) != 0) return false;
  std::setlocale(LC_ALL, "");
  if (!UsingUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");  // the glyphs need UTF-8 output
  if (term.wake[0] < 0 && pipe2(term.wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  InstallHandler(SIGWINCH, OnResize);  // before curses, so that it keeps its hands off
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  // A terminal type without a terminfo entry here still speaks xterm, as nearly all do.
  if (!screen) screen = newterm("xterm", stdout, stdin);
  if (!screen) return false;
  set_term(screen);
  raw();
  noecho();
  nonl();
  typeahead(-1);  // never cut a refresh short because input is waiting: we read it ourselves
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  MakeRaw();
  ChooseColours();
  term.startMode = term.colours > 0 ? 3 : 7;
  term.mode = term.startMode;
  term.mouseCapable = MouseTerminal();
  term.underlineCursor = CursorShape(4);  // steady underline, as curses' normal cursor is steady
  term.defaultCursor = CursorShape(0);
  term.shapeChanged = false;
  ClearVideo();
  PrepareEmergencyRestore();
  InstallSignalHandlers();
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(CloseAtExit) == 0;
  term.redrawAll = true;
  term.shown.valid = false;
  term.open = true;
  restoreOnSignal = 1;
  return true;
}

Platform TerminalPlatform() {
  Platform p;
  p.screen = &screenDevice;
  p.keyboard = &keyboardDevice;
  p.mouse = &mouseDevice;
  p.clock = &clockDevice;
  p.files = &hostFiles;
  p.programs = &Programs();
  return p;
}

void CloseTerminal() {
  if (!term.open) return;
  restoreOnSignal = 0;
  term.open = false;
  SetMouseReporting(false);
  curs_set(1);
  endwin();
  if (term.shapeChanged) WriteAll(term.out, term.defaultCursor.data(), term.defaultCursor.size());
  tcsetattr(term.in, TCSADRAIN, &term.found);
}

}  // namespace platform
