// The configuration server's messages, byte for byte, and its user rules.

#include <gtest/gtest.h>

#include "sim/config_messages.h"
#include "sim/config_users.h"
#include "scenario_test_support.h"

namespace {

using sim::UserDirectory;

// Turns calendar numbers into a tm, which counts years from 1900 and months from 0: 2026, 3, 2 is
// stored as 126, 2, 2. The -1 leaves mktime to work out whether daylight saving applies.
std::tm Day(int year, int month, int day, int hour = 10, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return tm;
}

TEST(ConfigMessages, InitialDownloadInItsOrderEndedByE) {
  const sim::Scenario scenario = simtest::TestScenario();
  // The addresses passed in, executor first and quote server second, replace those of the
  // scenario.
  const auto download = sim::InitialDownload(scenario, *scenario.FindUser("BROKER"),
                                             {"127.0.0.1:4100", "127.0.0.1:4200"}, Day(2026, 3, 2));
  // The whole vector is compared, so a row in the wrong place fails just as a wrong field does.
  // Settings come first, then the user's own figures, one J row for each customer, and the closing
  // E.
  const std::vector<std::string> expected = {
      "U|0|DSK_Executor|127.0.0.1:4100",
      "U|0|QORD_MARKETS|ARCA|ISLD|NYSE",
      "U|0|QORD_OTCBB_MARKETS|KXRX",
      "U|0|DSK_MaxSharesPerOrder|5000",
      "U|0|DSK_QuoteServer|127.0.0.1:4200",
      "U|0|FuturesSymbols|/ES|5000|4000|50|0.25",
      "U|0|ShortableSymbols|AAPL",
      "U|0|ShortableSymbols|IBM",
      "N|2500|HVPT|A",
      "B|100000",
      "FB|5000",
      "C|12.50",
      "J|ACC1|25000.50|HVPS|B|7|1.5|",
      "J|ACC2|1000|HVPT|A|0|0|",
      "E",
  };
  EXPECT_EQ(download, expected);
}

TEST(ConfigMessages, DownloadKeepsTheScenarioAddressesWhenNoneAreGiven) {
  const sim::Scenario scenario = simtest::TestScenario();
  // With no addresses passed in, the executor row falls back to the scenario's own address, and
  // for this scenario the quote server row is left out altogether.
  const auto download = sim::InitialDownload(scenario, *scenario.FindUser("PETE"), {}, Day(2026, 3, 2));
  EXPECT_EQ(download.front(), "U|0|DSK_Executor|10.0.0.1:4000");
  EXPECT_EQ(std::count_if(download.begin(), download.end(),
                          [](const std::string& m) { return m.starts_with("U|0|DSK_QuoteServer"); }),
            0);
  EXPECT_EQ(download.back(), "E");
}

TEST(ConfigMessages, DownloadCarriesTheOwnAccountsRows) {
  sim::Scenario scenario;
  sim::ScenarioError error;
  // The user and the customer share the name ME, which makes the customer's trades and orders the
  // user's own and brings them into the login download.
  ASSERT_TRUE(sim::ParseScenario("[user ME]\npassword = abcdef\n[customer ME]\n"
                                 "today = AAPL 10 1.50 time=09:00:00\npending = 5 AAPL S 2.00 10 ARCA\n",
                                 scenario, error));
  const auto download = sim::InitialDownload(scenario, scenario.users[0], {}, Day(2026, 3, 2));
  // Must be fatal: with fewer than three rows the unsigned index below would wrap round.
  ASSERT_GE(download.size(), 3u);
  // The scenario gives only 09:00:00 for the trade, and the date comes from the day passed in. The
  // pending order below has no time of its own and goes out as 09:30:00.
  EXPECT_EQ(download[download.size() - 3], "G|2026:03:02:09:00:00|AAPL|10|1.50|2|B|");
  EXPECT_EQ(download[download.size() - 2], "F|5|AAPL|S|2.00|10|ARCA|DAY|2026:03:02:09:30:00|0|0|0|0|ME|");
}

TEST(ConfigMessages, CustomerListAndPositionsReplies) {
  const sim::Scenario scenario = simtest::TestScenario();
  EXPECT_EQ(sim::CustomerListReply(scenario, *scenario.FindUser("BROKER")),
            (std::vector<std::string>{"J|ACC1|25000.50|HVPS|B|7|1.5|", "J|ACC2|1000|HVPT|A|0|0|", "E"}));
  // A user without customers still gets the closing E, so the receiver can tell an empty list from
  // one that has not arrived.
  EXPECT_EQ(sim::CustomerListReply(scenario, *scenario.FindUser("PETE")), (std::vector<std::string>{"E"}));
  const std::vector<std::string> expected = {
      "B|25000.50",
      "FB|0",
      "C|0",
      "TS|AccountType|2",
      "G|2024:05:01:16:00:00|AAPL|300|148.50|2|B|",
      "G|2026:03:02:10:15:00|IBM|-200|221.40|2|S|",
      "F|77001|AAPL|B|149.00|100|ARCA|DAY|2026:03:02:09:31:05|40|0|0|0|ACC1|",
      "E",
  };
  EXPECT_EQ(sim::PositionsReply(*scenario.FindCustomer("ACC1"), Day(2026, 3, 2)), expected);
}

TEST(ConfigMessages, OvernightRowsWithoutADateAreDatedTheDayBefore) {
  sim::ScenarioPosition position;
  position.symbol = "!AAPL270115C150";
  position.quantity = -3;
  position.price = "3.20";
  position.lot = "SO";
  // Stepping back from the first of the month has to carry: 1 March 2026 becomes 28 February, as
  // 2026 is no leap year, and 1 January 2027 below becomes 31 December 2026. The time is 16:00:00
  // in both, and the second argument comes out after the price.
  EXPECT_EQ(sim::PositionRow(position, 1, Day(2026, 3, 1)), "G|2026:02:28:16:00:00|!AAPL270115C150|-3|3.20|1|SO|");
  EXPECT_EQ(sim::PositionRow(position, 1, Day(2027, 1, 1)), "G|2026:12:31:16:00:00|!AAPL270115C150|-3|3.20|1|SO|");
}

TEST(ConfigMessages, HeartbeatRequestAndItsAnswer) {
  const std::tm local = Day(2024, 3, 5, 0, 10, 0);
  EXPECT_EQ(sim::HeartbeatRequest(local), "1|2024:03:05:00:10:00");
  // mktime may rewrite its argument, so it gets a copy. Working out the expected value here, in
  // the machine's own time zone, keeps the test from depending on any one zone.
  std::tm copy = local;
  const auto expected = static_cast<int64_t>(std::mktime(&copy));
  EXPECT_EQ(sim::ExpectedHeartbeatAnswer("2024:03:05:00:10:00"), expected);
  // Fields without leading zeros must give the same moment.
  EXPECT_EQ(sim::ExpectedHeartbeatAnswer("2024:3:5:0:10:0"), expected);
}

TEST(ConfigMessages, HeartbeatsTheDeskMustNotAnswer) {
  // Each text breaks one rule: a year too early or too late (the last second of 2014, the first of
  // 2101), then month, day, hour, minute and second too large, a missing field, a stray character
  // at the end, and nothing at all. A second of 61 is still accepted below, so 62 is the first one
  // refused.
  for (const char* text : {"2014:12:31:23:59:59", "2101:01:01:00:00:00", "2024:13:01:00:00:00",
                           "2024:01:32:00:00:00", "2024:01:01:24:00:00", "2024:01:01:00:60:00",
                           "2024:01:01:00:00:62", "2024:01:01:00:00", "2024:01:01:00:00:0x", ""}) {
    EXPECT_FALSE(sim::ExpectedHeartbeatAnswer(text).has_value()) << text;
  }
  EXPECT_TRUE(sim::ExpectedHeartbeatAnswer("2024:01:01:00:00:61").has_value());
}

TEST(ConfigMessages, AdminMessages) {
  EXPECT_EQ(sim::AdminMessage("BP", "25000"), "AH|BP|25000");
  EXPECT_EQ(sim::AdminMessage("EX", "On"), "AH|EX|On");
  EXPECT_EQ(sim::AdminMessage("CA", ""), "AH|CA|");
  // A '|' inside the value passes through unchanged, and an empty value is allowed too.
  EXPECT_EQ(sim::AdminMessage("SM", "a|b"), "AH|SM|a|b");
  // The code must be exactly two capital letters, so lower case and a third letter are refused.
  EXPECT_FALSE(sim::AdminMessage("bp", "1"));
  EXPECT_FALSE(sim::AdminMessage("BPX", "1"));
  // An '@' is refused because what follows it could pass for a message of its own, as this text
  // tries to do. A newline is refused as well.
  EXPECT_FALSE(sim::AdminMessage("SM", "forged@AH|LO|"));
  EXPECT_FALSE(sim::AdminMessage("SM", "line\nbreak"));
}

TEST(ConfigMessages, MasksPasswordsOfLoginAndPasswordMessages) {
  // The mask has five stars whatever the password's length, so "old" does not show that it is
  // short. P carries two passwords and both are hidden. Messages that stop before the password
  // field come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"L|BROKER|secret1|2.1|10.0.0.5|HOST;|BO", "L|BROKER|*****|2.1|10.0.0.5|HOST;|BO"},
      {"W|BROKER|secret1|2.1|10.0.0.5|HOST;|BO", "W|BROKER|*****|2.1|10.0.0.5|HOST;|BO"},
      {"W|BROKER|secret1|1.30.24|127.0.0.1|", "W|BROKER|*****|1.30.24|127.0.0.1|"},
      {"Q|BROKER|secret1", "Q|BROKER|*****"},
      {"P|BROKER|old|new", "P|BROKER|*****|*****"},
      {"J|BROKER", "J|BROKER"},
      {"L|BROKER", "L|BROKER"},
  };
  for (const auto& [message, masked] : cases) EXPECT_EQ(sim::MaskConfigMessage(message), masked);
}

