// The manager's side of the quote link (ConnectQuotes, ready, dropped,
// option information) with a scripted link, and the link's socket and
// receive thread against a raw loopback server: framing over real reads,
// an oversized message, the server closing, destruction while connected,
// and the connection failures.
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/fixed_text.h"
#include "links/quote_connection.h"
#include "platform/loopback_listener.h"
#include "quote_test_support.h"

namespace {

using namespace std::chrono_literals;
using quote_test::WaitFor;
using testenv::Contains;

// ---------------------------------------------------------------------------
// A scripted quote link and the factory that hands it out.

class ScriptedQuoteLink : public fakes::SymbolLessQuoteLink {
 public:
  // Each call is appended, so comparing the whole list with one expected pointer also shows that
  // the owner was set exactly once.
  void SetOwner(CKXExecutorOrderManager* owner) override { owners.push_back(owner); }
  // The six arguments are joined with spaces into one text that a test can compare in a single
  // step. The return value is whatever the test put in connectResult beforehand; 1 stands for
  // connected and 0 for a failed connection.
  int Connect(const char* loginId, const char* password, const char* sourceCode, const char* version,
              const char* address, std::uint32_t port) override {
    connected = std::string(loginId) + " " + password + " " + sourceCode + " " + version + " " + address + " " +
                std::to_string(port);
    return connectResult;
  }
  int RequestStatus() override {
    ++statusRequests;
    return 1;
  }
  int RequestEcnList() override {
    ++ecnListRequests;
    return 1;
  }
  // The count goes up even when adviseAllResult is 0, so a refused request is still counted as
  // made.
  int AdviseAllNasd() override {
    ++adviseAllRequests;
    return adviseAllResult;
  }
  // A plain advise is recorded as "IBM" and one that includes trades as "IBM with trades", which
  // lets one list show both the symbol and the flag.
  int Advise(const std::string& symbol, bool withTrades) override {
    advised.push_back(symbol + (withTrades ? " with trades" : ""));
    return 1;
  }

  // Both results are read when the call happens, so a test has to change them on the factory's
  // next link before it calls ConnectQuotes.
  int connectResult = 1;
  int adviseAllResult = 1;
  std::string connected;
  std::vector<CKXExecutorOrderManager*> owners;
  std::vector<std::string> advised;
  int statusRequests = 0, ecnListRequests = 0, adviseAllRequests = 0;
};

// A test reaches the link through next before ConnectQuotes runs. Once the link has been handed
// out, next is already a different, unused one, so reading it afterwards would inspect the wrong
// object.
class ScriptedQuoteFactory : public ILinkFactory {
 public:
  std::shared_ptr<IExecutorLink> MakeExecutorLink() override { return nullptr; }
  std::shared_ptr<IQuoteLink> MakeQuoteLink() override {
    ++made;
    // The exchange moves the old pointer out, so the factory keeps no reference to the link it
    // gave away. The tests that expect a weak_ptr to expire depend on that.
    return std::exchange(next, std::make_shared<ScriptedQuoteLink>());
  }
  std::shared_ptr<ScriptedQuoteLink> next = std::make_shared<ScriptedQuoteLink>();
  int made = 0;
};

// A manager set up as the configuration server leaves it before the quote
// link: login id, logon password, quote server address, the other links.
struct ConnectDesk {
  // The members are built in the order they are declared, so factory exists by the time handle is
  // given it. With withFactory false the manager gets a null factory while the rest of the setup
  // stays the same.
  explicit ConnectDesk(int reqFullL1 = 0, int ecnTob = 0, bool brokerMode = true, bool withFactory = true)
      : factory(std::make_shared<ScriptedQuoteFactory>()),
        handle(withFactory ? std::static_pointer_cast<ILinkFactory>(factory) : nullptr) {
    if (brokerMode) impl().SetBrokerMode("QORD test desk");
    inited = handle.Init(&testenv::CallbackRecorder::Callback, &recorder, reqFullL1, ecnTob, "QCONN", 1, 0);
    impl().SetLoginId("BROKER");
    impl().SetExecutorLogonPassword("secret1");
    // The plain and the VPN address differ, so the address that turns up in a log line or a
    // failure text tells which one was chosen.
    platform::CopyCut(impl().quoteServerAddress_, "10.1.1.1");
    platform::CopyCut(impl().vpnQuoteServerAddress_, "10.9.9.9");
    impl().quoteServerPort_ = 7000;
    impl().InstallConfigServerLink(config);
    impl().InstallExecutorLink(executor);
  }
  CKXExecutorOrderManagerImpl& impl() { return *handle.Impl(); }
  std::vector<testenv::RecordedCallback> Calls(std::uint32_t kind) const { return recorder.OfKind(kind); }
  std::string Log() { return testenv::ReadSessionLog(impl()); }

