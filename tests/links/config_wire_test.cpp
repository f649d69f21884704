// The configuration server link's texts and framing, byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>
#include <vector>

#include "links/config_case_name.h"
#include "links/config_fields.h"
#include "links/config_framing.h"
#include "links/config_wire.h"

namespace {

using config_link::CfgSvrFrameBuffer;

// Feeds the chunks as separate reads; returns what was handed on.
struct Framed {
  // Copies of the handed-on views, so the results stay valid after the frame buffer inside Frame
  // is gone.
  std::vector<std::string> messages;
  std::vector<std::string> oversized;
  // Overwritten after each read, so only the state left by the final one is kept.
  bool fullAfterLastRead = false;
  std::size_t held = 0;
};
// Each string stands for one read: its bytes go into the buffer's free space, and Commit then gets
// their count and calls back for messages completed by an '@'. Bytes after the last '@' stay in
// the buffer and are counted in held.
Framed Frame(const std::vector<std::string>& reads) {
  CfgSvrFrameBuffer frames;
  Framed out;
  for (const std::string& bytes : reads) {
    // Fetched anew for each read, because the bytes committed before it may still occupy part of
    // the buffer.
    const auto space = frames.FreeSpace();
    EXPECT_GE(space.size(), bytes.size());
    std::copy(bytes.begin(), bytes.end(), space.begin());
    frames.Commit(
        bytes.size(), [&](std::string_view m) { out.messages.emplace_back(m); },
        [&](std::string_view m) { out.oversized.emplace_back(m); });
    out.fullAfterLastRead = frames.IsFull();
  }
  out.held = frames.Held();
  return out;
}

TEST(ConfigFraming, TwoMessagesInOneReadAreHandedOnInOrder) {
  const Framed f = Frame({"B|25000@N|500|HVPT|A@"});
  EXPECT_EQ(f.messages, (std::vector<std::string>{"B|25000", "N|500|HVPT|A"}));
  EXPECT_EQ(f.held, 0u);
}

TEST(ConfigFraming, MessageOverTwoReadsIsHandedOnOnceComplete) {
  CfgSvrFrameBuffer frames;
  std::vector<std::string> got;
  auto feed = [&](const std::string& bytes) {
    std::copy(bytes.begin(), bytes.end(), frames.FreeSpace().begin());
    frames.Commit(bytes.size(), [&](std::string_view m) { got.emplace_back(m); }, [](std::string_view) {});
  };
  feed("J|C00001|2500");
  EXPECT_TRUE(got.empty());
  // The 13 bytes of "J|C00001|2500" wait for their mark. Handing them on now would give the amount
  // 2500 instead of 25000.
  EXPECT_EQ(frames.Held(), 13u);
  // The first '0' completes the number begun in the read before, and the same Commit also hands on
  // the second message, "E".
  feed("0|HVPT|A|0|0|@E@");
  EXPECT_EQ(got, (std::vector<std::string>{"J|C00001|25000|HVPT|A|0|0|", "E"}));
}

TEST(ConfigFraming, EmptyMessagesBetweenMarksAreMessagesToo) {
  // Three marks give three messages, so a handler must cope with empty text.
  EXPECT_EQ(Frame({"@@E@"}).messages, (std::vector<std::string>{"", "", "E"}));
}

TEST(ConfigFraming, MessageOf499OrMoreCharactersIsDroppedAndCutForTheLog) {
  // 498 characters is the longest message handed on; one more sends it to the oversized callback,
  // shortened to its first 498. The "E" behind it shows that framing picks up again at the next
  // mark.
  const std::string longest(498, 'x');
  const std::string dropped(499, 'y');
  const Framed f = Frame({longest + "@" + dropped + "@E@"});
  EXPECT_EQ(f.messages, (std::vector<std::string>{longest, "E"}));
  ASSERT_EQ(f.oversized.size(), 1u);
  EXPECT_EQ(f.oversized[0], std::string(498, 'y'));
}

TEST(ConfigFraming, NineThousandNineHundredNinetyNineBytesWithoutMarkFillTheBuffer) {
  // 5000 + 4999 bytes use up the 9999 that an empty buffer offers. With no mark among them nothing
  // can be handed on, so the reader has to test IsFull to notice this state.
  const Framed f = Frame({std::string(5000, 'a'), std::string(4999, 'b')});
  EXPECT_TRUE(f.messages.empty());
  EXPECT_TRUE(f.fullAfterLastRead);
  CfgSvrFrameBuffer frames;
  EXPECT_EQ(frames.FreeSpace().size(), 9999u);
}

// ---- log masking ----

struct MaskCase {
  const char* message;
  const char* logged;
};
// GoogleTest finds this by argument lookup and uses it to print the parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << config_test::CaseName(c.message); }
class ConfigLogMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ConfigLogMasking, PasswordsAreReplaced) {
  EXPECT_EQ(config_link::MaskForLog(GetParam().message), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ConfigLogMasking,
    ::testing::Values(
        MaskCase{"L|BROKER|s3cret|1.30.24|10.0.0.5|desk1;|BO@", "L|BROKER|*****|1.30.24|10.0.0.5|desk1;|BO@"},
        MaskCase{"W|BROKER|s3cret|1.30.24|10.0.0.5|desk1;|BO@", "W|BROKER|*****|1.30.24|10.0.0.5|desk1;|BO@"},
        MaskCase{"W|BROKER|s3cret|1.30.24|127.0.0.1|@", "W|BROKER|*****|1.30.24|127.0.0.1|@"},
        MaskCase{"Q|BROKER|s3cret@", "Q|BROKER|*****@"},
        MaskCase{"P|BROKER|old1|new2@", "P|BROKER|*****|*****"},
        MaskCase{"L|BROKER||1.30.24|desk1;|BO@", "L|BROKER|*****|1.30.24|desk1;|BO@"},
        MaskCase{"R|BROKER|999999@", "R|BROKER|999999@"}, MaskCase{"0|1709597400@", "0|1709597400@"},
        MaskCase{"I|BROKER|C00001@", "I|BROKER|C00001@"}, MaskCase{"LO@", "LO@"}));

// ---- outbound messages ----

TEST(ConfigLoginMessage, OneInterfaceReadsAsTwoFields) {
  const config_link::LoginFields fields{"BROKER", "pw", "QORD 4.1", "10.0.0.5|", "desk1", "BO"};
  EXPECT_EQ(config_link::BuildLoginMessage(fields, false), "L|BROKER|pw|QORD 4.1|10.0.0.5|desk1;|BO@");
  EXPECT_EQ(config_link::BuildLoginMessage(fields, true), "W|BROKER|pw|QORD 4.1|10.0.0.5|desk1;|BO@");
}

TEST(ConfigLoginMessage, FurtherAddressesEndWithSemicolons) {
  // From the second address on, entries end with ';', which makes the computer name the last entry
  // of that same list.
  const config_link::LoginFields fields{"BROKER", "pw", "1.30.24", "10.0.0.5|10.1.0.7;10.2.0.9;", "desk1", "AT"};
  EXPECT_EQ(config_link::BuildLoginMessage(fields, false),
            "L|BROKER|pw|1.30.24|10.0.0.5|10.1.0.7;10.2.0.9;desk1;|AT@");
}

TEST(ConfigLoginMessage, OtherOutboundMessages) {
  // Shares the letter W with the flagged login but carries a single address and leaves the field
  // after it empty.
  EXPECT_EQ(config_link::BuildTakeOverMessage("BROKER", "pw", "1.30.24", "127.0.0.1"),
            "W|BROKER|pw|1.30.24|127.0.0.1|@");
  EXPECT_EQ(config_link::BuildQuitOtherMessage("BROKER", "pw"), "Q|BROKER|pw@");
  EXPECT_EQ(config_link::BuildPasswordChangeMessage("BROKER", "old", "new"), "P|BROKER|old|new@");
}

TEST(ConfigLoginMessage, LocalAddressListHasTheListShape) {
  // The result depends on the machine running the test, so only its shape is checked, and a
  // machine without a usable interface skips.
  const std::string list = config_link::LocalAddressList();
  if (list.empty()) GTEST_SKIP() << "no multicast interface that is up";
  EXPECT_EQ(list.find('|'), list.find_first_of("|;"));  // the first ends with '|'
  EXPECT_EQ(list.find("127."), std::string::npos);
  EXPECT_TRUE(list.back() == '|' || list.back() == ';');
}

TEST(ConfigLoginMessage, ComputerNameIsBoundedAndSafe) {
  const std::string name = config_link::ComputerName();
  EXPECT_LE(name.size(), 99u);
  EXPECT_TRUE(config_link::IsSafeWireField(name));
  // '|' and '@' separate fields and messages on the wire, so a name containing them would shift
  // what follows. They are removed along with line breaks, not replaced.
  EXPECT_EQ(config_link::WithoutUnsafeCharacters("a|b@c\r\nd"), "abcd");
}

// ---- replies the link handles itself ----

struct LoginReplyCase {
  const char* message;
  int state;
  // Only "D|E|" replies carry a count here; for the other letters 0 is expected.
  int days;
};
void PrintTo(const LoginReplyCase& c, std::ostream* os) { *os << config_test::CaseName(c.message); }
class ConfigLoginReply : public ::testing::TestWithParam<LoginReplyCase> {};

TEST_P(ConfigLoginReply, GivesTheLoginState) {
  const config_link::LoginReply reply = config_link::ParseLoginReply(GetParam().message);
  EXPECT_EQ(reply.state, GetParam().state);
  EXPECT_EQ(reply.days, GetParam().days);
}

// The letter after "D|" picks the state. A missing day count reads as 0 and a negative one is
// kept, so "D|E|-1" gives state 2 with -1 days. An unknown or absent letter gives state 0.
INSTANTIATE_TEST_SUITE_P(Replies, ConfigLoginReply,
                         ::testing::Values(LoginReplyCase{"D|S|", 1, 0}, LoginReplyCase{"D|E|5", 2, 5},
                                           LoginReplyCase{"D|E|0", 2, 0}, LoginReplyCase{"D|E|-1", 2, -1},
                                           LoginReplyCase{"D|E|", 2, 0}, LoginReplyCase{"D|M|", 3, 0},
                                           LoginReplyCase{"D|U|", 4, 0}, LoginReplyCase{"D|P|", 5, 0},
                                           LoginReplyCase{"D|V|", 6, 0}, LoginReplyCase{"D|R|", 17, 0},
                                           LoginReplyCase{"D|L|", 20, 0}, LoginReplyCase{"D|Q|", 0, 0},
                                           LoginReplyCase{"D|", 0, 0}));

struct PasswordReplyCase {
  const char* message;
  int result;
};
void PrintTo(const PasswordReplyCase& c, std::ostream* os) { *os << config_test::CaseName(c.message); }
class ConfigPasswordReply : public ::testing::TestWithParam<PasswordReplyCase> {};

TEST_P(ConfigPasswordReply, GivesTheChangeResult) {
  EXPECT_EQ(config_link::PasswordReplyResult(GetParam().message), GetParam().result);
}

// For "P|X|" the codes -1 to -6 map to 45 minus the code, so -1 gives 46 and -6 gives 51. Other
// numbers, or none, give 52. A reply of another form, such as "PS" without its bar, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConfigPasswordReply,
    ::testing::Values(PasswordReplyCase{"P|S", 40}, PasswordReplyCase{"P|O", 45}, PasswordReplyCase{"P|X|-1", 46},
                      PasswordReplyCase{"P|X|-2", 47}, PasswordReplyCase{"P|X|-3", 48},
                      PasswordReplyCase{"P|X|-4", 49}, PasswordReplyCase{"P|X|-5", 50},
                      PasswordReplyCase{"P|X|-6", 51}, PasswordReplyCase{"P|X|-7", 52},
                      PasswordReplyCase{"P|X|0", 52}, PasswordReplyCase{"P|X|3", 52}, PasswordReplyCase{"P|X|", 52},
                      PasswordReplyCase{"P|Z", 0}, PasswordReplyCase{"PS", 0}));

