/*
 * Turns one line of operator text into one call on the quote server and the result into a text
 * reply. RunQuoteCommand splits the line into words, lets CommonServerCommand answer first, then
 * matches the quote commands by name and, where it matters, by word count. Calls that return a
 * message count go through SentTo, while bursts and the subscription listing have their own
 * helpers. No state is kept between lines; whatever a command changes lives in the server.
 */
#include "sim/quote_control.h"

#include <algorithm>

#include "sim/quote_messages.h"
#include "sim/sim_socket_control.h"

namespace sim {

const char* const kQuoteCommandHelp =
    "open | close         market open \"&F\" or closed \"&G\"\n"
    "test ID              send the test request \"FQID|\"\n"
    "ecn-drop MARKET      send \"&XMARKET\"\n"
    "quote SYM BID ASK    set a quote and send it to the symbol's subscribers\n"
    "trade SYM PRICE      a trade, sent as \"TU\" to the symbol's trade subscribers\n"
    "step                 one random-walk step of every subscribed symbol\n"
    "interval MS          stream period (0 = no stream)\n"
    "burst RATE MS        RATE level-1 updates per second to each logged-in connection for MS ms\n"
    "burst stop | burst   stop the burst | whether it runs; both tell the messages it sent\n"
    "send MESSAGE         send a raw message (without '@') to every logged-in connection\n"
    "subscriptions        level-1, trade and ECN subscriptions\n"
    "drop                 drop every connection\n"
    "refuse MS            refuse connections for MS milliseconds\n"
    "received [N]         the last N messages received (passwords masked)\n"
    "sent [N]             the last N messages sent\n"
    "wait PREFIX [MS]     wait for a received message starting with PREFIX\n"
    "OK";

namespace {

// A negative count is the server's mark for a refused request, while 0 is a success with nobody to
// receive it, so "sent to 0" still goes through Ok.
std::string SentTo(int count) {
  if (count < 0) return Error("refused (unknown symbol or bad value)");
  return Ok("sent to " + std::to_string(count));
}

std::string SubscriptionsText(const QuoteServerSim& server) {
  const QuoteSubscriptions subscriptions = server.Subscriptions();
  std::string out;
  for (const auto& symbol : subscriptions.level1) out += "level1 " + symbol + "\n";
  for (const auto& symbol : subscriptions.trades) out += "trades " + symbol + "\n";
  for (const auto& entry : subscriptions.ecn) out += "ecn " + entry + "\n";
  return out + Ok();
}

// A burst plan from the words RATE and MS; a value past its limit stays
// past it, so that the plan is refused.
BurstPlan BurstPlanOf(std::string_view rate_word, std::string_view ms_word) {
  const auto rate = CommandNumber(rate_word);
  const auto ms = CommandNumber(ms_word);
  BurstPlan plan;
  // The rate is capped while still a long, because narrowing first could wrap a huge value into
  // the allowed range: with a 64-bit long, 4294967297 would become 1. Here it becomes 1000001,
  // which PacedBurst::Valid rejects. A word that gives no number leaves the rate at 0, rejected
  // too.
  if (rate) plan.messages_per_second = static_cast<uint32_t>(std::min<long>(*rate, PacedBurst::kMaxRate + 1L));
  if (ms) plan.duration = std::chrono::milliseconds(*ms);
  return plan;
}

std::string BurstCommand(QuoteServerSim& server, const std::vector<std::string_view>& words) {
  if (words.size() == 3) {
    const BurstPlan plan = BurstPlanOf(words[1], words[2]);
    if (!server.StartBurst(plan)) {
      return Error("usage: burst RATE MS (RATE 1 to " + std::to_string(PacedBurst::kMaxRate) + ", MS 1 to " +
                   std::to_string(PacedBurst::kMaxDuration.count()) + ")");
    }
    return Ok("burst of " + std::to_string(plan.messages_per_second) + "/s for " +
              std::to_string(plan.duration.count()) + " ms");
  }
  // Stopping falls through to the status reply below, so "burst stop" and plain "burst" answer in
  // the same form.
  if (words.size() == 2 && words[1] == "stop") {
    server.StopBurst();
  } else if (words.size() != 1) {
    return Error("usage: burst RATE MS | burst stop | burst");
  }
  return Ok(std::string(server.BurstRunning() ? "running" : "done") + ", sent " + std::to_string(server.BurstSent()));
}

}  // namespace

std::string RunQuoteCommand(QuoteServerSim& server, std::string_view line) {
  const auto words = CommandWords(line);
  if (words.empty()) return Error("empty command");
  // Whatever this call answers never reaches the tests below, so a name it handles takes
  // precedence over one added here. The mask goes along so that its replies can hide correlator
  // passwords.
  if (auto common = CommonServerCommand(server, words, MaskQuoteMessage)) return *common;
  const std::string_view command = words[0];
  // The help text ends in its own OK line, so it is returned without Ok().
  if (command == "help") return kQuoteCommandHelp;
  if (command == "open" || command == "close") return SentTo(server.SetMarketOpen(command == "open"));
  if (command == "test" && words.size() == 2) return SentTo(server.SendTestRequest(words[1]));
  if (command == "ecn-drop" && words.size() == 2) return SentTo(server.SendEcnDropped(words[1]));
  if (command == "quote" && words.size() == 4) return SentTo(server.SetQuote(words[1], words[2], words[3]));
  if (command == "trade" && words.size() == 3) return SentTo(server.Trade(words[1], words[2]));
  if (command == "step") {
    server.StepMarket();
    return Ok();
  }
  if (command == "interval") {
    const auto ms = words.size() == 2 ? CommandNumber(words[1]) : std::nullopt;
    if (!ms) return Error("usage: interval MILLISECONDS");
    server.SetUpdateInterval(std::chrono::milliseconds(*ms));
    return Ok();
  }
  if (command == "burst") return BurstCommand(server, words);
  if (command == "send") return SentTo(server.SendToLoggedIn(TextAfterWords(line, 1)));
  if (command == "subscriptions") return SubscriptionsText(server);
  // A known name with the wrong number of words, such as "trade ABC", fails its test above and
  // lands here too.
  return Error("unknown command " + std::string(command) + " (try help)");
}

}  // namespace sim
