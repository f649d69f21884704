/*
 * Opens ODBC connections from a record's settings and runs stored procedures on them. DB_Open
 * builds the connection string, connects, and stores both handles in the record only once the
 * connection stands. An operation then takes the record's lock, creates a Statement, binds its
 * columns and parameters, executes, and copies out what it fetched before the statement is freed.
 * Lines for the session log go through the record's owner. Handles are released in the reverse of
 * the order in which they were made.
 */
#include "backoffice/database.h"

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"

namespace backoffice {

namespace {

constexpr std::size_t kCompletedConnectionLength = 512;
// The column buffers include the terminating NUL, so a symbol, for example, keeps at most 47
// characters.
constexpr std::size_t kAddressBuffer = 64;
constexpr std::size_t kSymbolBuffer = 48;
constexpr std::size_t kSharesBuffer = 32;

// SQL_SUCCESS_WITH_INFO counts as success, so a driver's warning, such as a value cut to its
// buffer, does not fail the call.
bool Succeeded(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

// The first diagnostic record of a handle: "state: message".
std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  // Five characters of SQLSTATE and the terminator.
  SQLCHAR state[6] = {};
  SQLINTEGER nativeError = 0;
  std::array<SQLCHAR, 256> message{};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetDiagRec(type, handle, 1, state, &nativeError, message.data(),
                               static_cast<SQLSMALLINT>(message.size()), &length))) {
    return "no diagnostic";
  }
  return std::string(reinterpret_cast<const char*>(state)) + ": " + reinterpret_cast<const char*>(message.data());
}

void WriteLog(const CDBConnection& record, const std::string& text, char category, char level) {
  // Without an order manager the line is dropped, so a record can be used outside a session.
  if (record.owner == nullptr || record.owner->Impl() == nullptr) return;
  record.owner->Impl()->WriteLog(text.c_str(), category, level);
}

// A statement on the record's connection, closed and freed when it goes.
class Statement {
 public:
  // A failed allocation leaves the null handle, so callers check Allocated before they bind or
  // call.
  explicit Statement(SQLHDBC connection, std::uint32_t timeoutSeconds) {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle_))) {
      handle_ = SQL_NULL_HSTMT;
      return;
    }
    SQLSetStmtAttr(handle_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)),
                   0);
  }
  // Callers create the statement after taking the record's lock, so it is freed while the lock is
  // still held and before the connection can be closed.
  ~Statement() {
    if (handle_ == SQL_NULL_HSTMT) return;
    SQLFreeStmt(handle_, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Allocated() const { return handle_ != SQL_NULL_HSTMT; }
  SQLHSTMT Handle() const { return handle_; }

  // Binds the texts as the call's input parameters, in order, and runs it.
  template <std::size_t N>
  bool Call(const char* callText, const std::array<std::string_view, N>& parameters) {
    // ODBC keeps pointers to the texts and lengths and reads them at execution, so binding and
    // executing stay together in this function while the array is alive.
    std::array<SQLLEN, N> lengths{};
    for (std::size_t i = 0; i < N; ++i) {
      lengths[i] = static_cast<SQLLEN>(parameters[i].size());
      // A parameter's column size may not be 0, also for an empty text.
      const SQLULEN columnSize = parameters[i].empty() ? 1 : parameters[i].size();
      // Parameters are numbered from 1. The explicit length means a view needs no terminator:
      // "8812" binds with size 4 and length 4, an empty text with size 1 and length 0. The ""
      // stands in for the null pointer an empty view may carry.
      const SQLRETURN bound = SQLBindParameter(
          handle_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, columnSize, 0,
          const_cast<char*>(parameters[i].empty() ? "" : parameters[i].data()), lengths[i], &lengths[i]);
      if (!Succeeded(bound)) return false;
    }
    return Succeeded(SQLExecDirect(handle_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(callText)), SQL_NTS));
  }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// A bound text column: its buffer and length indicator.
template <std::size_t N>
struct TextColumn {
  std::array<char, N> text{};
  SQLLEN length = 0;

  // The driver writes into text and length at each later fetch, so the object must neither move
  // nor go away while rows are being read.
  bool Bind(SQLHSTMT statement, SQLUSMALLINT column) {
    return Succeeded(SQLBindCol(statement, column, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(N), &length));
  }
  // The fetched value (NULL reads as empty; a cut value keeps what fitted).
  std::string_view Value() const {
    if (length == SQL_NULL_DATA || length < 0) return {};
    // For a cut value the driver reports the full length: 60 characters in a 48-byte buffer give
    // length 60, and the minimum brings that back to the 47 that are there.
    const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(length), N - 1);
    return std::string_view(text.data(), strnlen(text.data(), size));
  }
};

