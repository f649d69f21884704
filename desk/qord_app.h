#pragma once
// CQORDApp: the application object. It runs the whole program: the
// product name and client version, the settings root, and one modal run of
// the main window.
#include <QString>

class CQORDApp {
 public:
  // String table entries.
  static constexpr const char* kVersionString = "QORD 2.1.28";  // entry 1
  static constexpr const char* kProductString = "QORD";         // entry 3

  CQORDApp();

  // Runs the program; false, so that the application ends with the dialog.
  bool InitInstance();

  const QString& ProductName() const { return productName_; }
  // The program's exit code: 0, or the scripted smoke run's result.
  int ExitCode() const { return exitCode_; }
  const QString& ClientVersion() const { return clientVersion_; }

  // The client version: the version string from its last blank on, blank
  // included (" 2.1.28").
  static QString ClientVersionOf(const QString& versionString);

 private:
  QString productName_;
  QString clientVersion_;
  int exitCode_ = 0;
};
