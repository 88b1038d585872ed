// Kept aliases: a file keeps the alias it was listed or used under while it exists under its
// name, whatever happens beside it; and the scan that reads births only where a shown name can
// take its number lists what reading every birth lists.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "dos/alias_record.h"
#include "dos/dos_names.h"
#include "dos/dos_short_form.h"
#include "file_window_fixture.h"
#include "files/bound_names.h"

namespace fs = std::filesystem;

namespace {
struct KeptAliasesTest : FileWindowTest {
  // The files' aliases as a listing shows them, by real name and inode.
  std::map<std::pair<std::string, ino_t>, std::string> Listing(const std::string& dir) {
    std::map<std::pair<std::string, ino_t>, std::string> shown;
    int count = ScanDirectory(tempDir + dir, "*.*", TagForZip);
    std::vector<std::string> reals;
    fake.files.ListDirectory(tempDir + dir, [&](const std::string& name) {
      if (fs::is_regular_file(tempDir + dir + name)) reals.push_back(name);
      return true;
    });
    std::vector<std::string> listed = Listed();
    EXPECT_EQ(int(listed.size()), count);
    for (const std::string& real : reals) {
      // What a stand-in resolves each listed name to is the file the listing showed.
      std::string alias;
      for (const std::string& name : listed)
        if (dos::HostPath(tempDir + dir + name) == tempDir + dir + real) alias = name;
      EXPECT_FALSE(alias.empty()) << real << " is not listed, or not found from its alias";
      shown[{real, Inode(tempDir + dir + real)}] = alias;
    }
    return shown;
  }
  static ino_t Inode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }
  void Replace(const std::string& path, const std::string& bytes) {  // as sed -i does
    WriteFile(path + ".new", bytes);
    fs::rename(path + ".new", path);
  }
};
}  // namespace

TEST_F(KeptAliasesTest, EveryAliasHandedOutStaysWhateverHappensBeside) {
  std::string dir = "churn/";
  MakeFiles(dir, {"Project Alpha.txt", "Project Beta.txt", "Project Gamma.txt", "Project Delta.txt"});
  auto before = Listing(dir);
  std::string betaAlias = before[{"Project Beta.txt", Inode(tempDir + dir + "Project Beta.txt")}];
  std::string setting = "churn/" + betaAlias;  // a setting, a typed name: text
  std::string beta = tempDir + dir + "Project Beta.txt";
  struct Step {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"delete the oldest", [&] { fs::remove(tempDir + dir + "Project Alpha.txt"); }},
      {"a newcomer", [&] { WriteFile(tempDir + dir + "Project Epsilon.txt", "e"); }},
      {"rewrite one", [&] { Replace(tempDir + dir + "Project Gamma.txt", "new gamma"); }},
      {"rename one", [&] { fs::rename(tempDir + dir + "Project Delta.txt", tempDir + dir + "Project Omega.txt"); }},
      {"another newcomer", [&] { WriteFile(tempDir + dir + "Project Zeta.txt", "z"); }},
      {"a real name of an alias's form", [&] { WriteFile(tempDir + dir + "PROJEC~9.TXT", "real"); }},
  };
  for (const Step& step : steps) {
    step.act();
    auto now = Listing(dir);
    std::set<std::string> aliases;
    for (auto& [file, alias] : now) {
      EXPECT_TRUE(aliases.insert(dos::UpperCase(alias)).second) << step.what << ": twice " << alias;
      auto earlier = before.find(file);
      if (earlier != before.end()) {
        EXPECT_EQ(alias, earlier->second) << step.what << ": " << file.first;
      }
      if (!dos::IsShortName(file.first)) {
        EXPECT_FALSE(fs::exists(tempDir + dir + alias) && dos::HostPath(tempDir + dir + alias) == tempDir + dir + alias)
            << step.what << ": the alias " << alias << " is a real name";
      }
    }
    // The text entered before reaches the same file while it is there.
    EXPECT_EQ(dos::HostPath(tempDir + setting), beta) << step.what;
    before = now;
  }
  // A newcomer takes the lowest number free: Alpha's, once Alpha has gone.
  EXPECT_EQ((before[{"Project Epsilon.txt", Inode(tempDir + dir + "Project Epsilon.txt")}]), "PROJEC~1.TXT");
  EXPECT_EQ(dos::AliasRecordPath().rfind(tempDir.substr(0, tempDir.size() - 1) + "-state/", 0), 0u)
      << "the test's own state directory";
}