  // Members are destroyed in reverse order, so the log directory and the recorder outlive handle.
  // Init was given a pointer to the recorder, which therefore has to stay in place as long as the
  // manager can call back.
  testenv::TempLogRoot root;
  testenv::CallbackRecorder recorder;
  std::shared_ptr<ScriptedQuoteFactory> factory;
  std::shared_ptr<fakes::FakeConfigServerLink> config = std::make_shared<fakes::FakeConfigServerLink>();
  std::shared_ptr<fakes::FakeExecutorLink> executor = std::make_shared<fakes::FakeExecutorLink>();
  CKXExecutorOrderManager handle;
  int inited = 0;
};

// With reqFullL1 at 0 there is no symbol list to wait for: ConnectQuotes asks for the status and
// reports the link ready before it returns, so the checks need no waiting.
TEST(QuoteConnect, WithoutFullLevelOneTheLinkIsReadyAtOnce) {
  ConnectDesk desk;
  // The link is taken from the factory before connecting, because the call to ConnectQuotes puts a
  // fresh one in next.
  const std::shared_ptr<ScriptedQuoteLink> link = desk.factory->next;
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  // These are the login id, password and server address set by ConnectDesk, with the source code
  // and version that ConnectQuotes supplies itself.
  EXPECT_EQ(link->connected, "BROKER secret1 BO 1.30.24 10.1.1.1 7000");
  EXPECT_EQ(link->owners, std::vector<CKXExecutorOrderManager*>{&desk.handle});
  EXPECT_EQ(link->statusRequests, 1);
  EXPECT_EQ(link->ecnListRequests, 0);
  EXPECT_EQ(link->adviseAllRequests, 0);
  EXPECT_EQ(desk.impl().quoteLinkReady_.load(), 1);
  EXPECT_EQ(desk.Calls(callback_kind::kQuoteLinkReady).size(), 1u);
  EXPECT_TRUE(desk.impl().CanSendOrders());
  EXPECT_TRUE(desk.config->Sent().empty());  // no "C|..|Q|" without the advise-all
  const std::string log = desk.Log();
  for (const char* line : {"Connect Quotes: VPN NOT Detected QS or QORD=10.1.1.1", "Quote Svr Init Done",
                           "Can Send Orders Set To TRUE: Everything Inited."}) {
    EXPECT_TRUE(Contains(log, line)) << line;
  }
}

TEST(QuoteConnect, EcnTopOfBookAsksForTheEcnList) {
  ConnectDesk desk(0, 1);
  const std::shared_ptr<ScriptedQuoteLink> link = desk.factory->next;
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  EXPECT_EQ(link->ecnListRequests, 1);
}

// With reqFullL1 at 1 the advise-all takes the place of the status request, and a successful
// ConnectQuotes leaves the manager not ready. Orders stay blocked until OnQuoteLinkReady, which
// here is called by hand because the scripted link does not report anything itself.
TEST(QuoteConnect, WithFullLevelOneTheLinkIsReadyWhenTheAdviseAllEnds) {
  ConnectDesk desk(1, 0);
  const std::shared_ptr<ScriptedQuoteLink> link = desk.factory->next;
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  EXPECT_EQ(link->adviseAllRequests, 1);
  EXPECT_EQ(link->statusRequests, 0);
  EXPECT_EQ(desk.impl().quoteLinkReady_.load(), 0);
  EXPECT_FALSE(desk.impl().CanSendOrders());
  EXPECT_TRUE(Contains(desk.Log(), "Advise All NASD Symbols Sent"));

  desk.impl().OnQuoteLinkReady();  // as the link reports it
  EXPECT_EQ(desk.impl().quoteLinkReady_.load(), 1);
  EXPECT_TRUE(desk.impl().CanSendOrders());
  EXPECT_EQ(desk.Calls(callback_kind::kQuoteLinkReady).size(), 1u);
  // The configuration server is told the login id and the quote server address in use, and this
  // goes out only at the end of the advise-all.
  EXPECT_EQ(desk.config->Sent(), std::vector<std::string>{"C|BROKER|Q|10.1.1.1@"});
}

TEST(QuoteConnect, AFailedAdviseAllTakesTheLinkDown) {
  ConnectDesk desk(1, 0);
  // A weak_ptr watches the link without keeping it alive. A shared_ptr held here would make the
  // expired() check at the end fail.
  std::weak_ptr<ScriptedQuoteLink> link = desk.factory->next;
  desk.factory->next->adviseAllResult = 0;
  EXPECT_EQ(links::ConnectQuotes(desk.impl()), 0);
  // A failed advise-all reaches the client as a login result with event code 10, the same code as
  // a failed connection. Only the text tells them apart.
  const auto results = desk.Calls(callback_kind::kLoginResult);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].info.eventCode, 10);
  EXPECT_STREQ(results[0].info.text, "QuoteSvr Failed. Sends Failed.");
  EXPECT_TRUE(Contains(desk.Log(), "Advise All NASD Symbols Failed"));
  EXPECT_EQ(desk.impl().QuoteLink(), nullptr);
  EXPECT_TRUE(link.expired());  // detached and destroyed
}

