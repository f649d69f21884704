#pragma once
// The configuration server link's own texts: the login and password change
// messages, their masked log form, the replies the link answers itself
// (login "D|", password "P|", heartbeat "1|"), and the local machine's
// addresses and name that the login carries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace config_link {

// ---- outbound ----

struct LoginFields {
  std::string_view loginId;
  std::string_view password;
  std::string_view version;
  std::string_view addressList;   // LocalAddressList()
  std::string_view computerName;  // ComputerName()
  std::string_view sourceCode;
};
// "L|%s|%s|%s|%s%s;|%s@", or "W|..." when re-logging in after a reconnect.
std::string BuildLoginMessage(const LoginFields& fields, bool relogin);
// "W|%s|%s|%s|%s|@": the second login after "already logged in".
std::string BuildTakeOverMessage(std::string_view loginId, std::string_view password, std::string_view version,
                                 std::string_view serverAddress);
// "Q|%s|%s@".
std::string BuildQuitOtherMessage(std::string_view loginId, std::string_view password);
// "P|%s|%s|%s@".
std::string BuildPasswordChangeMessage(std::string_view user, std::string_view oldPassword,
                                       std::string_view newPassword);

// The message as the session log may show it: the password of an L, W or
// Q message replaced by "*****", a password change shown as its text up to
// the user's '|' followed by "*****|*****"; any other message unchanged.
std::string MaskForLog(std::string_view message);

// The addresses of the interfaces that are up, not loopback and multicast,
// in the system's order: the first followed by '|', every further one by
// ';'. Empty when there is none.
std::string LocalAddressList();
// The machine's name, up to 99 characters, without any character that
// cannot travel in a message field.
std::string ComputerName();
// Takes out every character that cannot travel in a message field.
std::string WithoutUnsafeCharacters(std::string_view text);

// ---- inbound replies the link handles itself ----

// A "D|" login reply: the login state it stands for (0 for a kind the link
// does not know) and, for "D|E|", the days until the password expires.
struct LoginReply {
  int state = 0;
  int days = 0;
  char kind = 0;  // the letter after "D|"
};
LoginReply ParseLoginReply(std::string_view message);

// The password change result of a "P|O", "P|S" or "P|X|n" reply, or 0 when
// the message is none of them.
int PasswordReplyResult(std::string_view message);

// The answer number of a heartbeat request's date and time
// ("year:month:day:hour:minute:second", local time): seconds since
// 1970-01-01 00:00 UTC. Nothing for a text that does not parse or lies
// outside 2015-2100 and the usual ranges.
std::optional<std::int64_t> HeartbeatAnswer(std::string_view dateTime);

// ---- the link's address text ----

// "address port" as Connect takes it ("%s %u"): the address before the
// first blank (at most 19 characters) and the number after it.
bool ParseAddressAndPort(std::string_view text, std::string& address, std::uint32_t& port);

// Overwrites a text that held a secret before it goes.
void WipeText(std::string& text);

}  // namespace config_link
