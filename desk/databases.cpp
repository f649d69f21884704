// The firm's databases seen from the window: opening both after each
// accepted login dialog, the customer's executor address and short
// position size limits at each customer selection, and the broker assist
// fee. Every call runs off the UI thread (RunDatabaseCall): a slow or
// unreachable server never freezes the window, and the login and query
// time-outs (a setting) bound how long it waits. The calls on one
// database run one at a time, in the order they were asked for.
#include <QMetaObject>

#include <algorithm>

#include "backoffice/database.h"
#include "backoffice/database_login.h"
#include "desk/qord_dlg.h"

namespace colour = desk::colour;

namespace {

std::string Bytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace

int CQORDDlg::RunDatabaseCall(desk::DatabaseRecord& record,
                              const std::function<int(backoffice::CDBConnection&)>& call) {
  BeginEngineWait();
  if (record.calls.Busy()) {
    WriteSessionLog(QStringLiteral("%1 Database busy: the call waits for the one under way").arg(record.name), 'D',
                    'J');
  }
  backoffice::CDBConnection& connection = record.connection;
  const int result = record.calls.Run([&] { return call(connection); });
  EndEngineWait();
  // What waited goes on once the handler that asked is done.
  QMetaObject::invokeMethod(this, [this] { ReleaseHeldMessages(); }, Qt::QueuedConnection);
  return result;
}

void CQORDDlg::FillDatabaseRecords() {
  mainDatabase_.name = QStringLiteral("Main");
  replicateDatabase_.name = QStringLiteral("Replicate");
  mainDatabase_.orderManager = nullptr;
  replicateDatabase_.orderManager = nullptr;
}

bool CQORDDlg::OpenDatabase(desk::DatabaseRecord& record) {
  backoffice::DatabaseLogin login;
  std::string problem;
  if (!backoffice::LoadDatabaseLogin(backoffice::DatabaseLoginFilePath(), login, problem)) {
    AddLogLine(QString::fromLocal8Bit(problem.c_str()), colour::kRed);
    RunDatabaseCall(record, [](backoffice::CDBConnection& connection) { return backoffice::DB_Close(connection); });
    return false;
  }
  std::string error;
  const int opened = RunDatabaseCall(record, [&, driver = Bytes(record.driver), server = Bytes(record.server),
                                              port = record.port, databaseName = Bytes(record.databaseName),
                                              timeout = record.timeoutSeconds](backoffice::CDBConnection& connection) {
    connection.driver = driver;
    connection.server = server;
    connection.port = port;
    connection.databaseName = databaseName;
    connection.timeoutSeconds = timeout;
    connection.login = std::move(login);
    const int result = backoffice::DB_Open(connection, &error);
    // The login stays with the open connection only.
    std::fill(connection.login.password.begin(), connection.login.password.end(), '\0');
    connection.login = {};
    return result;
  });
  if (opened == 0) {
    WriteSessionLog(QStringLiteral("%1 Database: %2").arg(record.name, QString::fromLocal8Bit(error.c_str())), 'D',
                    'B');
  }
  return opened != 0;
}

bool CQORDDlg::ConnectMainDatabase() {
  customerExecutors_.clear();  // a new session looks every customer up again
  return OpenDatabase(mainDatabase_);
}
bool CQORDDlg::ConnectReplicateDatabase() { return OpenDatabase(replicateDatabase_); }

void CQORDDlg::DisconnectDatabases() {
  // The window closes only when no call is under way (engine waits put
  // the close off).
  backoffice::DB_Close(mainDatabase_.connection);
  backoffice::DB_Close(replicateDatabase_.connection);
}

bool CQORDDlg::ApplyBrokerAssistFeeInDatabase(const QString& execSeq, const QString& fee) {
  const std::string seq = Bytes(execSeq);
  const std::string amount = Bytes(fee);
  return RunDatabaseCall(mainDatabase_, [&, owner = mainDatabase_.orderManager](backoffice::CDBConnection& connection) {
           connection.owner = owner;
           return backoffice::DB_ApplyBrokerAssistFee(connection, seq, amount);
         }) != 0;
}

QString CQORDDlg::LookUpCustomerExecutor(const QString& customer) {
  const std::string id = Bytes(customer);
  std::string address;
  RunDatabaseCall(mainDatabase_, [&, owner = mainDatabase_.orderManager](backoffice::CDBConnection& connection) {
    connection.owner = owner;
    return backoffice::DB_FindExecutorFromSSLUserId(connection, id, address);
  });
  const QString found = QString::fromLocal8Bit(address.c_str());
  customerExecutors_[customer] = found;
  return found;
}

bool CQORDDlg::LoadShortPositionSizeLimits(const QString& customer, backoffice::ShortPositionLimits& limits) {
  const std::string id = Bytes(customer);
  backoffice::ShortPositionLimits read;
  const int complete = RunDatabaseCall(replicateDatabase_, [&](backoffice::CDBConnection& connection) {
    return backoffice::DB_GetShortPositionSizeLimit(connection, id, read);
  });
  // Limits that were not read to the end, or another customer's, are
  // never used: without a complete answer the customer has none.
  limits.clear();
  if (complete == 0) return false;
  limits = std::move(read);
  return true;
}
