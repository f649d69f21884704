/*
 * Checks how the desktop, log and state folders are chosen from the environment and the user-dirs
 * file, and how folders are created. The first fixture points HOME at a temporary folder and
 * clears variables that could steer the desktop lookup, then each case sets the variables or
 * writes the file it needs. The second fixture works below a temporary root and uses stat to see
 * what CreateFolder and CreateFolders left behind. The desktop cases lean on CreateFolder too,
 * since it makes the folder that holds their user-dirs file.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "temp_folder.h"

namespace {

using platform_test::TempFolder;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      // An empty optional stands for a variable that did not exist, so it is removed again rather
      // than set to an empty string.
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    // Keeps only the value from before the first change. A test that unsets HOME after SetUp has
    // set it would otherwise record the temporary path, and the destructor would put that back
    // instead of the real one.
    if (saved_.count(name) != 0) return;
    const char* value = std::getenv(name.c_str());
    // Copies the text, since the pointer from getenv may not outlast a later setenv.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

class DesktopFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no case goes on without its
    // temporary home.
    ASSERT_TRUE(home_.Valid());
    environment_.Set("HOME", home_.Path());
    environment_.Unset("XDG_DESKTOP_DIR");
    environment_.Unset("XDG_CONFIG_HOME");
    environment_.Unset("QORD_LOG_ROOT");
  }

  // The folder may exist already, and a second call replaces the file's content. A failed ASSERT
  // here ends only this helper, not the calling test.
  void WriteUserDirs(const std::string& configFolder, const std::string& content) {
    ASSERT_TRUE(platform::CreateFolder(configFolder));
    // The temporary stream closes at the end of the statement, so the content is written out
    // before DesktopFolder reads it.
    std::ofstream(configFolder + "/user-dirs.dirs") << content;
  }

  // Declared before environment_, so the old HOME is put back before the folder object is
  // destroyed.
  TempFolder home_;
  ScopedEnvironment environment_;
};

TEST_F(DesktopFolderTest, WithoutUserDirsItIsDesktopUnderHome) {
  EXPECT_EQ(platform::DesktopFolder(), home_ / "Desktop");
}

TEST_F(DesktopFolderTest, EnvironmentVariableComesFirst) {
  // The file names a different folder, so the result shows which source won.
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/FromFile\"\n");
  environment_.Set("XDG_DESKTOP_DIR", "/srv/desk");
  EXPECT_EQ(platform::DesktopFolder(), "/srv/desk");
}

TEST_F(DesktopFolderTest, EmptyEnvironmentVariableIsIgnored) {
  environment_.Set("XDG_DESKTOP_DIR", "");
  EXPECT_EQ(platform::DesktopFolder(), home_ / "Desktop");
}

// One row: the content of the file and the expected folder, given either below HOME or in full. An
// empty expectedUnderHome is not null and stands for HOME itself.
struct UserDirsCase {
  const char* name;
  const char* content;
  const char* expectedUnderHome;  // nullptr: the absolute path below
  const char* expectedAbsolute;
};

class UserDirsTest : public DesktopFolderTest, public ::testing::WithParamInterface<UserDirsCase> {};

TEST_P(UserDirsTest, ReadsTheDesktopEntry) {
  const UserDirsCase& c = GetParam();
  WriteUserDirs(home_ / ".config", c.content);
  // HOME is known only at run time, so a row holds just the part below it: "/Bureau" is appended
  // to the temporary path.
  const std::string expected = c.expectedUnderHome ? home_.Path() + c.expectedUnderHome : c.expectedAbsolute;
  EXPECT_EQ(platform::DesktopFolder(), expected);
}

// Rows expecting "/Desktop" hold no usable entry and fall back to the default. In
// AmongOthersWithComments the commented line and the longer name XDG_DESKTOP_DIR_OLD are passed
// over, while spaces around the name and the equals sign are accepted. In Escapes the file holds
// \"hi\" and \$x; the backslashes go and $x stays as plain text. The row names become part of the
// test names, so they have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, UserDirsTest,
    ::testing::Values(
        UserDirsCase{"HomeRelative", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/Schreibtisch", nullptr},
        UserDirsCase{"Absolute", "XDG_DESKTOP_DIR=\"/data/desk top\"\n", nullptr, "/data/desk top"},
        UserDirsCase{"AmongOthersWithComments",
                     "# written by xdg-user-dirs-update\n"
                     "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                     "#XDG_DESKTOP_DIR=\"$HOME/Commented\"\n"
                     "  XDG_DESKTOP_DIR = \"$HOME/Bureau\"\n"
                     "XDG_DESKTOP_DIR_OLD=\"$HOME/Old\"\n",
                     "/Bureau", nullptr},
        UserDirsCase{"LastEntryWins", "XDG_DESKTOP_DIR=\"$HOME/One\"\nXDG_DESKTOP_DIR=\"$HOME/Two\"\n", "/Two",
                     nullptr},
        UserDirsCase{"Escapes", "XDG_DESKTOP_DIR=\"$HOME/say \\\"hi\\\" \\$x\"\n", "/say \"hi\" $x", nullptr},
        UserDirsCase{"TrailingSlashDropped", "XDG_DESKTOP_DIR=\"$HOME/Desk/\"\n", "/Desk", nullptr},
        UserDirsCase{"HomeItself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "", nullptr},
        UserDirsCase{"RelativeIgnored", "XDG_DESKTOP_DIR=\"Desk\"\n", "/Desktop", nullptr},
        UserDirsCase{"OtherVariableIgnored", "XDG_DESKTOP_DIR=\"$HOMEX/Desk\"\n", "/Desktop", nullptr},
        UserDirsCase{"UnquotedIgnored", "XDG_DESKTOP_DIR=$HOME/Desk\n", "/Desktop", nullptr},
        UserDirsCase{"UnterminatedIgnored", "XDG_DESKTOP_DIR=\"$HOME/Desk\n", "/Desktop", nullptr},
        UserDirsCase{"NoEntry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/Desktop", nullptr}),
    [](const ::testing::TestParamInfo<UserDirsCase>& param) { return std::string(param.param.name); });

TEST_F(DesktopFolderTest, ConfigHomeVariablePointsAtTheFile) {
  TempFolder config;
  ASSERT_TRUE(config.Valid());
  // A decoy in the default place: reading it despite XDG_CONFIG_HOME would give Ignored.
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Ignored\"\n");
  WriteUserDirs(config.Path(), "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
  environment_.Set("XDG_CONFIG_HOME", config.Path());
  EXPECT_EQ(platform::DesktopFolder(), home_ / "Elsewhere");
}

TEST_F(DesktopFolderTest, RelativeConfigHomeIsIgnored) {
  WriteUserDirs(home_ / ".config", "XDG_DESKTOP_DIR=\"$HOME/Proper\"\n");
  environment_.Set("XDG_CONFIG_HOME", "relative/config");
  // With the relative value ignored, the lookup goes back to .config under HOME.
  EXPECT_EQ(platform::DesktopFolder(), home_ / "Proper");
}

TEST_F(DesktopFolderTest, UnknownWithoutHome) {
  environment_.Unset("HOME");
  EXPECT_EQ(platform::DesktopFolder(), "");
  // An empty HOME counts as a missing one; appending to it would give /Desktop at the root of the
  // file system.
  environment_.Set("HOME", "");
  EXPECT_EQ(platform::DesktopFolder(), "");
}

TEST_F(DesktopFolderTest, WithoutHomeOnlyAnAbsoluteEntryCounts) {
  TempFolder config;
  ASSERT_TRUE(config.Valid());
  environment_.Unset("HOME");
  environment_.Set("XDG_CONFIG_HOME", config.Path());
  // $HOME cannot be filled in here, and there is no default without it either, so the answer is
  // empty.
  WriteUserDirs(config.Path(), "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
  EXPECT_EQ(platform::DesktopFolder(), "");
  WriteUserDirs(config.Path(), "XDG_DESKTOP_DIR=\"/opt/desk\"\n");
  EXPECT_EQ(platform::DesktopFolder(), "/opt/desk");
}

TEST_F(DesktopFolderTest, LogRootIsTheOverrideOrTheDesktop) {
  // The folder has to exist, because without a desktop the log root moves to the state folder.
  ASSERT_TRUE(platform::CreateFolder(home_ / "Desktop"));
  EXPECT_EQ(platform::LogRootFolder(), home_ / "Desktop");
  environment_.Set("QORD_LOG_ROOT", "");
  EXPECT_EQ(platform::LogRootFolder(), home_ / "Desktop");
  environment_.Set("QORD_LOG_ROOT", "/var/tmp/qord-logs");
  EXPECT_EQ(platform::LogRootFolder(), "/var/tmp/qord-logs");
}

// A machine without a desktop folder keeps its logs in the state folder.
TEST_F(DesktopFolderTest, WithoutADesktopTheLogRootIsTheStateFolder) {
  environment_.Unset("XDG_STATE_HOME");
  // Asking for the log root also makes it, together with the missing .local above it, as the stat
  // below confirms.
  EXPECT_EQ(platform::LogRootFolder(), home_ / ".local/state");
  struct stat info {};
  ASSERT_EQ(::stat((home_ / ".local/state").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits that st_mode also carries; 0700 gives access to the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  environment_.Set("XDG_STATE_HOME", home_ / "state");
  EXPECT_EQ(platform::LogRootFolder(), home_ / "state");
  environment_.Set("XDG_STATE_HOME", "relative/state");
  EXPECT_EQ(platform::StateFolder(), home_ / ".local/state");
  environment_.Set("QORD_LOG_ROOT", "/var/tmp/qord-logs");
  EXPECT_EQ(platform::LogRootFolder(), "/var/tmp/qord-logs");
}

// ---- CreateFolder ----

class CreateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root_.Valid()); }

  // stat follows symbolic links, so a link to a folder counts as a folder here. mode is written
  // only on success, and the mask 07777 keeps the set-id and sticky bits, so a stray one would
  // fail an exact comparison.
  static bool IsFolder(const std::string& path, mode_t* mode = nullptr) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (mode) *mode = info.st_mode & 07777;
    return true;
  }

  platform_test::ScopedUmask umask_;
  TempFolder root_;
};

TEST_F(CreateFolderTest, MakesTheFolderWithTheMode) {
  const std::string path = root_ / "QORD";
  // Called without a mode, CreateFolder uses 0700.
  ASSERT_TRUE(platform::CreateFolder(path));
  mode_t mode = 0;
  ASSERT_TRUE(IsFolder(path, &mode));
  EXPECT_EQ(mode, 0700u);

  const std::string shared = root_ / "shared";
  ASSERT_TRUE(platform::CreateFolder(shared, 0755));
  ASSERT_TRUE(IsFolder(shared, &mode));
  EXPECT_EQ(mode, 0755u);
}

TEST_F(CreateFolderTest, ExistingFolderIsNoError) {
  const std::string path = root_ / "QORD";
  ASSERT_TRUE(platform::CreateFolder(path));
  EXPECT_TRUE(platform::CreateFolder(path));
  EXPECT_TRUE(platform::CreateFolder(root_.Path()));
}

TEST_F(CreateFolderTest, ExistingFolderIsNarrowedToTheMode) {
  const std::string path = root_ / "QORD";
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  // chmod sets the mode exactly, whereas the mode given to mkdir is cut by the umask.
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
  ASSERT_TRUE(platform::CreateFolder(path));
  mode_t mode = 0;
  ASSERT_TRUE(IsFolder(path, &mode));
  EXPECT_EQ(mode, 0700u);
}

TEST_F(CreateFolderTest, SymbolicLinkIsRefused) {
  const std::string target = root_ / "elsewhere";
  // 0755 differs from the default 0700, so a call that followed the link and narrowed its target
  // would show up in the mode.
  ASSERT_TRUE(platform::CreateFolder(target, 0755));
  const std::string link = root_ / "QORD";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(platform::CreateFolder(link));
  mode_t mode = 0;
  ASSERT_TRUE(IsFolder(target, &mode));
  EXPECT_EQ(mode, 0755u) << "the link's target is left alone";
}

TEST_F(CreateFolderTest, AnotherUsersFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  const std::string path = root_ / "QORD";
  ASSERT_TRUE(platform::CreateFolder(path));
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(platform::CreateFolder(path));
}

TEST_F(CreateFolderTest, FailureSaysWhichFolderAndWhy) {
  const std::string target = root_ / "elsewhere";
  ASSERT_TRUE(platform::CreateFolder(target));
  const std::string link = root_ / "QORD";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string file = root_ / "plain";
  std::ofstream(file) << "x";
  // The link and the file share one wording, while the last row carries the system's own text for
  // ENOENT.
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {
      {link, "Folder " + link + " refused: not a folder (a file or a symbolic link)"},
      {file, "Folder " + file + " refused: not a folder (a file or a symbolic link)"},
      {root_ / "missing/child", "Folder " + (root_ / "missing/child") + " cannot be made: No such file or directory"},
  };
  for (const auto& each : cases) {
    // Fresh for each row, so the text of one cannot pass for that of the next.
    std::string problem;
    EXPECT_FALSE(platform::CreateFolder(each.path, 0700, &problem)) << each.path;
    EXPECT_EQ(problem, each.problem);
  }
  std::string problem;
  EXPECT_TRUE(platform::CreateFolder(target, 0700, &problem));
  EXPECT_EQ(problem, "") << "nothing to say on success";
}

TEST_F(CreateFolderTest, MakesTheMissingFoldersAbove) {
  const std::string path = root_ / "a/b/c";
  // None of a, b and c exists yet, so three levels have to be made; the second call finds them all
  // there and still succeeds.
  ASSERT_TRUE(platform::CreateFolders(path));
  EXPECT_TRUE(IsFolder(path));
  EXPECT_TRUE(platform::CreateFolders(path));
}

TEST_F(CreateFolderTest, FailsWhereNoFolderCanBe) {
  const std::string file = root_ / "plain";
  std::ofstream(file) << "x";
  EXPECT_FALSE(platform::CreateFolder(file)) << "an existing file is not a folder";
  EXPECT_FALSE(platform::CreateFolder(root_ / "missing/child")) << "one level only";
  // The failed call must not leave the parent behind.
  EXPECT_FALSE(IsFolder(root_ / "missing"));
  EXPECT_FALSE(platform::CreateFolder(""));
}

}  // namespace
