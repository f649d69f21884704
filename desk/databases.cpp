// The firm's databases seen from the window: opening both after each
// accepted login dialog, the customer's executor address and short
// position size limits at each customer selection, and the broker assist
// fee. Every call runs off the UI thread (RunDatabaseCall): a slow or
// unreachable server never freezes the window, and the login and query
// time-outs (a setting) bound how long it waits.
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <thread>

#include "backoffice/database.h"
#include "backoffice/database_login.h"
#include "desk/qord_dlg.h"

namespace colour = desk::colour;

namespace {

std::string Bytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace

int CQORDDlg::RunDatabaseCall(const std::function<int()>& call) {
  int result = 0;
  QEventLoop wait;
  BeginEngineWait();
  std::thread worker([&] {
    result = call();
    QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
  });
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  EndEngineWait();
  // What waited goes on once the handler that asked is done.
  QMetaObject::invokeMethod(this, [this] { ReleaseHeldMessages(); }, Qt::QueuedConnection);
  return result;
}

void CQORDDlg::FillDatabaseRecords() {
  mainDatabase_.orderManager = nullptr;
  replicateDatabase_.orderManager = nullptr;
}

bool CQORDDlg::OpenDatabase(desk::DatabaseRecord& record, const QString& name) {
  backoffice::CDBConnection& connection = record.connection;
  backoffice::DB_Close(connection);
  std::string problem;
  if (!backoffice::LoadDatabaseLogin(backoffice::DatabaseLoginFilePath(), connection.login, problem)) {
    AddLogLine(QString::fromLocal8Bit(problem.c_str()), colour::kRed);
    return false;
  }
  connection.driver = Bytes(record.driver);
  connection.server = Bytes(record.server);
  connection.port = record.port;
  connection.databaseName = Bytes(record.databaseName);
  connection.timeoutSeconds = record.timeoutSeconds;
  std::string error;
  const int opened = RunDatabaseCall([&] { return backoffice::DB_Open(connection, &error); });
  // The login stays with the open connection only.
  std::fill(connection.login.password.begin(), connection.login.password.end(), '\0');
  connection.login = {};
  if (opened == 0) {
    WriteSessionLog(QStringLiteral("%1 Database: %2").arg(name, QString::fromLocal8Bit(error.c_str())), 'D', 'B');
  }
  return opened != 0;
}

bool CQORDDlg::ConnectMainDatabase() {
  customerExecutors_.clear();  // a new session looks every customer up again
  return OpenDatabase(mainDatabase_, QStringLiteral("Main"));
}
bool CQORDDlg::ConnectReplicateDatabase() { return OpenDatabase(replicateDatabase_, QStringLiteral("Replicate")); }

void CQORDDlg::DisconnectDatabases() {
  backoffice::DB_Close(mainDatabase_.connection);
  backoffice::DB_Close(replicateDatabase_.connection);
}

bool CQORDDlg::ApplyBrokerAssistFeeInDatabase(const QString& execSeq, const QString& fee) {
  backoffice::CDBConnection& connection = mainDatabase_.connection;
  connection.owner = mainDatabase_.orderManager;
  const std::string seq = Bytes(execSeq);
  const std::string amount = Bytes(fee);
  return RunDatabaseCall([&] { return backoffice::DB_ApplyBrokerAssistFee(connection, seq, amount); }) != 0;
}

QString CQORDDlg::LookUpCustomerExecutor(const QString& customer) {
  backoffice::CDBConnection& connection = mainDatabase_.connection;
  connection.owner = mainDatabase_.orderManager;
  const std::string id = Bytes(customer);
  std::string address;
  RunDatabaseCall([&] { return backoffice::DB_FindExecutorFromSSLUserId(connection, id, address); });
  const QString found = QString::fromLocal8Bit(address.c_str());
  customerExecutors_[customer] = found;
  return found;
}

bool CQORDDlg::LoadShortPositionSizeLimits(const QString& customer) {
  backoffice::CDBConnection& connection = replicateDatabase_.connection;
  const std::string id = Bytes(customer);
  backoffice::ShortPositionLimits limits;
  const int read =
      RunDatabaseCall([&] { return backoffice::DB_GetShortPositionSizeLimit(connection, id, limits); });
  // Limits that were not read to the end, or another customer's, are
  // never used: without a complete answer the customer has none.
  shortPositionLimits_.clear();
  if (read == 0) return false;
  shortPositionLimits_ = std::move(limits);
  return true;
}