// One combination of VPN flag and broker mode, with the log line and the failure text expected for
// it.
struct AddressCase {
  const char* name;
  int vpnFlag;
  bool brokerMode;
  const char* address;
  const char* logLine;
  const char* failure;
};

class QuoteConnectAddress : public ::testing::TestWithParam<AddressCase> {};

// The connection is made to fail on purpose, because the failure text repeats the address that was
// tried. One run thus checks both the choice of address and the notice, and also that the failed
// link is detached and destroyed.
TEST_P(QuoteConnectAddress, ChoiceAndFailureText) {
  ConnectDesk desk(0, 0, GetParam().brokerMode);
  desk.impl().vpnFlag_ = GetParam().vpnFlag;
  std::weak_ptr<ScriptedQuoteLink> link = desk.factory->next;
  desk.factory->next->connectResult = 0;
  EXPECT_EQ(links::ConnectQuotes(desk.impl()), 0);
  const auto results = desk.Calls(callback_kind::kLoginResult);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].info.eventCode, 10);
  EXPECT_STREQ(results[0].info.text, GetParam().failure);
  EXPECT_TRUE(Contains(desk.Log(), GetParam().logLine));
  EXPECT_FALSE(desk.impl().CanSendOrders());
  EXPECT_EQ(desk.impl().QuoteLink(), nullptr);
  EXPECT_TRUE(link.expired());
}

// The VPN address is used when the flag is set and broker mode is off. In broker mode the plain
// address stays in use even with the flag at 1, and the log then says the VPN was not detected.
INSTANTIATE_TEST_SUITE_P(
    Addresses, QuoteConnectAddress,
    ::testing::Values(AddressCase{"Plain", 0, false, "10.1.1.1", "Connect Quotes: VPN NOT Detected QS or QORD=10.1.1.1",
                                  "QuoteSvr Con Failed: 10.1.1.1 7000"},
                      AddressCase{"Vpn", 1, false, "10.9.9.9", "Connect Quotes: VPN Detected QS=10.9.9.9",
                                  "QuoteSvr Con Failed: VPN 10.9.9.9 7000"},
                      AddressCase{"VpnInBrokerMode", 1, true, "10.1.1.1",
                                  "Connect Quotes: VPN NOT Detected QS or QORD=10.1.1.1",
                                  "QuoteSvr Con Failed: 10.1.1.1 7000"}),
    [](const ::testing::TestParamInfo<AddressCase>& param) { return std::string(param.param.name); });

