/*
 * Decides the reply to logins and password changes from a table of users, filled from the scenario
 * and changeable while serving. Each public method after construction takes mutex_ and looks the
 * user up by upper-case login. A password change passes the lock check, then the old password,
 * then either a forced reply or the rules for new passwords, and only "P|S" stores anything. Wrong
 * old passwords are counted per user and can lock the entry, which later logins and quote password
 * checks then see.
 */
#include "sim/config_users.h"

#include <cctype>
#include <cstdlib>

namespace sim {

namespace {

constexpr size_t kMaxNewPasswordLength = 19;

// The enumerator's value is itself the letter sent, so kLocked gives "D|L|"; a new refusal needs
// its letter as its value.
std::string LoginReplyFor(LoginRefusal refusal) {
  return std::string("D|") + static_cast<char>(refusal) + "|";
}

// Anything but a letter or digit is special, including a space. The cast is needed because isalnum
// is undefined for negative char values.
bool HasSpecialCharacters(std::string_view password) {
  for (const char c : password) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// True when each character differs from the one before by step: "ABCDEF" for 1, "654321" for -1,
// "111111" for 0. Text of fewer than two characters always passes.
bool IsRun(std::string_view text, int step) {
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] - text[i - 1] != step) return false;
  }
  return true;
}

}  // namespace

bool SecretEquals(std::string_view a, std::string_view b) {
  // Starts at 1 for unequal lengths, so "AB" and "ABC" differ although the loop compares only the
  // two shared characters.
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  const size_t length = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < length; ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

bool IsPredictablePassword(std::string_view login, std::string_view password) {
  static const char* const kCommon[] = {"PASSWORD", "PASSWORD1", "QWERTY", "LETMEIN",
                                        "WELCOME",  "ABC123",    "111111", "123123"};
  const std::string upper = UpperCase(password);
  const std::string upper_login = UpperCase(login);
  // An empty login must be left out, since an empty string is found in every password. For login
  // JOHN, "myjohn7" is refused.
  if (!upper_login.empty() && upper.find(upper_login) != std::string::npos) return true;
  for (const char* common : kCommon) {
    if (upper == common) return true;
  }
  return IsRun(upper, 0) || IsRun(upper, 1) || IsRun(upper, -1);
}

UserDirectory::UserDirectory(const Scenario& scenario) {
  rules_.min_length = scenario.server.password_min_length;
  rules_.allow_special = scenario.server.password_allow_special;
  rules_.lockout_after = scenario.server.password_lockout;
  for (const auto& user : scenario.users) {
    // The key is taken as written, while lookups convert to upper case, so scenario logins must
    // already be upper case.
    Entry& entry = users_[user.login];
    entry.policy.password = user.password;
    entry.policy.expiry_days = user.expiry_days;
    entry.policy.refusal = user.refusal;
    entry.policy.password_reply = user.password_reply;
    // A locked user also needs this flag, because ChangePassword and CheckPassword look at it and
    // not at the refusal.
    entry.policy.locked = user.refusal == LoginRefusal::kLocked;
  }
}

std::string UserDirectory::LoginReply(std::string_view login, std::string_view password) const {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(UpperCase(login));
  if (found == users_.end()) return LoginReplyFor(LoginRefusal::kUnknownUser);
  const UserPolicy& policy = found->second.policy;
  // The password is checked before the lock and the refusal, so a wrong one gets the same reply
  // whatever state the user is in. Wrong logins are not counted towards the lockout.
  if (!SecretEquals(password, policy.password)) return LoginReplyFor(LoginRefusal::kWrongPassword);
  if (policy.locked) return LoginReplyFor(LoginRefusal::kLocked);
  if (policy.refusal != LoginRefusal::kNone) return LoginReplyFor(policy.refusal);
  if (policy.expiry_days) return "D|E|" + std::to_string(*policy.expiry_days);
  return "D|S|";
}

std::string UserDirectory::ChangePassword(std::string_view login, std::string_view old_password,
                                          std::string_view new_password) {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(UpperCase(login));
  if (found == users_.end()) return "P|X|-1";
  Entry& entry = found->second;
  if (entry.policy.locked) return "P|X|-5";
  if (!SecretEquals(old_password, entry.policy.password)) {
    ++entry.wrong_old_passwords;
    // With a limit of 3, the third wrong old password in a row still gets "P|O" but sets the lock,
    // and the next attempt gets "P|X|-5".
    if (rules_.lockout_after > 0 && entry.wrong_old_passwords >= rules_.lockout_after) {
      entry.policy.locked = true;
    }
    return "P|O";
  }
  // The right old password ends the row, even if the new password is then refused.
  entry.wrong_old_passwords = 0;
  // A forced reply skips the rules: "S" accepts any new password and stores it below, while "X|7"
  // gives "P|X|7" and changes nothing.
  std::string reply = entry.policy.password_reply ? "P|" + *entry.policy.password_reply
                                                  : NewPasswordFault(login, old_password, new_password);
  if (reply.empty()) reply = "P|S";
  if (reply == "P|S") {
    entry.policy.password = std::string(new_password);
    entry.policy.expiry_days.reset();
  }
  return reply;
}

// Runs with mutex_ already held by ChangePassword and must not lock it again. The first broken
// rule decides: with a minimum of 6, "AB_" gets -2 for its length, not -3. Empty means no fault.
std::string UserDirectory::NewPasswordFault(std::string_view login, std::string_view old_password,
                                            std::string_view new_password) const {
  if (new_password.empty() || new_password.size() > kMaxNewPasswordLength) return "P|X|-1";
  if (new_password == old_password) return "P|X|-6";
  if (new_password.size() < rules_.min_length) return "P|X|-2";
  if (!rules_.allow_special && HasSpecialCharacters(new_password)) return "P|X|-3";
  if (IsPredictablePassword(login, new_password)) return "P|X|-4";
  return {};
}

bool UserDirectory::CheckPassword(std::string_view login, std::string_view password,
                                  size_t length) const {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(UpperCase(login));
  if (found == users_.end() || found->second.policy.locked) return false;
  const std::string& stored = found->second.policy.password;
  // Only the stored password is cut, so with length 10 a stored password of 12 characters matches
  // its first 10 and not the full 12. A shorter one is compared whole.
  return SecretEquals(password, std::string_view(stored).substr(0, length));
}

// Adds the user if the login is new. Clearing the count gives a user unlocked this way the full
// number of attempts again.
void UserDirectory::SetPolicy(std::string_view login, const UserPolicy& policy) {
  std::lock_guard lock(mutex_);
  Entry& entry = users_[UpperCase(login)];
  entry.policy = policy;
  entry.wrong_old_passwords = 0;
}

std::optional<UserPolicy> UserDirectory::Policy(std::string_view login) const {
  std::lock_guard lock(mutex_);
  const auto found = users_.find(UpperCase(login));
  if (found == users_.end()) return std::nullopt;
  return found->second.policy;
}

// Counts already reached are kept, so a lower limit can lock a user at the next wrong old
// password.
void UserDirectory::SetRules(const PasswordRules& rules) {
  std::lock_guard lock(mutex_);
  rules_ = rules;
}

}  // namespace sim