struct LoginCase {
  const char* login;
  const char* password;
  const char* reply;
};

TEST(ConfigUsers, LoginReplyForEveryKindOfUser) {
  const UserDirectory users(simtest::TestScenario());
  // User names match in either case. The password is checked before the user's state: BUSY with a
  // wrong password gets D|P|, and D|M| only with the right one. D|E| carries a number that may be
  // zero or negative, as for OLD and FRESH.
  const LoginCase cases[] = {
      {"BROKER", "secret1", "D|S|"}, {"broker", "secret1", "D|S|"}, {"BROKER", "secret2", "D|P|"},
      {"NOBODY", "secret1", "D|U|"}, {"PETE", "peterpw1", "D|E|5"}, {"OLD", "oldpw12", "D|E|0"},
      {"FRESH", "fresh12", "D|E|-1"}, {"BUSY", "busy123", "D|M|"},  {"FAR", "far1234", "D|R|"},
      {"VERS", "vers123", "D|V|"},   {"LOCK", "lock123", "D|L|"},   {"BUSY", "wrong", "D|P|"},
  };
  for (const auto& c : cases) EXPECT_EQ(users.LoginReply(c.login, c.password), c.reply) << c.login;
}

struct PasswordCase {
  const char* old_password;
  const char* new_password;
  const char* reply;
};

