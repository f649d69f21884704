#pragma once
// The window pointed at the test database cluster (scripts/test-database):
// its settings, and the database login in a private file of the test.
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "backoffice/settings_table.h"
#include "support/test_database.h"

namespace desktest {

// Points both databases at the cluster (or at `port` instead of its own)
// and writes the login file with the given mode.
class TestDatabaseLogin {
 public:
  explicit TestDatabaseLogin(unsigned mode = 0600) {
    info_ = test_database::Info();
    path_ = folder_.filePath(QStringLiteral("database.login")).toStdString();
    {
      std::ofstream file(path_);
      file << "UID=" << info_["user"] << "\nPWD=" << info_["password"] << "\n";
    }
    ::chmod(path_.c_str(), mode);
    ::setenv("QORD_DATABASE_LOGIN_FILE", path_.c_str(), 1);
    const backoffice::SettingsKey root = backoffice::SettingsKey::Root();
    namespace setting = backoffice::setting;
    root.Write(setting::kSqlServerIp, QString::fromStdString(info_["server"]));
    root.Write(setting::kSqlServerIpReplicate, QString::fromStdString(info_["server"]));
    root.Write(setting::kSqlServerDbName, QString::fromStdString(info_["database"]));
    root.Write(setting::kDatabaseDriver, QString::fromStdString(info_["driver"]));
    SetPort(static_cast<std::uint32_t>(std::strtoul(info_["port"].c_str(), nullptr, 10)));
    root.Write(setting::kDatabaseTimeoutSeconds, 5);
  }
  ~TestDatabaseLogin() { ::unsetenv("QORD_DATABASE_LOGIN_FILE"); }
  TestDatabaseLogin(const TestDatabaseLogin&) = delete;
  TestDatabaseLogin& operator=(const TestDatabaseLogin&) = delete;

  bool Available() const { return !info_.empty(); }
  const std::string& Path() const { return path_; }
  std::string Password() { return info_["password"]; }
  void SetPort(std::uint32_t port) const {
    backoffice::SettingsKey::Root().Write(backoffice::setting::kDatabasePort, port);
  }

 private:
  QTemporaryDir folder_;
  std::map<std::string, std::string> info_;
  std::string path_;
};

}  // namespace desktest
