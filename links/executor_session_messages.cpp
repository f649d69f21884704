/*
 * Builds the fixed-position LOGON and LOGOUT records and classifies lines that come back. Both
 * builders start from the same blank record and write fields by position, so a position no field
 * covers goes out as a blank. Nothing here keeps state between calls.
 */
#include "links/executor_session_messages.h"

#include "links/fixed_width.h"

namespace executor_session {

namespace {

namespace pos {
constexpr std::size_t kLoginId = 20, kPassword = 50, kKeyword = 72, kAutoCancel = 99, kSourceCode = 100,
                      kVersion = 116, kLineEnd = 124;
// The logon response.
constexpr std::size_t kExecutorId = 100, kExecutorIdWidth = 12;
}  // namespace pos

constexpr std::size_t kPasswordWidth = 10;

Message BlankMessage() {
  Message message;
  message.fill(' ');
  // CR and LF take positions 124 and 125, the last of the 126 bytes, so fields must end by 123.
  message[pos::kLineEnd] = '\r';
  message[pos::kLineEnd + 1] = '\n';
  return message;
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

Message BuildLogon(const LogonFields& fields) {
  Message message = BlankMessage();
  links::PutLeft(message.data(), pos::kLoginId, 6, fields.loginId);
  links::PutLeft(message.data(), pos::kPassword, kPasswordWidth, fields.password);
  links::PutLeft(message.data(), pos::kKeyword, 5, "LOGON");
  message[pos::kAutoCancel] = fields.autoCancelAtLogoff ? 'Y' : 'N';
  links::PutLeft(message.data(), pos::kSourceCode, pos::kVersion - pos::kSourceCode, fields.sourceCode);
  links::PutLeft(message.data(), pos::kVersion, pos::kLineEnd - pos::kVersion, fields.version);
  return message;
}

Message BuildLogout(std::string_view loginId, char autoCancelMark) {
  Message message = BlankMessage();
  links::PutLeft(message.data(), pos::kLoginId, 7, loginId);
  links::PutLeft(message.data(), pos::kKeyword, 6, "LOGOUT");
  message[pos::kAutoCancel] = autoCancelMark;
  return message;
}

Message MaskPassword(Message logon) {
  // All ten positions are blanked first, since five stars alone would leave the tail of a longer
  // password. The by-value parameter keeps the caller's message intact.
  std::fill_n(logon.begin() + pos::kPassword, kPasswordWidth, ' ');
  links::PutLeft(logon.data(), pos::kPassword, kPasswordWidth, "*****");
  return logon;
}

bool IsLogonResponse(std::string_view line) {
  return links::TrimLeadingBlanks(line).starts_with("LOGON") || line.find("LOGON+") != std::string_view::npos;
}

// The line end goes before the blanks: "PING  \r\n" becomes "PING  ", then "PING".
bool IsHeartbeat(std::string_view line) { return links::TrimTrailingBlanks(WithoutLineEnd(line)).ends_with("PING"); }

std::string LogonResponseExecutorId(std::string_view line) {
  const std::string_view content = links::UpToNul(WithoutLineEnd(line));
  // substr throws when its start lies past the text. A 105-character line passes and yields
  // positions 100-104.
  if (content.size() <= pos::kExecutorId) return {};
  return std::string(links::TrimBlanks(content.substr(pos::kExecutorId, pos::kExecutorIdWidth)));
}

}  // namespace executor_session