TEST(ConfigUsers, PasswordChangeGivesEveryReply) {
  // Mostly one rule to a row. A wrong old password is reported before the new one is judged. An
  // empty or 20-character password gives -1, a short one -2 and a '!' -3. All digits, one repeated
  // letter, the user's name inside, or the word "password" give -4, and reusing the old password
  // gives -6.
  const PasswordCase cases[] = {
      {"wrong", "Better77", "P|O"},         {"secret1", "", "P|X|-1"},
      {"secret1", "Abcdefghij0123456789", "P|X|-1"},
      {"secret1", "Ab1", "P|X|-2"},         {"secret1", "Better!77", "P|X|-3"},
      {"secret1", "123456", "P|X|-4"},      {"secret1", "aaaaaaa", "P|X|-4"},
      {"secret1", "xBROKERx", "P|X|-4"},    {"secret1", "password", "P|X|-4"},
      {"secret1", "secret1", "P|X|-6"},     {"secret1", "Better77", "P|S"},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh directory, because wrong old passwords are counted and an accepted
    // change alters the stored password.
    UserDirectory users(simtest::TestScenario());
    EXPECT_EQ(users.ChangePassword("BROKER", c.old_password, c.new_password), c.reply) << c.new_password;
  }
}

TEST(ConfigUsers, AcceptedChangeTakesEffectAndClearsTheExpiry) {
  UserDirectory users(simtest::TestScenario());
  ASSERT_EQ(users.ChangePassword("OLD", "oldpw12", "Renewed9"), "P|S");
  // Before the change this user's login is answered with D|E|0, so D|S| shows that the expiry went
  // away with the old password.
  EXPECT_EQ(users.LoginReply("OLD", "Renewed9"), "D|S|");
  EXPECT_EQ(users.LoginReply("OLD", "oldpw12"), "D|P|");
  // An unknown user gets the reply for an unusable new password, not the one for a wrong old
  // password.
  EXPECT_EQ(users.ChangePassword("NOBODY", "x", "Renewed9"), "P|X|-1");
}

