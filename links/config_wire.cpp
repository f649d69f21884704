/*
 * Turns login and password data into '|'-separated texts ended by '@', and the server's short
 * replies into numbers. The builders join their fields as given, so a field must already be free
 * of '|' and '@'. MaskForLog relies on the builders' layout, in which the password is the third
 * field of L, W and Q messages, so the two must change together. No function keeps state between
 * calls.
 */
#include "links/config_wire.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "links/config_fields.h"

namespace config_link {

namespace {

constexpr std::string_view kMask = "*****";
constexpr std::size_t kLongestComputerName = 99;
constexpr std::size_t kLongestServerAddress = 19;

// Adds up the sizes first so that the text is allocated once; growing it step by step could leave
// copies of a password in freed memory.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// The message with its third '|'-separated field (ended by '|' or '@')
// replaced by the mask.
std::string MaskThirdField(std::string_view message) {
  // For "Q|u1|pw@" first is 1, second is 4 and the field ends at 7, which gives "Q|u1|*****@".
  const std::size_t first = message.find('|');
  const std::size_t second = first == std::string_view::npos ? first : message.find('|', first + 1);
  if (second == std::string_view::npos) return std::string(message);
  std::size_t end = message.find_first_of("|@", second + 1);
  if (end == std::string_view::npos) end = message.size();
  return Joined({message.substr(0, second + 1), kMask, message.substr(end)});
}

// Drops everything after the user's '|', the closing '@' included: "P|u1|old|new@" becomes
// "P|u1|*****|*****". Without a second '|' nothing after "P|" is shown.
std::string MaskPasswordChange(std::string_view message) {
  const std::size_t first = message.find('|');
  const std::size_t second = first == std::string_view::npos ? first : message.find('|', first + 1);
  if (second == std::string_view::npos) return Joined({message.substr(0, 2), kMask});
  return Joined({message.substr(0, second + 1), kMask, "|", kMask});
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

std::string BuildLoginMessage(const LoginFields& f, bool relogin) {
  // The address list brings its own separators, so none is added before the computer name: "a|b;"
  // and "PC1" give "a|b;PC1;|".
  return Joined({relogin ? "W|" : "L|", f.loginId, "|", f.password, "|", f.version, "|", f.addressList,
                 f.computerName, ";|", f.sourceCode, "@"});
}

std::string BuildTakeOverMessage(std::string_view loginId, std::string_view password, std::string_view version,
                                 std::string_view serverAddress) {
  return Joined({"W|", loginId, "|", password, "|", version, "|", serverAddress, "|@"});
}

std::string BuildQuitOtherMessage(std::string_view loginId, std::string_view password) {
  return Joined({"Q|", loginId, "|", password, "@"});
}

std::string BuildPasswordChangeMessage(std::string_view user, std::string_view oldPassword,
                                       std::string_view newPassword) {
  return Joined({"P|", user, "|", oldPassword, "|", newPassword, "@"});
}

std::string MaskForLog(std::string_view message) {
  if (message.size() < 2 || message[1] != '|') return std::string(message);
  switch (message[0]) {
    case 'L':
    case 'W':
    case 'Q':
      return MaskThirdField(message);
    case 'P':
      return MaskPasswordChange(message);
    default:
      return std::string(message);
  }
}

std::string LocalAddressList() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owned(list, &freeifaddrs);
  std::string text;
  bool first = true;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const unsigned flags = entry->ifa_flags;
    if ((flags & IFF_UP) == 0 || (flags & IFF_LOOPBACK) != 0 || (flags & IFF_MULTICAST) == 0) continue;
    sockaddr_in address{};
    // Copied out instead of read through a cast pointer, which avoids alignment and aliasing
    // problems.
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    char dotted[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted) == nullptr) continue;
    text.append(dotted);
    text.push_back(first ? '|' : ';');
    first = false;
  }
  return text;
}

std::string WithoutUnsafeCharacters(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    if (IsSafeWireField(std::string_view(&c, 1))) safe.push_back(c);
  }
  return safe;
}

std::string ComputerName() {
  char name[kLongestComputerName + 1] = {};
  if (gethostname(name, sizeof name) != 0) return {};
  // POSIX leaves open whether a name cut to fit is terminated, so the last byte is set here.
  name[kLongestComputerName] = '\0';
  return WithoutUnsafeCharacters(name);
}

LoginReply ParseLoginReply(std::string_view message) {
  LoginReply reply;
  if (message.size() < 3) return reply;
  reply.kind = message[2];
  switch (reply.kind) {
    case 'S': reply.state = 1; break;
    case 'E':
      reply.state = 2;
      // "D|E|7" gives 7; with nothing from index 4 on, the days are 0.
      reply.days = message.size() > 4 ? LeadingInt(message.substr(4)) : 0;
      break;
    case 'M': reply.state = 3; break;
    case 'U': reply.state = 4; break;
    case 'P': reply.state = 5; break;
    case 'V': reply.state = 6; break;
    case 'R': reply.state = 17; break;
    case 'L': reply.state = 20; break;
    default: break;
  }
  return reply;
}

int PasswordReplyResult(std::string_view message) {
  if (message.starts_with("P|O")) return 45;
  if (message.starts_with("P|S")) return 40;
  if (!message.starts_with("P|X|")) return 0;
  const std::int32_t code = LeadingInt(message.substr(4));
  // -1 gives 46, -6 gives 51, and a number outside that range gives 52.
  return code >= -6 && code <= -1 ? 45 - code : 52;
}

std::optional<std::int64_t> HeartbeatAnswer(std::string_view dateTime) {
  DateTimeParts parts;
  if (!ParseDateTimeParts(dateTime, parts)) return std::nullopt;
  // mktime would carry an hour of 25 into the next day instead of failing, so the parts are
  // checked first.
  if (!InRange(parts.year, 2015, 2100) || !InRange(parts.month, 1, 12) || !InRange(parts.day, 1, 31) ||
      !InRange(parts.hour, 0, 23) || !InRange(parts.minute, 0, 59) || !InRange(parts.second, 0, 61)) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_year = parts.year - 1900;
  local.tm_mon = parts.month - 1;
  local.tm_mday = parts.day;
  local.tm_hour = parts.hour;
  local.tm_min = parts.minute;
  local.tm_sec = parts.second;
  // A negative value makes mktime work out itself whether summer time applies.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  // -1 is mktime's failure value; it cannot be a real result here, since 2015 and later lie after
  // 1970.
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

bool ParseAddressAndPort(std::string_view text, std::string& address, std::uint32_t& port) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0 || blank > kLongestServerAddress) return false;
  // Set before the number is checked, so a false return can leave a new address beside an
  // unchanged port.
  address.assign(text.substr(0, blank));
  std::string_view number = text.substr(blank + 1);
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  if (number.empty() || number.front() < '0' || number.front() > '9') return false;
  port = LeadingUnsigned(number);
  return true;
}

void WipeText(std::string& text) {
  // Writes through a volatile pointer are not dropped as dead stores, as a plain fill before
  // clear() could be. clear() must come last, because the loop needs the old size.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
  text.clear();
}

}  // namespace config_link
