#include <cstdio>

#include "platform/terminal/terminal.h"
#include "shell/program.h"

int main() {
  if (!platform::OpenTerminal()) {
    std::fprintf(stderr, "kestral: needs a terminal\n");
    return 1;
  }
  platform::InstallPlatform(platform::TerminalPlatform());
  int code = RunKestral();
  platform::CloseTerminal();
  return code;
}
