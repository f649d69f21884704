/*
 * Turns one line of text into a call on the configuration server and its outcome into answer text.
 * RunConfigCommand splits the line, offers the words first to the commands shared between servers,
 * and then compares the first word with its own. Longer commands go to helpers. No state is kept
 * between lines; changes to a user are made on a copy of the server's policy and written back in
 * one step.
 */
#include "sim/config_control.h"

#include "sim/config_messages.h"
#include "sim/sim_socket_control.h"

namespace sim {

// The text ends in "OK" because help returns it unchanged, and an answer must close with its
// status line.
const char* const kConfigCommandHelp =
    "admin TYPE [VALUE]   send \"AH|TYPE|VALUE\" (also: BP v, FP v, CA, EX ON|OFF, LD v, LO, SM text,\n"
    "                     AE, QC v, XC v)\n"
    "drop                 drop every connection\n"
    "refuse MS            refuse connections for MS milliseconds\n"
    "heartbeat [TEXT]     send a heartbeat request now (TEXT: YYYY:MM:DD:HH:MM:SS)\n"
    "interval MS          heartbeat interval (0 = none)\n"
    "send MESSAGE         send a raw message (without '@') to every logged-in connection\n"
    "user LOGIN KEY=VALUE...  password=, expires=never|expired|must-change|N,\n"
    "                     refuse=none|already-logged-in|unknown-user|wrong-password|version|remote|locked,\n"
    "                     password_reply=none|S|O|X-n, locked=yes|no\n"
    "connections          open connections and their logins\n"
    "stats                heartbeat figures\n"
    "received [N]         the last N messages received (passwords masked)\n"
    "sent [N]             the last N messages sent\n"
    "wait PREFIX [MS]     wait for a received message starting with PREFIX\n"
    "OK";

namespace {

// Compares exactly, so the word must already be upper case; RunConfigCommand converts it first,
// which lets "bp 500" work.
bool IsAdminType(const std::string& word) {
  static const char* const kTypes[] = {"AE", "BP", "FP", "CA", "EX", "LD", "LO", "SM", "QC", "XC"};
  for (const char* type : kTypes) {
    if (word == type) return true;
  }
  return false;
}

// A negative count means the server refused the message. Zero is a success and answers "sent to
// 0".
std::string SentTo(int count) {
  if (count < 0) return Error("message refused");
  return Ok("sent to " + std::to_string(count));
}

// Applies one KEY=VALUE to the policy. On false, error is filled and the policy is unchanged by
// this key.
bool ApplyUserKey(UserPolicy& policy, std::string_view key, std::string_view value, std::string& error) {
  if (key == "password") {
    // The bar separates message fields, so a password containing one would be read as two fields.
    if (value.empty() || value.size() > 32 || value.find('|') != std::string_view::npos) {
      error = "password must be 1 to 32 characters without '|'";
      return false;
    }
    policy.password = std::string(value);
    return true;
  }
  if (key == "locked") {
    if (value != "yes" && value != "no") {
      error = "locked must be yes or no";
      return false;
    }
    policy.locked = value == "yes";
    return true;
  }
  // expires, refuse and password_reply read as in a scenario file: parse a
  // one-user text with the value.
  Scenario parsed;
  ScenarioError parse_error;
  // For refuse=locked the text is "[user X]", "password = x", "refuse = locked" on three lines.
  // The name and password only make it a complete user; neither is copied to the policy.
  const std::string text = "[user X]\npassword = x\n" + std::string(key) + " = " + std::string(value) + "\n";
  // Parsing comes first, so a bad value reports the parser's own message. A key that parses but is
  // not one of these three leaves that message empty and is answered as unknown.
  if (!ParseScenario(text, parsed, parse_error) ||
      (key != "expires" && key != "refuse" && key != "password_reply")) {
    error = parse_error.message.empty() ? "unknown key " + std::string(key) : parse_error.message;
    return false;
  }
  const ScenarioUser& user = parsed.users.front();
  if (key == "expires") policy.expiry_days = user.expiry_days;
  if (key == "refuse") {
    policy.refusal = user.refusal;
    // This also overrides an earlier locked=. Keys apply from left to right, so "refuse=none
    // locked=yes" ends locked, while the reverse order ends unlocked.
    policy.locked = user.refusal == LoginRefusal::kLocked;
  }
  if (key == "password_reply") policy.password_reply = user.password_reply;
  return true;
}

std::string UserCommand(ConfigServerSim& server, const std::vector<std::string_view>& words) {
  if (words.size() < 2) return Error("usage: user LOGIN KEY=VALUE...");
  // An existing user keeps every setting the line does not mention; an unknown login starts from a
  // default policy.
  UserPolicy policy = server.GetUserPolicy(words[1]).value_or(UserPolicy{});
  for (size_t i = 2; i < words.size(); ++i) {
    // Split at the first '=', so password=a=b sets "a=b".
    const size_t equals = words[i].find('=');
    if (equals == std::string_view::npos) return Error("expected KEY=VALUE: " + std::string(words[i]));
    std::string error;
    if (!ApplyUserKey(policy, words[i].substr(0, equals), words[i].substr(equals + 1), error)) {
      return Error(error);
    }
  }
  // ApplyUserKey refuses an empty password, so it is empty here only if the policy began that way
  // and no password= was given.
  if (policy.password.empty()) return Error("a new user needs password=");
  // Reached only when every key was accepted; a mistake in the last one leaves the server's policy
  // as it was.
  server.SetUserPolicy(words[1], policy);
  return Ok();
}

std::string ConnectionsText(const ConfigServerSim& server) {
  std::string out;
  const auto connections = server.Connections();
  for (const auto& info : connections) {
    // A connection without a login shows "-", so each line keeps two columns.
    out += std::to_string(info.connection) + " " + (info.login.empty() ? "-" : info.login) + "\n";
  }
  return out + Ok(std::to_string(connections.size()));
}

std::string StatsText(const ConfigServerSim& server) {
  const HeartbeatStats stats = server.Heartbeats();
  return Ok("heartbeats sent " + std::to_string(stats.sent) + " ok " + std::to_string(stats.answered_ok) +
            " wrong " + std::to_string(stats.answered_wrong) + " outstanding " +
            std::to_string(stats.outstanding));
}

}  // namespace

std::string RunConfigCommand(ConfigServerSim& server, std::string_view line) {
  const auto words = CommandWords(line);
  if (words.empty()) return Error("empty command");
  // Shared commands take precedence over the names below. The mask function goes along so that
  // they can hide passwords in the messages they show.
  if (auto common = CommonServerCommand(server, words, MaskConfigMessage)) return *common;
  const std::string command(words[0]);
  const std::string upper = UpperCase(command);
  if (command == "help") return kConfigCommandHelp;
  // "admin bp 500" sends type BP with value "500", the same as "bp 500" below. "admin" alone
  // matches nothing further down and ends as an unknown command.
  if (command == "admin" && words.size() >= 2) {
    return SentTo(server.SendAdmin(UpperCase(words[1]), TextAfterWords(line, 2)));
  }
  if (IsAdminType(upper)) return SentTo(server.SendAdmin(upper, TextAfterWords(line, 1)));
  if (command == "heartbeat") {
    return SentTo(words.size() > 1 ? server.SendHeartbeatText(words[1]) : server.SendHeartbeatNow());
  }
  if (command == "interval") {
    // A missing, extra or unreadable number all leave ms empty and lead to the same usage answer.
    const auto ms = words.size() == 2 ? CommandNumber(words[1]) : std::nullopt;
    if (!ms) return Error("usage: interval MILLISECONDS");
    server.SetHeartbeatInterval(std::chrono::milliseconds(*ms));
    return Ok();
  }
  if (command == "send") return SentTo(server.SendToLoggedIn(TextAfterWords(line, 1)));
  if (command == "user") return UserCommand(server, words);
  if (command == "connections") return ConnectionsText(server);
  if (command == "stats") return StatsText(server);
  return Error("unknown command " + command + " (try help)");
}

}  // namespace sim
