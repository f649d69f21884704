#pragma once
// The throwaway PostgreSQL cluster that scripts/test-database starts for
// the test run (a ctest fixture): where it is and how to log in to it.
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdlib>
#include <vector>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "backoffice/database.h"

namespace test_database {

// The values of the cluster's information file ($QORD_TEST_DATABASE);
// empty when there is none.
inline std::map<std::string, std::string> Info() {
  std::map<std::string, std::string> values;
  const char* path = std::getenv("QORD_TEST_DATABASE");
  if (path == nullptr) return values;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// A record pointed at the cluster's database with its login.
inline void PointAtCluster(backoffice::CDBConnection& record) {
  auto info = Info();
  record.driver = info["driver"];
  record.server = info["server"];
  record.port = static_cast<std::uint32_t>(std::strtoul(info["port"].c_str(), nullptr, 10));
  record.databaseName = info["database"];
  record.login.userId = info["user"];
  record.login.password = info["password"];
  record.timeoutSeconds = 5;
}

// The fees recorded for an exec seq, in order, read back through an open
// record's connection.
inline std::vector<std::string> FeesOf(backoffice::CDBConnection& record, const std::string& execSeq) {
  std::vector<std::string> fees;
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(record.ConnectionHandle()), &statement) != SQL_SUCCESS) {
    return fees;
  }
  SQLLEN length = static_cast<SQLLEN>(execSeq.size());
  SQLBindParameter(statement, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, execSeq.size(), 0,
                   const_cast<char*>(execSeq.c_str()), length, &length);
  const char* query = "SELECT fee FROM broker_assist_fees WHERE exec_seq = ? ORDER BY row_order";
  if (SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS))) {
    std::array<char, 256> fee{};
    SQLLEN feeLength = 0;
    SQLBindCol(statement, 1, SQL_C_CHAR, fee.data(), fee.size(), &feeLength);
    while (SQL_SUCCEEDED(SQLFetch(statement))) fees.emplace_back(fee.data());
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return fees;
}

// The first column of the first row a query gives, as a number; -1 when
// it gives none. A '?' in the query takes the parameter.
inline long long QueryNumber(backoffice::CDBConnection& record, const char* query, const std::string& parameter = {}) {
  long long number = -1;
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(record.ConnectionHandle()), &statement) != SQL_SUCCESS) {
    return number;
  }
  SQLLEN parameterLength = static_cast<SQLLEN>(parameter.size());
  if (std::string_view(query).find('?') != std::string_view::npos) {
    SQLBindParameter(statement, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, parameter.size() + 1, 0,
                     const_cast<char*>(parameter.c_str()), parameterLength, &parameterLength);
  }
  if (SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS)) &&
      SQL_SUCCEEDED(SQLFetch(statement))) {
    SQLBIGINT value = 0;
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(SQLGetData(statement, 1, SQL_C_SBIGINT, &value, sizeof value, &length)) &&
        length != SQL_NULL_DATA) {
      number = value;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return number;
}

// The server that answers late: while one of these lives (or until
// Release), UA_GetIPAddressForSSL for the customer LATE<n> waits at the
// server. It holds the advisory lock (4242, n) on a connection of its own.
class LateAnswer {
 public:
  explicit LateAnswer(int n) : n_(n) {
    PointAtCluster(holder_);
    holding_ = backoffice::DB_Open(holder_) == 1 && Query("SELECT 1 FROM pg_advisory_lock(4242, " + Key() + ")") == 1;
  }
  ~LateAnswer() { Release(); }
  LateAnswer(const LateAnswer&) = delete;
  LateAnswer& operator=(const LateAnswer&) = delete;

  bool Holding() const { return holding_; }
  std::string Customer() const { return "LATE" + std::to_string(n_); }
  // How many calls for the customer wait at the server now.
  long long CallsWaiting() {
    return Query("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND classid = 4242 "
                 "AND objid = " + Key());
  }
  void Release() {
    if (holding_) Query("SELECT 1 FROM pg_advisory_unlock(4242, " + Key() + ")");
    holding_ = false;
  }
  // When the server answered the customer last (seconds since the epoch);
  // -1 before it did.
  double AnsweredAt() {
    return static_cast<double>(QueryNumber(holder_,
                                           "SELECT (extract(epoch FROM max(answered_at)) * 1000000)::bigint "
                                           "FROM late_answers WHERE customer_id = ?",
                                           Customer())) /
           1e6;
  }

 private:
  std::string Key() const { return std::to_string(n_); }
  long long Query(const std::string& query) { return QueryNumber(holder_, query.c_str()); }

  int n_;
  backoffice::CDBConnection holder_;
  bool holding_ = false;
};

// When the last fee for an exec seq was recorded (seconds since the
// epoch); negative when there is none.
inline double FeeRecordedAt(backoffice::CDBConnection& record, const std::string& execSeq) {
  return static_cast<double>(QueryNumber(
             record,
             "SELECT (extract(epoch FROM max(recorded_at)) * 1000000)::bigint FROM broker_assist_fees "
             "WHERE exec_seq = ?",
             execSeq)) /
         1e6;
}

}  // namespace test_database
