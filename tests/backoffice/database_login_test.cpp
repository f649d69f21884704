// The database login file: read when it is the user's own and private,
// refused otherwise, and never taken from anywhere else.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>

#include "backoffice/database_login.h"

namespace {

// Gives a test its own temporary folder, which QTemporaryDir deletes when the fixture is
// destroyed, so no login file survives into another test.
class DatabaseLoginTest : public ::testing::Test {
 protected:
  // The unnamed stream closes at the end of its statement, so the text is on disk before chmod
  // sets the mode. Repeated calls truncate and reuse the same file, which works because the modes
  // used here all leave the owner write permission.
  std::string Write(const std::string& text, unsigned mode) {
    const std::string path = folder_.filePath("login").toStdString();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  QTemporaryDir folder_;
};

TEST_F(DatabaseLoginTest, ReadsUserIdAndPasswordFromAPrivateFile) {
  backoffice::DatabaseLogin login;
  std::string problem;
  // The comment line is skipped, the carriage returns are dropped, and the password keeps its
  // semicolon, equals sign and brace as typed.
  ASSERT_TRUE(backoffice::LoadDatabaseLogin(Write("# desk login\r\nUID=desk\r\nPWD=p;w=}d\r\n", 0600), login, problem))
      << problem;
  EXPECT_EQ(login.userId, "desk");
  EXPECT_EQ(login.password, "p;w=}d");
}

TEST_F(DatabaseLoginTest, RefusesWhatOthersMayReadOrWhatNamesNoUser) {
  const struct {
    const char* text;
    unsigned mode;
    const char* problemStart;
  } cases[] = {
      {"UID=desk\nPWD=x\n", 0644, "Database login refused: "},
      {"UID=desk\nPWD=x\n", 0640, "Database login refused: "},
      {"UID=desk\nPWD=x\n", 0602, "Database login refused: "},
      {"PWD=x\n", 0600, "No database login: "},
  };
  for (const auto& c : cases) {
    // The login starts filled so that a refusal which had already stored a user id would show.
    // Mode 0602 lets others write but not read, and is refused as well.
    backoffice::DatabaseLogin login{"kept", "kept"};
    std::string problem;
    EXPECT_FALSE(backoffice::LoadDatabaseLogin(Write(c.text, c.mode), login, problem)) << c.mode;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(problem.rfind(c.problemStart, 0), 0u) << problem;
    EXPECT_EQ(login.userId, "kept");
  }
  backoffice::DatabaseLogin login;
  std::string problem;
  EXPECT_FALSE(backoffice::LoadDatabaseLogin(folder_.filePath("absent").toStdString(), login, problem));
  EXPECT_EQ(problem.rfind("No database login: ", 0), 0u) << problem;
}

TEST_F(DatabaseLoginTest, TheFileIsNamedByTheEnvironmentOrLivesInTheConfigFolder) {
  ::setenv("QORD_DATABASE_LOGIN_FILE", "/some/where/login", 1);
  EXPECT_EQ(backoffice::DatabaseLoginFilePath(), "/some/where/login");
  ::unsetenv("QORD_DATABASE_LOGIN_FILE");
  // The default folder is checked only where the environment names a config folder.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] != '\0') {
    EXPECT_EQ(backoffice::DatabaseLoginFilePath(), std::string(config) + "/Halvane Trading/QORD-database.login");
  }
}

}  // namespace
