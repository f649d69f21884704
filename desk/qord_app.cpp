#include "desk/qord_app.h"

#include <QGuiApplication>

#include "desk/qord_dlg.h"
#include "desk/smoke_run.h"

CQORDApp::CQORDApp() = default;

QString CQORDApp::ClientVersionOf(const QString& versionString) {
  const qsizetype blank = versionString.lastIndexOf(u' ');
  return blank < 0 ? QString() : versionString.mid(blank);
}

bool CQORDApp::InitInstance() {
  // The settings root ("Software\Halvane Trading\QORD") is the settings
  // store's own; the application names only label the program.
  QCoreApplication::setOrganizationName(QStringLiteral("Halvane Trading"));
  QCoreApplication::setApplicationName(QString::fromLatin1(kProductString));
  // The desktop's menu entry (and its icon) for the window.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.halvanetrading.QORD"));
  productName_ = QString::fromLatin1(kProductString);
  clientVersion_ = ClientVersionOf(QString::fromLatin1(kVersionString));

  CQORDDlg window(clientVersion_);
  std::unique_ptr<desk::SmokeRun> smoke = desk::SmokeRun::FromEnvironment(window);
  window.DoModal();
  if (smoke) exitCode_ = smoke->Result();
  return false;
}