// The second call returns 1 as if it had connected, but the factory's count stays at 1: the
// installed link is kept and no other is made.
TEST(QuoteConnect, ASecondCallKeepsTheLink) {
  ConnectDesk desk;
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  EXPECT_EQ(links::ConnectQuotes(desk.impl()), 1);
  EXPECT_EQ(desk.factory->made, 1);
  EXPECT_TRUE(Contains(desk.Log(), "Connect Quotes: Already Connected A"));
}

// A missing factory is reported with the same text as a refused connection, so the client sees no
// difference between the two.
TEST(QuoteConnect, WithoutAFactoryTheConnectionFails) {
  ConnectDesk desk(0, 0, true, false);
  EXPECT_EQ(links::ConnectQuotes(desk.impl()), 0);
  ASSERT_EQ(desk.Calls(callback_kind::kLoginResult).size(), 1u);
  EXPECT_STREQ(desk.Calls(callback_kind::kLoginResult)[0].info.text, "QuoteSvr Con Failed: 10.1.1.1 7000");
}

// A drop is reported from the link's own receive thread, and a thread cannot join itself. The
// manager therefore detaches the link at once but holds on to it, and the next ConnectQuotes on
// the caller's thread lets it go.
TEST(QuoteConnect, ADropClearsReadinessAndRetiresTheLink) {
  ConnectDesk desk;
  std::weak_ptr<ScriptedQuoteLink> first = desk.factory->next;
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  ASSERT_TRUE(desk.impl().CanSendOrders());

  desk.impl().OnQuoteLinkDropped();  // as the link's receive thread reports it
  const auto drops = desk.Calls(callback_kind::kLinkDropped);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].info.eventCode, 4);
  EXPECT_STREQ(drops[0].info.text, "QuoteSvr Socket Dropped.");
  EXPECT_EQ(desk.impl().quoteLinkReady_.load(), 0);
  EXPECT_FALSE(desk.impl().CanSendOrders());
  EXPECT_TRUE(Contains(desk.Log(), "Can Send Orders Set To FALSE."));
  // The manager no longer offers the link to callers, although the object still exists, as the
  // check on the weak pointer shows.
  EXPECT_EQ(desk.impl().QuoteLink(), nullptr);
  EXPECT_FALSE(first.expired());  // kept until its owner takes it down

  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  // The second ConnectQuotes has released the retired link, and the replacement makes the manager
  // ready again.
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(desk.impl().CanSendOrders());
}

// The root in the second argument is advised when the first argument is an option symbol, marked
// by its leading "!". The desk is in broker mode, so the advise includes trades. The plain "IBM"
// call adds nothing, which leaves exactly one entry.
TEST(QuoteConnect, OptionInformationAdvisesTheRoot) {
  ConnectDesk desk;
  const std::shared_ptr<ScriptedQuoteLink> link = desk.factory->next;
  ASSERT_EQ(links::ConnectQuotes(desk.impl()), 1);
  desk.impl().OnOptionInfo("!IBM250117C100", "IBM");
  desk.impl().OnOptionInfo("IBM", "IBM");  // not an option: nothing
  EXPECT_EQ(link->advised, std::vector<std::string>{"IBM with trades"});
}

// ---------------------------------------------------------------------------
// The socket and the receive thread against a raw server.