// The rows of usp_GetShortPositionSizeLimit as they are fetched.
class FetchedLimitRows : public ShortPositionLimitRows {
 public:
  explicit FetchedLimitRows(SQLHSTMT statement) : statement_(statement) {}
  bool Bind() { return symbol_.Bind(statement_, 1) && shares_.Bind(statement_, 2); }
  // The views point into the column buffers and the next fetch overwrites them, so a caller copies
  // what it wants to keep.
  Fetch Next(std::string_view& symbol, std::string_view& shares) override {
    const SQLRETURN fetched = SQLFetch(statement_);
    if (fetched == SQL_NO_DATA) return Fetch::kNoMoreRows;
    if (!Succeeded(fetched)) return Fetch::kError;
    symbol = symbol_.Value();
    shares = shares_.Value();
    return Fetch::kRow;
  }

 private:
  SQLHSTMT statement_;
  TextColumn<kSymbolBuffer> symbol_;
  TextColumn<kSharesBuffer> shares_;
};

}  // namespace

CDBConnection::~CDBConnection() { DB_Close(*this); }

// Doubling keeps an inner brace from ending the value: a}b becomes {a}}b}.
std::string BraceQuoted(std::string_view value) {
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted.push_back('{');
  for (const char c : value) {
    quoted.push_back(c);
    if (c == '}') quoted.push_back('}');
  }
  quoted.push_back('}');
  return quoted;
}

std::string ConnectionValue(std::string_view value) {
  // For example, "p;w" becomes "{p;w}" and "a " becomes "{a }", while "desk" and an empty value
  // stay as they are.
  const bool risky = value.find_first_of(";{}=") != std::string_view::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  return risky ? BraceQuoted(value) : std::string(value);
}

std::string ConnectionString(const CDBConnection& record) {
  std::string text =
      "DRIVER=" + BraceQuoted(record.driver) + ";NETWORK=dbmssocn;SERVER=" + ConnectionValue(record.server);
  if (record.port != 0) text += ";PORT=" + std::to_string(record.port);  // a number: nothing to quote
  text += ";UID=" + ConnectionValue(record.login.userId) + ";PWD=" + ConnectionValue(record.login.password) +
          ";DATABASE=" + ConnectionValue(record.databaseName) + ";APP=QORD";
  return text;
}

// The record is closed first and gets its handles last, so after a failure it reads as not open.
// The error text is set only when the connect itself fails, not when a handle cannot be allocated.
int DB_Open(CDBConnection& record, std::string* error) {
  const std::lock_guard use(record.inUse_);
  // DB_Close would take the same mutex again, and std::mutex is not re-entrant, so the handles are
  // closed directly.
  record.CloseHandles();
  SQLHENV environment = SQL_NULL_HENV;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) return 0;
  // ODBC wants the version declared before a connection handle can be allocated from the
  // environment.
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC connection = SQL_NULL_HDBC;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return 0;
  }
  const auto timeout = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(record.timeoutSeconds));
  // The login time-out has to be in place before the connect it limits.
  SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, timeout, 0);
  SQLSetConnectAttr(connection, SQL_ATTR_CONNECTION_TIMEOUT, timeout, 0);

  std::string text = ConnectionString(record);
  // The completed string holds the password as well: it is received only
  // because the call wants somewhere to put it, and wiped at once.
  std::array<SQLCHAR, kCompletedConnectionLength> completed{};
  SQLSMALLINT completedLength = 0;
  const SQLRETURN connected =
      SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLSMALLINT>(text.size()),
                       completed.data(), static_cast<SQLSMALLINT>(completed.size()), &completedLength,
                       SQL_DRIVER_NOPROMPT);
  // Writes through a volatile pointer cannot be dropped as dead stores, which plain writes to
  // buffers that are not read again could be.
  volatile SQLCHAR* wipe = completed.data();
  for (std::size_t i = 0; i < completed.size(); ++i) wipe[i] = 0;
  volatile char* wipeText = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) wipeText[i] = 0;
  if (!Succeeded(connected)) {
    // The diagnostic belongs to the connection handle, so it is read before that handle is freed.
    if (error != nullptr) *error = Diagnostic(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return 0;
  }
  record.environment_ = environment;
  record.connection_ = connection;
  return 1;
}

