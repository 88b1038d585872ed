// The terminal platform on a pseudo-terminal of the test's own: what it sends for the cursor.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/terminal/terminal.h"

namespace {

// Runs the terminal platform in a child on an 80 x 25 pseudo-terminal: the cursor gets the
// given shape and is presented, then the terminal is handed back. Returns all it wrote.
std::string TerminalOutput(int startLine, int endLine) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    if (!platform::OpenTerminal()) _exit(2);
    platform::Platform p = platform::TerminalPlatform();
    p.screen->SetCursorPosition(5, 3);
    p.screen->SetCursorShape(startLine, endLine);
    p.screen->Present();
    platform::CloseTerminal();
    _exit(0);
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return output;
}

const std::string Underline = "\x1b[4 q";
const std::string DefaultShape = "\x1b[0 q";

TEST(TerminalCursor, ShownCursorIsAnUnderlineAndTheShapeIsHandedBack) {
  std::string output = TerminalOutput(6, 7);
  size_t underline = output.find(Underline);
  ASSERT_NE(underline, std::string::npos) << "no underline cursor requested";
  EXPECT_NE(output.find(DefaultShape, underline), std::string::npos) << "the shape is not set back at the end";
}

TEST(TerminalCursor, HiddenCursorChangesNoShape) {
  std::string output = TerminalOutput(32, 8);
  EXPECT_EQ(output.find(Underline), std::string::npos);
  EXPECT_NE(output.find("\x1b[?25l"), std::string::npos) << "the cursor is hidden";
}

}  // namespace