// A server on 127.0.0.1 that accepts one connection and writes what it is told.
class RawQuoteServer {
 public:
  bool Valid() const { return listener_.Valid(); }
  std::uint16_t Port() const { return listener_.Port(); }
  // The accepted connection replaces what peer_ held. Reading and writing use peer_, so neither
  // works before this has succeeded.
  bool Accept() {
    peer_ = listener_.Accept();
    return peer_.Valid();
  }
  // send may take only part of the bytes, so the loop drops what went out and continues with the
  // rest. MSG_NOSIGNAL turns a connection closed by the other side into a false return instead of
  // a SIGPIPE that would end the test program.
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(peer_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // Reads until the text holds `part` (true) or the peer closed or 10 s passed.
  bool ReadUntil(const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The search covers everything received since the start, not just new bytes, so a text that
    // arrived earlier matches at once. Waiting for a second copy of the same message would need
    // another method.
    while (received_.find(part) == std::string::npos) {
      if (!ReadSome(deadline)) return false;
    }
    return true;
  }
  // True once the peer has closed its side.
  bool WaitClosed() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The loop reads and keeps whatever still arrives until ReadSome gives up. A timeout leaves
    // closed_ false, so the result tells a silent peer from a closed one.
    while (ReadSome(deadline)) {
    }
    return closed_;
  }
  void Close() { peer_.Reset(); }
  const std::string& Received() const { return received_; }

 private:
  // Does one bounded read and returns false on the deadline, a poll failure or the end of the
  // connection. Only the last of these sets closed_.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A remainder under one millisecond is cut to 0 and counts as expired. The check also keeps a
    // negative number away from poll, which would take it as waiting without limit.
    if (left.count() <= 0) return false;
    pollfd readable{peer_.Get(), POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::recv(peer_.Get(), buffer, sizeof buffer, 0);
    // A result of 0 is the peer's orderly close and a negative one a socket error; both count as
    // closed.
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  platform_test::LoopbackListener listener_;
  platform_test::Descriptor peer_;
  std::string received_;
  bool closed_ = false;
};

// A quote link connected to a raw server, reporting to a manager.
struct RawLinkDesk {
  // The owner is set and the link installed before Connect, because the receive thread may report
  // a drop as soon as it runs and the manager must already know the link by then.
  RawLinkDesk() {
    link = std::make_shared<CQuoteServerSocket>();
    link->SetOwner(&desk.handle);
    desk.impl().InstallQuoteLink(link, true);
  }
  bool Connect() {
    // The server accepts on a helper thread while this one connects. The join comes before
    // ReadUntil so that peer_ is completely written before this thread reads it.
    std::thread accepting([this] { server.Accept(); });
    const int connected = link->Connect("BROKER", "secret1", "BO", "1.30.24", "127.0.0.1", server.Port());
    accepting.join();
    // The correlator ends in "|0@", so a true result means the whole login message has reached the
    // server and not merely that the socket is connected.
    return connected == 1 && server.ReadUntil("|0@");
  }
  std::size_t Drops() const { return desk.recorder.OfKind(callback_kind::kLinkDropped).size(); }