// ---- heartbeat ----

// Runs with the local time zone set, restoring it afterwards.
class ConfigHeartbeat : public ::testing::Test {
 protected:
  void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    // Changing TZ alone need not reach the C library's time functions; tzset makes them take up
    // the new zone.
    tzset();
  }
  // The zone belongs to the whole process, so later tests would run in it if it were left. An
  // unset TZ means the system's zone and an empty one does not, hence the separate branch.
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void SetUp() override {
    const char* zone = getenv("TZ");
    hadZone_ = zone != nullptr;
    // Copied because the text getenv points to may change once SetZone calls setenv.
    if (hadZone_) zone_ = zone;
  }

 private:
  bool hadZone_ = false;
  std::string zone_;
};

TEST_F(ConfigHeartbeat, LocalTimeBecomesSecondsSince1970) {
  SetZone("UTC0");
  EXPECT_EQ(config_link::HeartbeatAnswer("2024:03:05:00:10:00"), 1709597400);
  // The changeover rules are spelled out, so no zone database is needed. 5 March 2024 lies before
  // the second Sunday of March, so the offset is still five hours; in July it is four.
  SetZone("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(config_link::HeartbeatAnswer("2024:03:05:00:10:00"), 1709597400 + 5 * 3600);
  EXPECT_EQ(config_link::HeartbeatAnswer("2024:07:01:12:00:00"), 1719835200 + 4 * 3600);  // summer time
}

TEST_F(ConfigHeartbeat, OutOfRangeOrMalformedGetsNoAnswer) {
  SetZone("UTC0");
  // Covers the years just outside 2015 to 2100, parts beyond their range, five or seven parts
  // instead of six, other separators, and stray letters or signs.
  for (const char* request : {"2014:12:31:23:59:59", "2101:01:01:00:00:00", "2024:13:01:00:00:00",
                              "2024:00:01:00:00:00", "2024:03:32:00:00:00", "2024:03:00:00:00:00",
                              "2024:03:05:24:00:00", "2024:03:05:00:60:00", "2024:03:05:00:00:62",
                              "2024:03:05:00:10", "2024:03:05:00:10:00:00", "2024-03-05 00:10:00",
                              "2024:03:05:00:10:0x", "", "2024:+3:05:00:10:00"}) {
    EXPECT_FALSE(config_link::HeartbeatAnswer(request).has_value()) << request;
  }
  // Second 61 is still accepted while 62 above is not; these two requests also lie in the first
  // and last years allowed.
  EXPECT_TRUE(config_link::HeartbeatAnswer("2015:01:01:00:00:61").has_value());
  EXPECT_TRUE(config_link::HeartbeatAnswer("2100:12:31:23:59:59").has_value());
}

// ---- fields ----

TEST(ConfigFields, AddressAndPortIsParsedIntoAProperString) {
  std::string address;
  std::uint32_t port = 0;
  ASSERT_TRUE(config_link::ParseAddressAndPort("127.0.0.1 17777", address, port));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(port, 17777u);
  EXPECT_TRUE(config_link::ParseAddressAndPort("255.255.255.255 1", address, port));
  // The limit is on length, not on address form: 19 digits without a dot pass, and 20 are refused.
  EXPECT_TRUE(config_link::ParseAddressAndPort("1234567890123456789 1", address, port));  // 19 characters
  EXPECT_FALSE(config_link::ParseAddressAndPort("12345678901234567890 1", address, port));
  EXPECT_FALSE(config_link::ParseAddressAndPort("127.0.0.1", address, port));
  EXPECT_FALSE(config_link::ParseAddressAndPort("127.0.0.1 ", address, port));
  EXPECT_FALSE(config_link::ParseAddressAndPort(" 17777", address, port));
  EXPECT_FALSE(config_link::ParseAddressAndPort("127.0.0.1 port", address, port));
}

TEST(ConfigFields, LoginIdsThatCouldNameAnotherFileOrShiftAFieldAreRefused) {
  for (const char* id : {"BROKER", "b1", "A.B"}) EXPECT_TRUE(config_link::IsSafeLoginId(id)) << id;
  // '|' and '@' would shift wire fields, and slashes or ".." could lead a file name elsewhere. A
  // single dot, as in "A.B", is allowed.
  for (const char* id : {"A|B", "A@B", "A/B", "A\\B", "..", "A..", "A\rB", "A\nB", "A\tB", "A\x7f"}) {
    EXPECT_FALSE(config_link::IsSafeLoginId(id)) << id;
  }
  // The explicit length keeps the zero byte in the view; as a plain C string the id would end
  // after "A".
  EXPECT_FALSE(config_link::IsSafeLoginId(std::string_view("A\0B", 3)));
}

TEST(ConfigFields, NumbersFollowTheLeadingDigitsRule) {
  EXPECT_EQ(config_link::LeadingInt("42|x"), 42);
  EXPECT_EQ(config_link::LeadingInt(" -7"), -7);
  EXPECT_EQ(config_link::LeadingInt("abc"), 0);
  // Too large a number stops at the largest int instead of wrapping round.
  EXPECT_EQ(config_link::LeadingInt("99999999999"), 2147483647);
  // A negative number becomes 0, not the huge value a conversion to unsigned would give.
  EXPECT_EQ(config_link::LeadingUnsigned("-5"), 0u);
  EXPECT_DOUBLE_EQ(config_link::LeadingDecimal("25000.5|"), 25000.5);
  // Overflow, "inf" and "nan" all read as 0, so no non-finite amount can enter later sums.
  EXPECT_DOUBLE_EQ(config_link::LeadingDecimal("1e999"), 0.0);
  EXPECT_DOUBLE_EQ(config_link::LeadingDecimal("inf"), 0.0);
  EXPECT_DOUBLE_EQ(config_link::LeadingDecimal("nan"), 0.0);
}

TEST(ConfigFields, DateTimeNeedsSixDigitRuns) {
  config_link::DateTimeParts parts;
  // Parts need no leading zeros, but there must be exactly six: five are refused, and so is a
  // colon after the sixth.
  ASSERT_TRUE(config_link::ParseDateTimeParts("2024:3:5:9:30:0", parts));
  EXPECT_EQ(parts.year, 2024);
  EXPECT_EQ(parts.day, 5);
  EXPECT_EQ(parts.hour, 9);
  EXPECT_FALSE(config_link::ParseDateTimeParts("2024:3:5:9:30", parts));
  EXPECT_FALSE(config_link::ParseDateTimeParts("2024:3:5:9:30:0:", parts));
  // A ten-digit run is refused although its value would fit in an int.
  EXPECT_FALSE(config_link::ParseDateTimeParts("1234567890:3:5:9:30:0", parts));
}

}  // namespace
