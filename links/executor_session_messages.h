#pragma once
// The executor link's own messages: LOGON and LOGOUT (126 bytes each), the
// executor's logon response and its "PING" heartbeat.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace executor_session {

inline constexpr std::size_t kMessageSize = 126;
using Message = std::array<char, kMessageSize>;

struct LogonFields {
  std::string_view loginId;     // up to 6 characters
  std::string_view password;    // up to 10 characters
  bool autoCancelAtLogoff = false;
  std::string_view sourceCode;  // "AT" or "BO"
  std::string_view version;     // "1.30.24"
};

Message BuildLogon(const LogonFields& fields);
Message BuildLogout(std::string_view loginId, char autoCancelMark);
// The LOGON as the session log shows it: "*****" where the password stands.
Message MaskPassword(Message logon);

// A line whose first non-blank characters are "LOGON", or that holds
// "LOGON+" anywhere.
bool IsLogonResponse(std::string_view line);
// A line whose last four non-blank characters (before its line end) are "PING".
bool IsHeartbeat(std::string_view line);
// Positions 100-111 of a logon response without their blanks; empty when blank.
std::string LogonResponseExecutorId(std::string_view line);

}  // namespace executor_session