TEST_F(KeptAliasesTest, APickOrTextOfAFileGoneOrReplacedReachesNoOtherFile) {
  std::string dir = tempDir + "pick/";
  MakeFiles("pick/", {"Comment Alpha.txt", "Comment Beta.txt"});
  ASSERT_EQ(ScanDirectory(dir, "*.txt", PickTextFile), 2);
  std::string betaForm = dos::ShortForm(dir + "Comment Beta.txt");
  std::string betaName = betaForm.substr(betaForm.rfind('/') + 1);
  ASSERT_EQ(betaName, "COMMEN~2.TXT");
  fs::remove(dir + "Comment Alpha.txt");
  ScanDirectory(dir, "*.txt", PickTextFile);
  EXPECT_EQ(dos::HostPath(dir + betaName), dir + "Comment Beta.txt") << "the other kept its alias";
  EXPECT_EQ(BoundName(dir, betaName), betaName);
  Replace(dir + "Comment Beta.txt", "other text");
  std::string bound = BoundName(dir, betaName);
  EXPECT_NE(dos::HostPath(dir + bound), dir + "Comment Beta.txt") << "a replaced pick is missing";
  EXPECT_FALSE(fs::exists(dir + bound));
}

TEST_F(KeptAliasesTest, WithoutTheRecordTheAliasesAreTheBirthOrderOnes) {
  setenv("XDG_STATE_HOME", (tempDir + "unwritable/state").c_str(), 1);
  WriteFile(tempDir + "unwritable", "a file, so no directory can be made under it");
  MakeFiles("plain/", {"Report One.doc", "Report Two.doc", "Report Three.doc"});
  ScanDirectory(tempDir + "plain/", "*.*", TagForZip);
  fs::remove(tempDir + "plain/Report One.doc");
  ScanDirectory(tempDir + "plain/", "*.*", TagForZip);
  std::vector<std::string> names;
  fake.files.ListDirectory(tempDir + "plain/", [&](const std::string& name) {
    if (name[0] != '.') names.push_back(name);
    return true;
  });
  EXPECT_EQ(Listed(), dos::ListedNames(names, dos::BirthIn(tempDir + "plain/")));
}

TEST(AliasRecord, ItsTextReadsBackAndBadLinesAreLeftOut) {
  dos::KeptDirectory directory{7, 42, 1000, {{"Odd name\n% 1.txt", 99, -5, "ODDNAM~1.TXT"}, {"b", 1, 2, "B~1"}}};
  std::string text = dos::AliasRecordText({directory});
  std::vector<dos::KeptDirectory> back = dos::ParseAliasRecord(text);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].aliases.size(), 2u);
  EXPECT_EQ(back[0].aliases[0].name, "Odd name\n% 1.txt");
  EXPECT_EQ(back[0].aliases[0].birth, -5);
  std::string damaged = text + "A 1 2 NOTANALIAS x\nA 1 2 B~2 a/b\nA x 2 B~3 c\nA 1 2 C~1 d";
  EXPECT_EQ(dos::ParseAliasRecord(damaged)[0].aliases.size(), 2u);
  EXPECT_TRUE(dos::ParseAliasRecord("not a record\n" + text).empty());
}

