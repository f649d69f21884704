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

}  // namespace test_database
