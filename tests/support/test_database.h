#pragma once
// The throwaway PostgreSQL cluster that scripts/test-database starts for
// the test run (a ctest fixture): where it is and how to log in to it.
#include <cstdlib>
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

}  // namespace test_database
