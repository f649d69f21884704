#pragma once
// The configuration server's users: login checks, password expiry and the
// password change policy. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sim/scenario.h"

namespace sim {

// How the server treats one user's logins and password changes.
struct UserPolicy {
  std::string password;
  std::optional<int> expiry_days;  // none: "D|S|"; n: "D|E|n" (0 expired, -1 must change)
  LoginRefusal refusal = LoginRefusal::kNone;
  std::optional<std::string> password_reply;  // forced reply after "P|": "S", "O", "X|n"
  bool locked = false;                        // "D|L|" and "P|X|-5"
};

struct PasswordRules {
  size_t min_length = 6;
  bool allow_special = false;
  int lockout_after = 3;  // wrong old passwords in a row; 0 = never lock
};

class UserDirectory {
 public:
  UserDirectory(const Scenario& scenario);

  // The login reply ("D|S|", "D|E|5", "D|U|", "D|P|", "D|L|", "D|M|", ...).
  std::string LoginReply(std::string_view login, std::string_view password) const;
  // The password change reply ("P|S", "P|O", "P|X|-n"); a change that is
  // accepted takes effect at once and clears the password expiry.
  std::string ChangePassword(std::string_view login, std::string_view old_password,
                             std::string_view new_password);
  // True when `password` is the user's password cut to `length` characters
  // (the quote server gets the first 10).
  bool CheckPassword(std::string_view login, std::string_view password, size_t length) const;

  void SetPolicy(std::string_view login, const UserPolicy& policy);
  std::optional<UserPolicy> Policy(std::string_view login) const;
  void SetRules(const PasswordRules& rules);

 private:
  struct Entry {
    UserPolicy policy;
    int wrong_old_passwords = 0;
  };
  std::string NewPasswordFault(std::string_view login, std::string_view old_password,
                               std::string_view new_password) const;

  mutable std::mutex mutex_;
  std::map<std::string, Entry> users_;  // by upper-case login
  PasswordRules rules_;
};

// Compares without an early exit, so the time taken does not tell how much
// of a password matched.
bool SecretEquals(std::string_view a, std::string_view b);

// True for passwords that are easy to guess for this login.
bool IsPredictablePassword(std::string_view login, std::string_view password);

}  // namespace sim