TEST(ConfigUsers, WrongOldPasswordsLockTheUserOut) {
  UserDirectory users(simtest::TestScenario());
  EXPECT_EQ(users.ChangePassword("BROKER", "bad", "Better77"), "P|O");
  EXPECT_EQ(users.ChangePassword("BROKER", "bad", "Better77"), "P|O");
  EXPECT_EQ(users.ChangePassword("BROKER", "bad", "Better77"), "P|O");
  // After three wrong tries even the right old password is refused. The lock reaches the login and
  // the quote server's password check as well.
  EXPECT_EQ(users.ChangePassword("BROKER", "secret1", "Better77"), "P|X|-5");
  EXPECT_EQ(users.LoginReply("BROKER", "secret1"), "D|L|");
  EXPECT_FALSE(users.CheckPassword("BROKER", "secret1", 10));
}

TEST(ConfigUsers, ForcedPasswordReplies) {
  for (const char* forced : {"X|-1", "X|-2", "X|-3", "X|-4", "X|-5", "X|-6", "X|7", "O"}) {
    UserDirectory users(simtest::TestScenario());
    // Works on a copy: the policy is read, changed and stored again, so its other settings stay as
    // they were.
    sim::UserPolicy policy = *users.Policy("BROKER");
    policy.password_reply = forced;
    users.SetPolicy("BROKER", policy);
    // The old password is right and the new one is acceptable, so the reply can come only from the
    // policy.
    EXPECT_EQ(users.ChangePassword("BROKER", "secret1", "Better77"), "P|" + std::string(forced));
    EXPECT_EQ(users.LoginReply("BROKER", "secret1"), "D|S|") << "a refused change keeps the password";
  }
}

TEST(ConfigUsers, QuotePasswordIsTheFirstTenCharacters) {
  sim::Scenario scenario = simtest::TestScenario();
  // Fifteen characters long. With a limit of 10, the first ten stored characters are compared with
  // the whole of the given text, so both the full password and its first nine characters fail. The
  // test relies on BROKER being the scenario's first user.
  scenario.users[0].password = "abcdefghijklmno";
  const UserDirectory users(scenario);
  EXPECT_TRUE(users.CheckPassword("BROKER", "abcdefghij", 10));
  EXPECT_FALSE(users.CheckPassword("BROKER", "abcdefghijklmno", 10));
  EXPECT_FALSE(users.CheckPassword("BROKER", "abcdefghi", 10));
  EXPECT_FALSE(users.CheckPassword("NOBODY", "abcdefghij", 10));
}

}  // namespace
