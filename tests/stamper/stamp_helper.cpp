// A stamping process for the tests that kill one midway: stamps one archive with the host's
// files, as the program does, and ends as the terminal does on SIGTERM (the pending work file
// removed, the signal raised again). It writes one byte to standard output as the stamp starts.
//   stamp_helper DIR ARCHIVE COMMENT unnamed|named
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "defaults/defaults.h"
#include "platform/console.h"
#include "platform/fake/fake_platform.h"
#include "platform/work_files.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "stamper/stamper.h"

namespace {
void OnTerminate(int signal) {
  platform::RemovePendingWorkFile();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}
}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  if (argc != 5) return 2;
  static platform::FakePlatform fake;
  fake.files.unnamedFiles = std::string(argv[4]) == "unnamed";
  fake.Install();
  ConsoleInit();
  SelectTextMode();
  MouseEnabled = false;
  AllocateScreenStore();
  ScreenLevel = 1;
  Defaults[ZipProgramDir] = Defaults[ZipTargetDir] = argv[1];
  size_t length = std::strlen(argv[3]);
  if (length > CommentLimit) return 2;
  std::memcpy(CommentText, argv[3], length);
  CommentLength = static_cast<uint16_t>(length);
  BatchRun = true;  // no pause for a key after the rewrite
  // Tells the test on standard output that the stamp starts now.
  if (write(1, "s", 1) != 1) return 2;
  return RewriteArchiveComment(argv[2]) == StampOutcome::Rewritten ? 0 : 1;
}