// ODBC requires this order: disconnect, free the connection, then free its environment. Setting
// the pointers to null makes a second call do nothing and IsOpen answer false.
void CDBConnection::CloseHandles() {
  if (connection_ != nullptr) {
    SQLDisconnect(static_cast<SQLHDBC>(connection_));
    SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(connection_));
    connection_ = nullptr;
  }
  if (environment_ != nullptr) {
    SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(environment_));
    environment_ = nullptr;
  }
}

int DB_Close(CDBConnection& record) {
  // Waits for an operation under way on the record, so its connection is not closed beneath it.
  const std::lock_guard use(record.inUse_);
  record.CloseHandles();
  return 1;
}

int DB_ApplyBrokerAssistFee(CDBConnection& record, std::string_view execSeq, std::string_view fee) {
  const std::lock_guard use(record.inUse_);
  if (record.owner == nullptr || !record.IsOpen()) return 0;
  Statement statement(static_cast<SQLHDBC>(record.ConnectionHandle()), record.timeoutSeconds);
  if (!statement.Allocated()) return 0;
  // The {call ...} form is the ODBC escape that the driver translates for its database; the
  // question marks take the array's texts in order.
  const bool recorded = statement.Call("{call sp_MntTraderExecBrokerComm(?, ?)}", std::array{execSeq, fee});
  // Success and failure are both logged with the execution's sequence, but without the fee.
  WriteLog(record, std::string(recorded ? "sp_MntTraderExecBrokerComm " : "sp_MntTraderExecBrokerComm failed: ") +
                       std::string(execSeq) + "\n",
           'D', 'J');
  return recorded ? 1 : 0;
}

int DB_FindExecutorFromSSLUserId(CDBConnection& record, std::string_view customer, std::string& address) {
  const std::lock_guard use(record.inUse_);
  if (record.owner == nullptr) return 0;
  WriteLog(record, "Finding SSL Customer's Executor\n", 'D', 'I');
  if (!record.IsOpen()) {
    WriteLog(record, "(DB_FindExecutorFromSSLUserId) DB Open Failed\n", 'D', 'J');
    return 0;
  }
  const std::string customerText(customer);
  WriteLog(record, "UA_GetIPAddressForSSL " + customerText + "\n", 'D', 'J');
  Statement statement(static_cast<SQLHDBC>(record.ConnectionHandle()), record.timeoutSeconds);
  if (!statement.Allocated()) return 0;
  TextColumn<kAddressBuffer> column;
  if (!column.Bind(statement.Handle(), 1)) return 0;
  if (!statement.Call("{call UA_GetIPAddressForSSL(?)}", std::array{customer})) return 0;
  // Only the first row is read; no row at all counts as no executor.
  if (!Succeeded(SQLFetch(statement.Handle()))) return 0;
  // Assigned only after a successful fetch, so earlier failures leave the caller's address alone.
  // A NULL column reads as an empty address and still returns 1.
  address = std::string(WithoutTrailingBlanks(column.Value()));
  WriteLog(record, customerText + "'s executor is " + address + "\n", 'D', 'J');
  return 1;
}

int DB_GetShortPositionSizeLimit(CDBConnection& record, std::string_view customer, ShortPositionLimits& limits) {
  const std::lock_guard use(record.inUse_);
  // No owner is needed here, because this call writes nothing to the session log.
  if (!record.IsOpen()) return 0;
  limits.clear();
  Statement statement(static_cast<SQLHDBC>(record.ConnectionHandle()), record.timeoutSeconds);
  if (!statement.Allocated()) return 0;
  FetchedLimitRows rows(statement.Handle());
  // The columns are bound before the call, so the first fetch already finds its buffers.
  if (!rows.Bind()) return 0;
  if (!statement.Call("{call usp_GetShortPositionSizeLimit(?)}", std::array{customer})) return 0;
  return ReadShortPositionLimits(rows, limits) ? 1 : 0;
}

}  // namespace backoffice
