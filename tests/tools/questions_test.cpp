// unzip asks on the terminal for a password and before replacing a file or
// extracting a VMS file. In Kestral's menus pkunzip runs on a pseudo-terminal,
// where such a question would wait for ever: every run that could raise one
// must end by itself, with pkunzip's code, and no question shown.
#include "tools_fixture.h"
#include "zip_maker.h"

namespace tools_test {
namespace {

constexpr auto kBound = std::chrono::seconds(20);

// The version needed names VMS: unzip elsewhere asks before extracting it.
std::string VmsArchive() {
  std::string bytes = MakeZip({{"vms.txt", "from VMS\r\n"}}).bytes;
  bytes[bytes.find("PK\x01\x02") + 7] = 2;
  return bytes;
}

TEST_F(ToolsTest, NoQuestionOfUnzipStopsARunOnTheConsole) {
  MakeSources();
  ASSERT_EQ(Pkzip({"-sSECRET", "ENC.ZIP", "notes.doc"}).code, 0);
  ASSERT_EQ(Pkzip({"PLAIN.ZIP", "notes.doc"}).code, 0);
  WriteFile(root / "src/Quarterly report 2024.pdf", "figures\r\n");
  ASSERT_EQ(Pkzip({"-sSECRET", "LONG.ZIP", "Quarterly report 2024.pdf"}).code, 0);
  WriteFile(root / "src/VMS.ZIP", VmsArchive());
  WriteFile(root / "have/notes.doc", "mine\r\n");
  struct Case {
    const char* question;
    std::vector<std::string> args;
    int code;
    const char* shows;
  };
  const Case cases[] = {
      {"password, extracting", {"src/ENC.ZIP", "x/"}, 1, "give the password with -s"},
      {"password, testing", {"-t", "src/ENC.ZIP"}, 1, "give the password with -s"},
      {"password, a long name", {"-t", "src/LONG.ZIP"}, 1, "...rly report 2024.pdf is encrypted: give the password with -s"},
      {"password, a wrong one", {"-t", "-sWRONG", "src/ENC.ZIP"}, 1, "Warning!"},
      {"replace", {"src/PLAIN.ZIP", "have/"}, 0, "(already exists)"},
      {"VMS format", {"src/VMS.ZIP", "vms/"}, 0, "Extracting: vms.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    std::vector<std::string> argv = {kToolsDir + "/pkunzip.exe"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Result run = RunOnConsole(argv, root, kBound);
    EXPECT_FALSE(run.timedOut) << "it waits for an answer:\n" << run.output;
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_TRUE(Contains(run.output, c.shows)) << run.output;
    for (const char* prompt : {"password:", "[y]es", "(y/n", "Extract anyway"})
      EXPECT_FALSE(Contains(run.output, prompt)) << run.output;
  }
  EXPECT_EQ(ReadFile(root / "have/notes.doc"), "mine\r\n");
  EXPECT_EQ(ReadFile(root / "vms/vms.txt"), "from VMS\r\n");
  EXPECT_FALSE(fs::exists(root / "x/notes.doc"));
}

}  // namespace
}  // namespace tools_test
