#pragma once
// The database login (user id and password, the same for both databases)
// is a configuration value of the desk, kept in a per-user file of its own
// and never in the settings: two lines "UID=<user id>" and "PWD=<password>"
// in $QORD_DATABASE_LOGIN_FILE, else in
// <XDG config folder>/Halvane Trading/QORD-database.login. The file must be
// the user's own and readable by nobody else (mode 0600 or stricter).
#include <string>

#include "backoffice/database.h"

namespace backoffice {

// The login file's path; empty when no folder is known.
std::string DatabaseLoginFilePath();

// Reads the login; false, with the reason in *problem, when the file is
// missing, others may read it, or it names no user id.
bool LoadDatabaseLogin(const std::string& path, DatabaseLogin& login, std::string& problem);

}  // namespace backoffice
