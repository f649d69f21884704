#pragma once
// A private settings file for one test: QORD_SETTINGS_FILE points into a
// fresh temporary folder, removed with the file when the test ends.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <cstdlib>
#include <string>

#include "platform/temp_folder.h"

namespace backoffice_test {

using ScratchFolder = platform_test::TempFolder;

class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Valid());
    file_ = folder_.Path() + "/settings.ini";
    ::setenv("QORD_SETTINGS_FILE", file_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("QORD_SETTINGS_FILE"); }

  QString FileText() const {
    QFile file(QString::fromStdString(file_));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
  }

  ScratchFolder folder_;
  std::string file_;
};

}  // namespace backoffice_test