// The scan reads a birth only where a shown name may take its number; reading every birth
// (every name wanted) must list the same.
TEST_F(KeptAliasesTest, TheLazyScanListsWhatTheFullScanLists) {
  auto numbered = [](const std::string& stem, int from, int to, const std::string& ext) {
    std::vector<std::string> names;
    for (int i = from; i <= to; ++i) names.push_back(stem + std::to_string(i) + ext);
    return names;
  };
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> folders;   // never listed in this mode, numbered all the same
  } cases[] = {
      {"mixed stems", [&] {
         auto n = numbered("Holiday photo ", 1, 40, ".jpeg");
         for (auto& s : numbered("Report ", 1, 30, ".doc")) n.push_back(s);
         for (auto& s : numbered("x", 1, 20, ".txt")) n.push_back(s);
         for (auto& s : numbered("Quarterly ", 1, 5, ".pdf")) n.push_back(s);
         return n;
       }(), {}},
      {"one stem past level 1 beside an unlisted name of its level-2 family",
       numbered("Reports ", 1, 14, ".doc"), {"Reporx 1.doc", "Reporx 2.doc"}},
      {"a real name of an alias's form", [&] {
         auto n = numbered("Reports ", 1, 12, ".doc");
         n.push_back("REPORT~2.DOC");
         n.push_back("REPOR~11.DOC");
         return n;
       }(), {"Reporz 1.doc"}},
      {"more than a window", numbered("Many names of one stem ", 1, 300, ".dat"), {"Many other.dat"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string dir = "lazy" + std::to_string(++k) + "/";
    // The unlisted ones born first: they come before the others in their family's order.
    fs::create_directories(tempDir + dir);
    for (const std::string& folder : c.folders) fs::create_directory(tempDir + dir + folder);
    MakeFiles(dir, c.files);
    int count = ScanDirectory(tempDir + dir, "*.*", TagForZip);
    std::vector<std::string> all, shown;
    fake.files.ListDirectory(tempDir + dir, [&](const std::string& name) {
      if (name != "." && name != "..") all.push_back(name);
      return true;
    });
    std::vector<std::string> full = dos::ListedNames(all, dos::BirthIn(tempDir + dir));
    for (size_t i = 0; i < all.size() && shown.size() < ScanListSize; ++i)
      if (fs::is_regular_file(tempDir + dir + all[i])) shown.push_back(full[i]);
    EXPECT_EQ(count, int(shown.size())) << c.what;
    EXPECT_EQ(Listed(), shown) << c.what;
  }
}

// A pick is bound when picked: a later listing that shows a newcomer under the alias of a picked
// file that has gone does not make the pick that newcomer.
TEST_F(KeptAliasesTest, APickStaysBoundWhenALaterListingGivesItsAliasToANewcomer) {
  std::string dir = tempDir + "picks/";
  for (const char* name : {"Quarterly A.zip", "Quarterly B.zip", "Quarterly C.zip"}) {
    MakeFiles("picks/", {name});
    usleep(20000);
  }
  fake.input.Key(KeyEnter);
  Select(PickArchive, "picks/");
  std::string picked = Trimmed(result);
  std::string real = dos::HostPath(dir + picked);
  ASSERT_NE(real, dir + picked) << "a long name was picked";
  EXPECT_EQ(PickedPath(dir + picked), dir + picked) << "there: the alias leads to it";
  fs::remove(real);
  usleep(20000);
  MakeFiles("picks/", {"Quarterly new.zip"});
  ScanDirectory(dir, "*.zip", PickArchive);  // another window lists the directory again
  ASSERT_EQ(dos::HostPath(dir + picked), dir + "Quarterly new.zip") << "the newcomer took the number";
  EXPECT_EQ(PickedName(dir, picked), picked + "/");
  EXPECT_FALSE(fs::exists(dir + PickedName(dir, picked)));
  EXPECT_FALSE(fs::exists(PickedPath(dir + picked)));
}

// The record holds at most KeptAliasesMost aliases: the directories changed longest ago go first.
TEST_F(KeptAliasesTest, TheRecordIsBoundedByDroppingTheDirectoriesUsedLongestAgo) {
  std::vector<dos::KeptDirectory> many;
  for (int d = 0; d < 17; ++d) {
    dos::KeptDirectory directory{1, uint64_t(100 + d), int64_t(1000 + d), {}};
    for (int i = 1; i <= 256; ++i)
      directory.aliases.push_back({"Name " + std::to_string(i) + ".txt", uint64_t(i), i, "NAME" + std::to_string(i % 9 + 1) + "~1.TXT"});
    many.push_back(directory);
  }
  fs::create_directories(fs::path(dos::AliasRecordPath()).parent_path());
  WriteFile(dos::AliasRecordPath(), dos::AliasRecordText(many));
  MakeFiles("bound/", {"Long name here.txt"});
  ScanDirectory(tempDir + "bound/", "*.*", TagForZip);
  std::vector<dos::KeptDirectory> kept = dos::ParseAliasRecord(ReadFile(dos::AliasRecordPath()));
  size_t total = 0;
  for (const dos::KeptDirectory& directory : kept) total += directory.aliases.size();
  EXPECT_LE(total, dos::KeptAliasesMost);
  EXPECT_EQ(dos::KeptAliasesOf(tempDir + "bound/").size(), 1u) << "the directory just listed is kept";
  ASSERT_FALSE(kept.empty());
  for (const dos::KeptDirectory& directory : kept) EXPECT_NE(directory.inode, 100u) << "the oldest went first";
  EXPECT_FALSE(fs::exists(dos::AliasRecordPath() + ".new")) << "no work file is left";
}