  // Members are destroyed in reverse order: this struct's reference to the link goes first, then
  // the server, and the manager last.
  testenv::InitedManager desk;
  RawQuoteServer server;
  std::shared_ptr<CQuoteServerSocket> link;
};

TEST(QuoteSocket, ConnectSendsTheCorrelator) {
  RawLinkDesk raw;
  ASSERT_TRUE(raw.server.Valid());
  ASSERT_TRUE(raw.Connect());
  // The source code "BO" passed to Connect does not appear in the message; the link sends the
  // client type "QORD" in its place.
  EXPECT_EQ(raw.server.Received(), "OQKXOManCorr|BROKER|secret1|QORD|1.30.24|0@");
  EXPECT_TRUE(raw.link->IsConnected());
  EXPECT_TRUE(raw.link->ReceiveThreadRunning());
  EXPECT_EQ(raw.link->Address(), "127.0.0.1");
  EXPECT_EQ(raw.link->Port(), raw.server.Port());
  // A second Connect on a link that is already connected is refused with 0.
  EXPECT_EQ(raw.link->Connect("BROKER", "secret1", "BO", "1.30.24", "127.0.0.1", raw.server.Port()), 0);
}

TEST(QuoteSocket, MessagesAreCutFromRealReads) {
  RawLinkDesk raw;
  ASSERT_TRUE(raw.Connect());
  raw.link->Advise("IBM", false);
  ASSERT_TRUE(raw.server.ReadUntil("1DIBM|@"));
  // Both messages go out in one write. The refresh sets the bid to 10.00 and the update changes it
  // to 10.01, so waiting for 10.01 shows that the second message was cut out and handled as well.
  ASSERT_TRUE(raw.server.Write("1RIBM|IBM|||10.05|||||||10.00|10.10|@1UIBM|U|10.01|10.09|@"));
  ASSERT_TRUE(WaitFor([&] { return raw.link->BidText("IBM") == "10.01"; }));
  EXPECT_EQ(raw.link->AskText("IBM"), "10.09");

  // The cut falls inside the price: "10.0" arrives first and "2" later. The bid can become 10.02
  // only if the incomplete tail is kept and joined to the next read.
  ASSERT_TRUE(raw.server.Write("1UIBM|U|10.0"));
  std::this_thread::sleep_for(20ms);  // two reads, not one
  ASSERT_TRUE(raw.server.Write("2|10.08|@"));
  ASSERT_TRUE(WaitFor([&] { return raw.link->BidText("IBM") == "10.02"; }));
  EXPECT_EQ(raw.link->AskText("IBM"), "10.08");
}

TEST(QuoteSocket, AnOversizedMessageIsDroppedAndTheStreamGoesOn) {
  RawLinkDesk raw;
  ASSERT_TRUE(raw.Connect());
  // The first message is 70002 bytes before its '@', over the 66000 named in the log line. The
  // market-open message behind it must still be handled, and because it comes later in the stream,
  // seeing its effect also means the log line is already written.
  ASSERT_TRUE(raw.server.Write("SR" + std::string(70000, 'X') + "@&FMARKET OPEN|@"));
  ASSERT_TRUE(WaitFor([&] { return raw.link->IsMarketOpen(); }));
  EXPECT_TRUE(Contains(raw.desk.LogText(), "Recv Thread: Message Over 66000 Bytes Dropped"));
  // Losing one message is no reason to give up the connection, so no drop notice is sent.
  EXPECT_EQ(raw.Drops(), 0u);
}

TEST(QuoteSocket, TheServerClosingDropsTheLinkOnce) {
  RawLinkDesk raw;
  ASSERT_TRUE(raw.Connect());
  raw.link->Advise("IBM", false);
  ASSERT_TRUE(raw.server.Write("1RIBM|IBM||||||||||10.00|10.10|@"));
  // The symbol gets a quote first, so that its absence from the book after the drop means
  // something.
  ASSERT_TRUE(WaitFor([&] { return raw.link->BidText("IBM") == "10.00"; }));

  raw.server.Close();
  ASSERT_TRUE(WaitFor([&] { return raw.Drops() == 1; }));
  // The notice is sent from the receive thread, which may still be running for a moment when the
  // count reaches 1. The checks on the book follow once that thread has ended.
  EXPECT_TRUE(WaitFor([&] { return !raw.link->ReceiveThreadRunning(); }));
  EXPECT_FALSE(raw.link->IsKnown("IBM"));  // the book is emptied
  EXPECT_EQ(raw.desk.impl().QuoteLink(), nullptr);
  EXPECT_EQ(raw.link->Advise("IBM", false), -1);  // nothing goes out any more
  raw.link.reset();                               // destruction after the drop: no second drop
  EXPECT_EQ(raw.Drops(), 1u);
}

TEST(QuoteSocket, DestructionStopsTheThreadWithoutADropNotice) {
  RawLinkDesk raw;
  ASSERT_TRUE(raw.Connect());
  // The count is taken while the receive thread runs. After the link is destroyed the number has
  // to fall below it.
  const std::size_t threadsWhileConnected = quote_test::ThreadCount();
  // The manager's reference is removed first, so that the reset on the next line drops the last
  // one and really destroys the link.
  raw.desk.impl().InstallQuoteLink(nullptr, false);
  raw.link.reset();
  // The server seeing the close shows that destruction shuts the socket as well as ending the
  // thread.
  EXPECT_TRUE(raw.server.WaitClosed());
  // A joined thread can still be listed by the kernel for a moment.
  EXPECT_TRUE(WaitFor([&] { return quote_test::ThreadCount() < threadsWhileConnected; }, 10s))
      << quote_test::ThreadCount() << " threads, " << threadsWhileConnected << " while connected";
  // Ending the link on purpose is not a lost connection, so the client hears nothing.
  EXPECT_EQ(raw.Drops(), 0u);
}

// A manager that goes away detaches a quote link someone else still holds:
// the link's later drop reaches no manager (the address sanitizer build
// would report the use of the one that is gone).
TEST(QuoteSocket, ManagerGoingAwayDetachesALinkOthersStillHold) {
  // The manager sits in a unique_ptr so that it can be destroyed in the middle of the test while
  // the local link pointer keeps the link alive.
  auto desk = std::make_unique<testenv::InitedManager>();
  RawQuoteServer server;
  auto link = std::make_shared<CQuoteServerSocket>();
  link->SetOwner(&desk->handle);
  desk->impl().InstallQuoteLink(link, true);
  std::thread accepting([&server] { server.Accept(); });
  ASSERT_EQ(link->Connect("BROKER", "secret1", "BO", "1.30.24", "127.0.0.1", server.Port()), 1);
  accepting.join();
  ASSERT_TRUE(server.ReadUntil("|0@"));
  // From here on the link has no manager. Closing the server side next makes the receive thread go
  // through its drop handling in exactly that state.
  desk.reset();
  server.Close();
  EXPECT_TRUE(WaitFor([&] { return !link->ReceiveThreadRunning(); }, 10s));  // the drop was handled
}

// One set of Connect arguments that must fail, either on the argument itself or because the port
// has no listener.
struct FailedConnectCase {
  const char* name;
  const char* address;
  std::uint32_t port;  // 0: the listening port, so only the refusal stops it
  const char* password;
  // Most cases leave this true, so that a server is ready to accept and a failure has to come from
  // the argument under test.
  bool listening = true;
};

class QuoteSocketConnectFailure : public ::testing::TestWithParam<FailedConnectCase> {};

// The link has no owner here, so the failure paths also run without a manager. No receive thread
// may be left behind, since Connect returned without a connection.
TEST_P(QuoteSocketConnectFailure, ReturnsZeroAndStartsNothing) {
  platform_test::LoopbackListener server(GetParam().listening);
  ASSERT_TRUE(server.Valid());
  CQuoteServerSocket link;
  // Port 0 in a case means the port the test server got, which is known only at run time.
  const std::uint32_t port = GetParam().port != 0 ? GetParam().port : server.Port();
  EXPECT_EQ(link.Connect("BROKER", GetParam().password, "BO", "1.30.24", GetParam().address, port), 0);
  EXPECT_FALSE(link.ReceiveThreadRunning());
  EXPECT_FALSE(link.IsConnected());
}

// "127.000.000.00001234" has 20 characters, one over the limit in the case name. Port 70000 does
// not fit 16 bits and would become 4464 if cut. "localhost" shows that names are not looked up.
// The bar and the line feed would break up the login message, where '|' separates the fields.
INSTANTIATE_TEST_SUITE_P(
    Failures, QuoteSocketConnectFailure,
    ::testing::Values(FailedConnectCase{"Refused", "127.0.0.1", 0, "secret1", false},
                      FailedConnectCase{"AddressOverNineteen", "127.000.000.00001234", 0, "secret1"},
                      FailedConnectCase{"AddressZero", "0.0.0.0", 0, "secret1"},
                      FailedConnectCase{"HostName", "localhost", 0, "secret1"},
                      FailedConnectCase{"PortOverSixteenBits", "127.0.0.1", 70000, "secret1"},
                      FailedConnectCase{"PasswordWithBar", "127.0.0.1", 0, "sec|ret"},
                      FailedConnectCase{"PasswordWithLineFeed", "127.0.0.1", 0, "sec\nret"}),
    [](const ::testing::TestParamInfo<FailedConnectCase>& param) { return std::string(param.param.name); });

}  // namespace
