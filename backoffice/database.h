#pragma once
// The firm's two databases (the main one and its replicate) over ODBC
// (unixODBC; the driver is a setting: FreeTDS for SQL Server in
// production). Every operation calls one stored procedure with bound text
// parameters:
//
//   sp_MntTraderExecBrokerComm(exec seq, fee)   main       the fee
//   UA_GetIPAddressForSSL(customer)             main       executor address
//   usp_GetShortPositionSizeLimit(customer)     replicate  symbol, shares rows
//
// The calls block; the window runs them off its own thread. Login and
// query time-outs bound every call. One thread at a time uses a record:
// a call made while another is under way on the same record waits for it
// (ODBC drivers, FreeTDS among them, do not take two threads on one
// connection).
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "backoffice/database_rows.h"

class CKXExecutorOrderManager;

namespace backoffice {

// The database login: a configuration value of the desk, never a setting.
struct DatabaseLogin {
  std::string userId;
  std::string password;
};

// One database record. Open when both handles are there; destroying it
// closes it. Its values are set while no call runs on it.
class CDBConnection {
 public:
  CDBConnection() = default;
  ~CDBConnection();
  CDBConnection(const CDBConnection&) = delete;
  CDBConnection& operator=(const CDBConnection&) = delete;

  std::string driver = "FreeTDS";  // the ODBC driver's name (or its library's path)
  std::string server;
  std::uint32_t port = 0;  // 0: the driver's own default
  std::string databaseName;
  DatabaseLogin login;
  std::uint32_t timeoutSeconds = 5;  // login and each query
  // The order manager whose session log takes the record's lines; null
  // outside a session.
  CKXExecutorOrderManager* owner = nullptr;

  bool IsOpen() const { return environment_ != nullptr && connection_ != nullptr; }
  // The ODBC connection handle (SQLHDBC) while open.
  void* ConnectionHandle() const { return connection_; }

 private:
  friend int DB_Open(CDBConnection& record, std::string* error);
  friend int DB_Close(CDBConnection& record);
  friend int DB_ApplyBrokerAssistFee(CDBConnection& record, std::string_view execSeq, std::string_view fee);
  friend int DB_FindExecutorFromSSLUserId(CDBConnection& record, std::string_view customer, std::string& address);
  friend int DB_GetShortPositionSizeLimit(CDBConnection& record, std::string_view customer,
                                          ShortPositionLimits& limits);
  // Frees the handles; the caller holds inUse_.
  void CloseHandles();

  std::mutex inUse_;  // held by every operation for its whole length
  void* environment_ = nullptr;  // SQLHENV
  void* connection_ = nullptr;   // SQLHDBC
};

// An ODBC connection string value in braces, '}' doubled, so that no
// value can end its attribute or add another.
std::string BraceQuoted(std::string_view value);
// A value as the connection string carries it: in braces when it holds a
// character that could end its attribute or start another (';', '{', '}',
// '=') or a leading or trailing blank; plain otherwise, because some
// drivers (the PostgreSQL one among them) take the braces of a plain value
// for part of it.
std::string ConnectionValue(std::string_view value);
// "DRIVER={driver};NETWORK=dbmssocn;SERVER=..;UID=..;PWD=..;DATABASE=..;
// APP=QORD" with every value as ConnectionValue gives it, and ";PORT=n"
// after the server when a port is set. It holds the password: it is never
// logged or kept.
std::string ConnectionString(const CDBConnection& record);

// 1 connected, 0 not (an open record is closed first). On 0, *error (when
// given) receives the driver's state and message.
int DB_Open(CDBConnection& record, std::string* error = nullptr);
// Always 1.
int DB_Close(CDBConnection& record);
// 1 when the fee was recorded; 0 without owner or open record, or on failure.
int DB_ApplyBrokerAssistFee(CDBConnection& record, std::string_view execSeq, std::string_view fee);
// 1 and the address set when the customer has an executor; 0 otherwise
// (address untouched).
int DB_FindExecutorFromSSLUserId(CDBConnection& record, std::string_view customer, std::string& address);
// 1 when every row was read; 0 otherwise, with the map empty (it is left as
// it was when the record is not open).
int DB_GetShortPositionSizeLimit(CDBConnection& record, std::string_view customer, ShortPositionLimits& limits);

}  // namespace backoffice
