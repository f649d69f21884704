// Reading of the scenario text format.

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>

#include "scenario_test_support.h"
#include "sim/scenario.h"
#include "support/param_names.h"

namespace {

using sim::ParseScenario;
using sim::Scenario;
using sim::ScenarioError;

// The expected values are those of kTestScenario. TestScenario throws when the text does not
// parse, which fails the test before its first check.
TEST(ScenarioParser, ReadsEverySection) {
  const Scenario scenario = simtest::TestScenario();
  EXPECT_EQ(scenario.server.heartbeat_ms, 0);
  EXPECT_EQ(scenario.server.seed, 3u);
  EXPECT_EQ(scenario.server.ecn_markets, (std::vector<std::string>{"ARCA", "ISLD", "GBEX", "OPEN"}));
  ASSERT_EQ(scenario.settings.size(), 4u);
  EXPECT_EQ(scenario.settings[1].first, "QORD_MARKETS");
  // The value is kept as written; its '|' separators are not split here.
  EXPECT_EQ(scenario.settings[1].second, "ARCA|ISLD|NYSE");
  // The figures stand apart by spaces in the scenario and are joined with '|' behind the symbol.
  EXPECT_EQ(scenario.futures, (std::vector<std::string>{"/ES|5000|4000|50|0.25"}));
  EXPECT_EQ(scenario.shortable, (std::vector<std::string>{"AAPL", "IBM"}));

  // The lower-case name finds BROKER, so the lookup ignores case.
  const auto* broker = scenario.FindUser("broker");
  ASSERT_NE(broker, nullptr);
  EXPECT_EQ(broker->login, "BROKER");
  EXPECT_EQ(broker->password, "secret1");
  // A user without an "expires" line has no value at all, which is different from the words
  // "expired" and "must-change" and from a number of days.
  EXPECT_FALSE(broker->expiry_days.has_value());
  EXPECT_EQ(broker->customers, (std::vector<std::string>{"ACC1", "ACC2"}));
  EXPECT_EQ(scenario.FindUser("OLD")->expiry_days, sim::kPasswordExpired);
  EXPECT_EQ(scenario.FindUser("FRESH")->expiry_days, sim::kPasswordMustChange);
  EXPECT_EQ(scenario.FindUser("PETE")->expiry_days, 5);
  EXPECT_EQ(scenario.FindUser("BUSY")->refusal, sim::LoginRefusal::kAlreadyLoggedIn);

  const auto* customer = scenario.FindCustomer("ACC1");
  ASSERT_NE(customer, nullptr);
  // The scenario says MARGIN, which is stored as 2.
  EXPECT_EQ(customer->account_type, 2);
  ASSERT_EQ(customer->positions.size(), 2u);
  EXPECT_FALSE(customer->positions[0].today);
  EXPECT_EQ(customer->positions[0].date, "2024:05:01");
  // Neither position gives a lot code, so it follows the sign of the quantity: B for 300 shares, S
  // for -200.
  EXPECT_EQ(customer->positions[0].lot, "B");
  EXPECT_TRUE(customer->positions[1].today);
  EXPECT_EQ(customer->positions[1].quantity, -200);
  EXPECT_EQ(customer->positions[1].lot, "S");
  ASSERT_EQ(customer->pending.size(), 1u);
  // 40 of the order's 100 shares are done; the parser refuses a done figure above the quantity.
  EXPECT_EQ(customer->pending[0].done, 40);

  const auto* option = scenario.FindSymbol("!AAPL270115C150");
  ASSERT_NE(option, nullptr);
  ASSERT_TRUE(option->option.has_value());
  EXPECT_EQ(option->option->root, "AAPL");
  EXPECT_EQ(option->option->put_call, "CALL");
  EXPECT_EQ(scenario.FindSymbol("IBM")->listing, 'N');
  EXPECT_EQ(scenario.FindSymbol("AAPL")->last_cents, 15025);
}

TEST(ScenarioParser, OwnAccountDefaultsToTheCustomerNamedLikeTheLogin) {
  Scenario scenario;
  ScenarioError error;
  // The user section comes before the customer it belongs to, so the default must not depend on
  // the order of the sections.
  ASSERT_TRUE(ParseScenario("[user ME]\npassword = abcdef\n[customer ME]\n", scenario, error))
      << error.ToString();
  EXPECT_EQ(scenario.users[0].account, "ME");
}

TEST(ScenarioParser, ShipsAValidDemoScenario) {
  // The path starts from this source file and not from the working directory, so moving the test
  // or the scenario needs a change here.
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../sim/scenarios/demo.scn";
  Scenario scenario;
  ScenarioError error;
  ASSERT_TRUE(sim::LoadScenarioFile(path.string(), scenario, error)) << error.ToString();
  const auto* demo = scenario.FindUser("DEMO");
  ASSERT_NE(demo, nullptr);
  // The demo checks are lower limits, so the scenario can grow without a change to the test.
  EXPECT_GE(demo->customers.size(), 3u);
  size_t overnight = 0, today = 0, pending = 0;
  for (const auto& customer : scenario.customers) {
    // The conditional picks one of the two counters and the increment applies to that one.
    for (const auto& position : customer.positions) (position.today ? today : overnight)++;
    pending += customer.pending.size();
  }
  EXPECT_GT(overnight, 0u);
  EXPECT_GT(today, 0u);
  EXPECT_GT(pending, 0u);
  bool has_option = false;
  for (const auto& symbol : scenario.symbols) has_option |= symbol.option.has_value();
  EXPECT_TRUE(has_option);
}

struct BadScenario {
  const char* text;
  int line;
  const char* message_part;
};

// The case as a failure and the case's name show it.
void PrintTo(const BadScenario& c, std::ostream* out) {
  // Text and line together must differ from case to case, because the test names are made from
  // them and gtest needs unique names.
  std::ostream& os = *out;
  os << testenv::Shown(c.message_part) << " line " << c.line;
}

class ScenarioParserErrors : public testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioParserErrors, ReportsTheLineAndReason) {
  Scenario scenario;
  ScenarioError error;
  EXPECT_FALSE(ParseScenario(GetParam().text, scenario, error));
  EXPECT_EQ(error.line, GetParam().line) << error.ToString();
  // Only a part of the message is compared, so its wording can change around that part.
  EXPECT_NE(error.message.find(GetParam().message_part), std::string::npos) << error.ToString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioParserErrors,
    testing::Values(
        BadScenario{"key = value\n", 1, "outside any section"},
        BadScenario{"[server]\nheartbeat_ms = fast\n", 2, "heartbeat_ms"},
        BadScenario{"[server\n", 1, "']'"},
        BadScenario{"[nonsense]\n", 1, "unknown section"},
        BadScenario{"[user]\n", 1, "needs one name"},
        BadScenario{"[server]\nno equals sign\n", 2, "key = value"},
        BadScenario{"[server]\ncolour = red\n", 2, "unknown key"},
        BadScenario{"[user TOOLONG1]\n", 1, "1 to 6"},
        BadScenario{"[user AB]\npassword = x\n[user ab]\n", 3, "twice"},
        BadScenario{"[user AB]\npassword = pa|ss\n", 2, "'|'"},
        BadScenario{"[user AB]\npassword = p@ss\n", 2, "'@'"},
        BadScenario{"[user AB]\nexpires = soon\n", 2, "expires"},
        BadScenario{"[user AB]\nrefuse = maybe\n", 2, "refuse"},
        BadScenario{"[user AB]\npassword_reply = X\n", 2, "password_reply"},
        BadScenario{"[user AB]\n", 0, "no password"},
        BadScenario{"[user AB]\npassword = abcdef\ncustomers = NOPE\n", 0, "unknown customer"},
        BadScenario{"[customer A]\novernight = AAPL 10\n", 2, "SYMBOL QUANTITY PRICE"},
        BadScenario{"[customer A]\novernight = AAPL ten 1.00\n", 2, "quantity"},
        BadScenario{"[customer A]\ntoday = AAPL 10 1.00 time=25:00:00\n", 2, "HH:MM:SS"},
        BadScenario{"[customer A]\novernight = AAPL 10 1.00 lot=ABCD\n", 2, "lot code"},
        BadScenario{"[customer A]\npending = 1 AAPL X 1.00 10 ARCA\n", 2, "side"},
        BadScenario{"[customer A]\npending = 1 AAPL B 1.00 10 ARCA done=20\n", 2, "done"},
        BadScenario{"[customer A]\naccount_type = 9\n", 2, "account_type"},
        BadScenario{"[symbol AAPL]\nlast = 1.234\n", 2, "two decimals"},
        BadScenario{"[symbol AAPL]\nroot = AAPL\n", 2, "option symbols"},
        BadScenario{"[symbol !OPT]\nroot = AAPL\n", 0, "needs root, strike and expiry"},
        BadScenario{"[symbol AAPL]\nmargin = 1:HVPT:2\n", 2, "margin"},
        BadScenario{"[futures]\n/ES = 1 2 3\n", 2, "futures"}),
                         testenv::PrintedName());

// For a text that is not valid, `cents` is not compared and its 0 means nothing.
struct CentsCase {
  const char* text;
  bool valid;
  int64_t cents;
};

TEST(ScenarioParser, ReadsPricesAsCents) {
  // A price needs a digit on both sides of the point and has at most two decimals: "0.5" is 50
  // cents, while "1." and ".5" are refused.
  const CentsCase cases[] = {{"150.25", true, 15025}, {"3", true, 300},   {"0.5", true, 50},
                             {"-1.05", true, -105},   {"1.", false, 0},   {".5", false, 0},
                             {"1.234", false, 0},     {"abc", false, 0},  {"", false, 0}};
  for (const auto& c : cases) {
    int64_t cents = 0;
    EXPECT_EQ(sim::ParseCents(c.text, cents), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(cents, c.cents) << c.text;
    }
  }
  EXPECT_EQ(sim::FormatCents(15025), "150.25");
  // Small amounts are padded to two decimals, and the sign of a negative one stands before the
  // whole number.
  EXPECT_EQ(sim::FormatCents(5), "0.05");
  EXPECT_EQ(sim::FormatCents(-105), "-1.05");
}

}  // namespace
