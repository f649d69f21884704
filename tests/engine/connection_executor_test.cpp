// The executor connection sequence: ConnectExecutor with a fake link
// factory, the drop notice, disconnecting, the login id and the executor id.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/fake_links.h"
#include "tests/engine/test_env.h"

namespace {

// An executor link that records how it was connected and on which thread it
// was destroyed.
class ScriptedExecutorLink : public fakes::FakeExecutorLink {
 public:
  // The factory and the link share this record, so a test can still read it after the link is
  // gone; that is how destroyed and destroyedOn can be checked at all.
  struct Record {
    std::mutex mutex;
    std::string address, loginId, password, sourceCode, version;
    CKXExecutorOrderManager* owner = nullptr;
    // The flags are atomic because Close, SetStopping and Logout write them without taking the
    // mutex, and some tests call into the manager from a second thread.
    std::atomic<bool> closed{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> loggedOut{false};
    std::atomic<bool> destroyed{false};
    std::thread::id destroyedOn;
  };

  ScriptedExecutorLink(bool connects, std::shared_ptr<Record> record)
      : connects_(connects), record_(std::move(record)) {}
  ~ScriptedExecutorLink() override {
    // The guard is released when the body ends, before the member record_ is let go, so the mutex
    // still exists when it is unlocked. destroyedOn is written before destroyed turns true, so a
    // reader that sees the flag finds the thread id in place.
    std::lock_guard lock(record_->mutex);
    record_->destroyedOn = std::this_thread::get_id();
    record_->destroyed = true;
  }

  // Copies the arguments into strings, so the record does not depend on how long the caller's
  // buffers live; the texts must not be null. They are recorded even when connects_ is false and
  // the answer is 0.
  int Connect(const char* addressAndPort, CKXExecutorOrderManager* owner, const char* loginId, const char* password,
              const char* sourceCode, const char* version) override {
    std::lock_guard lock(record_->mutex);
    record_->address = addressAndPort;
    record_->owner = owner;
    record_->loginId = loginId;
    record_->password = password;
    record_->sourceCode = sourceCode;
    record_->version = version;
    return connects_ ? 1 : 0;
  }
  // Stopping or logging out does not change this answer; it turns false after Close, or is false
  // from the start when the link was made not to connect.
  bool IsConnected() const override { return connects_ && !record_->closed; }
  void Close() override { record_->closed = true; }
  void SetStopping() override { record_->stopping = true; }
  void Logout() override { record_->loggedOut = true; }

 private:
  bool connects_;
  std::shared_ptr<Record> record_;
};

class ScriptedFactory : public ILinkFactory {
 public:
  // The record is listed before the link is built, so records_[0] belongs to the first link and
  // records_[1] to the second. The factory keeps the record but not the link, so it does not
  // prolong the link's life.
  std::shared_ptr<IExecutorLink> MakeExecutorLink() override {
    auto record = std::make_shared<ScriptedExecutorLink::Record>();
    records_.push_back(record);
    ++made_;
    return std::make_shared<ScriptedExecutorLink>(connects_, record);
  }
  // Read when a link is made, so changing it affects later links and not those already handed out.
  bool connects_ = true;
  int made_ = 0;
  std::vector<std::shared_ptr<ScriptedExecutorLink::Record>> records_;
};

class ConnectionTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps gtest from running the test body. No executor link exists yet when
  // a test starts; it comes with the first ConnectExecutor.
  void SetUp() override {
    ASSERT_EQ(manager_->inited, 1);
    impl().SetLoginId("BROKER");
    impl().SetExecutorLogonPassword("secret-password-long");
    impl().SetExecutorAddress("10.0.0.5", 7001);
    impl().InstallConfigServerLink(config_);
  }
  CKXExecutorOrderManagerImpl& impl() { return manager_->impl(); }

  // The order of these members matters: factory_ must be built before manager_, whose initializer
  // takes it.
  std::shared_ptr<ScriptedFactory> factory_ = std::make_shared<ScriptedFactory>();
  std::unique_ptr<testenv::InitedManager> manager_ = std::make_unique<testenv::InitedManager>("TESTER", factory_);
  std::shared_ptr<fakes::FakeConfigServerLink> config_ = std::make_shared<fakes::FakeConfigServerLink>(1);
};

TEST_F(ConnectionTest, ConnectsAndTellsTheConfigurationServer) {
  impl().SetBrokerMode("desk");
  EXPECT_EQ(impl().ConnectExecutor(false), 1);
  ASSERT_EQ(factory_->made_, 1);
  const auto& record = *factory_->records_[0];
  EXPECT_EQ(record.address, "10.0.0.5 7001");
  // The owner handed to the link is the public handle, not the implementation behind it.
  EXPECT_EQ(record.owner, &manager_->handle);
  EXPECT_EQ(record.loginId, "BROKER");
  EXPECT_EQ(record.password, "secret-pas");  // up to 10 characters
  EXPECT_EQ(record.sourceCode, "BO");
  EXPECT_EQ(record.version, "1.30.24");
  // Comparing the whole list shows that one message was sent and no more; it carries the login id
  // and the address without the port.
  EXPECT_EQ(config_->Sent(), (std::vector<std::string>{"C|BROKER|E|10.0.0.5@"}));
  EXPECT_TRUE(impl().IsExecutorConnected());
}

// The argument true accepts a link already in place: the call answers 1 while made_ stays at 1.
TEST_F(ConnectionTest, ReuseKeepsAnExistingLink) {
  ASSERT_EQ(impl().ConnectExecutor(false), 1);
  EXPECT_EQ(impl().ConnectExecutor(true), 1);
  EXPECT_EQ(factory_->made_, 1);
  // Without reuse the old link is stopped and replaced.
  EXPECT_EQ(impl().ConnectExecutor(false), 1);
  EXPECT_EQ(factory_->made_, 2);
  EXPECT_TRUE(factory_->records_[0]->stopping);
  // The test holds the record and not the link, so this shows that the manager gave up its last
  // reference during the second connection.
  EXPECT_TRUE(factory_->records_[0]->destroyed);
}

// A refused connection is reported as kind 13 with event code 7, and the same text goes to the
// log.
TEST_F(ConnectionTest, FailureReportsTheAddressAndLeavesNoLink) {
  factory_->connects_ = false;
  EXPECT_EQ(impl().ConnectExecutor(false), 0);
  const auto results = manager_->recorder.OfKind(13);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].info.eventCode, 7);
  EXPECT_STREQ(results[0].info.text, "Executor Con Failed: 10.0.0.5 7001");
  EXPECT_TRUE(factory_->records_[0]->stopping);
  EXPECT_TRUE(factory_->records_[0]->destroyed);
  // The link slot is empty after a failure, not filled with an unconnected link, so both the
  // connected check and the send gate read false.
  EXPECT_EQ(impl().ExecutorLink(), nullptr);
  EXPECT_FALSE(impl().IsExecutorConnected());
  EXPECT_FALSE(impl().CanSendOrders());
  // The configuration server is told about a connection that succeeded, so a failed one sends
  // nothing.
  EXPECT_TRUE(config_->Sent().empty());
  EXPECT_TRUE(testenv::Contains(manager_->LogText(), "Executor Con Failed: 10.0.0.5 7001\n"));
}

// A manager without a factory gives the same kind and code as a refused connection, but the text
// ends without an address.
TEST(ConnectionWithoutFactory, ReportsThatNoLinkCanBeMade) {
  testenv::InitedManager manager;
  EXPECT_EQ(manager.impl().ConnectExecutor(false), 0);
  const auto results = manager.recorder.OfKind(13);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].info.eventCode, 7);
  EXPECT_STREQ(results[0].info.text, "Executor Con Failed");
}

TEST_F(ConnectionTest, ConnectingOpensTheGateWhenTheRestIsReady) {
  impl().SetBrokerMode("desk");
  impl().InstallQuoteLink(std::make_shared<fakes::FakeQuoteSource>(), true);
  // Broker mode, configuration server and quotes are in place, so the executor is what still holds
  // the gate shut. The change to true below therefore comes from ConnectExecutor itself, with no
  // separate update call.
  EXPECT_FALSE(impl().CanSendOrders());
  ASSERT_EQ(impl().ConnectExecutor(false), 1);
  EXPECT_TRUE(impl().CanSendOrders());
}

TEST_F(ConnectionTest, DropOnTheLinksThreadRetiresTheLinkForItsOwner) {
  impl().SetBrokerMode("desk");
  impl().InstallQuoteLink(std::make_shared<fakes::FakeQuoteSource>(), true);
  ASSERT_EQ(impl().ConnectExecutor(false), 1);
  ASSERT_TRUE(impl().CanSendOrders());
  const auto record = factory_->records_[0];
  // A raw pointer is taken on purpose: a shared one would keep the link alive and the destroyed
  // checks below would fail. The manager's own reference keeps the object valid until the drop is
  // handled.
  const IExecutorLink* const link = impl().ExecutorLink().get();

  std::thread receiveThread([this, link] { impl().OnExecutorDropped(link); });
  // The id must be read before join, since a joined std::thread returns the empty id.
  const std::thread::id dropThread = receiveThread.get_id();
  receiveThread.join();

  // The drop closes the link and empties the slot at once, but destruction waits for a later call
  // from another thread.
  EXPECT_TRUE(record->closed);
  EXPECT_FALSE(record->destroyed);  // not on its own thread
  EXPECT_EQ(impl().ExecutorLink(), nullptr);
  EXPECT_FALSE(impl().CanSendOrders());
  const auto drops = manager_->recorder.OfKind(9);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].info.eventCode, 3);
  EXPECT_STREQ(drops[0].info.text, "Executor Socket Dropped.");

  // The next connection takes the retired link down on this thread.
  ASSERT_EQ(impl().ConnectExecutor(false), 1);
  EXPECT_TRUE(record->destroyed);
  EXPECT_NE(record->destroyedOn, dropThread);
  EXPECT_EQ(record->destroyedOn, std::this_thread::get_id());
}

TEST_F(ConnectionTest, ARetiredLinkGoesWithTheManager) {
  ASSERT_EQ(impl().ConnectExecutor(false), 1);
  const auto record = factory_->records_[0];
  const IExecutorLink* const link = impl().ExecutorLink().get();
  // Joining at once means the drop has been handled completely before the next check, so destroyed
  // being false is not a matter of timing.
  std::thread([this, link] { impl().OnExecutorDropped(link); }).join();
  EXPECT_FALSE(record->destroyed);
  // No further connection is made here, so the manager's own teardown is what has to release the
  // retired link. The record survives because the test and the factory both hold it.
  manager_.reset();
  EXPECT_TRUE(record->destroyed);
  EXPECT_EQ(record->destroyedOn, std::this_thread::get_id());
}

TEST_F(ConnectionTest, DisconnectLogsOutAndSilencesALaterDrop) {
  ASSERT_EQ(impl().ConnectExecutor(false), 1);
  const auto record = factory_->records_[0];
  impl().DisconnectExecutor();
  EXPECT_TRUE(record->loggedOut);
  EXPECT_TRUE(record->stopping);
  EXPECT_FALSE(impl().CanSendOrders());
  // Passes whatever link the manager still reports after disconnecting; in either case no kind 9
  // notice may reach the callback.
  impl().OnExecutorDropped(impl().ExecutorLink().get());
  EXPECT_TRUE(manager_->recorder.OfKind(9).empty());
}

// A late drop of a link the manager no longer uses (replaced by a new
// connection, or with none in place) leaves the current one alone.
TEST_F(ConnectionTest, ADropOfALinkNoLongerCurrentIsLoggedAndIgnored) {
  impl().SetBrokerMode("desk");
  impl().InstallQuoteLink(std::make_shared<fakes::FakeQuoteSource>(), true);
  ASSERT_EQ(impl().ConnectExecutor(false), 1);
  // Holding the old link keeps its address from being reused by the new one, so the manager's
  // comparison by pointer can tell the two apart.
  const std::shared_ptr<IExecutorLink> old = impl().ExecutorLink();
  ASSERT_EQ(impl().ConnectExecutor(false), 1);
  const std::shared_ptr<IExecutorLink> current = impl().ExecutorLink();
  ASSERT_NE(current, old);
  ASSERT_TRUE(impl().CanSendOrders());

  std::thread([this, &old] { impl().OnExecutorDropped(old.get()); }).join();
  EXPECT_EQ(impl().ExecutorLink(), current);
  // records_[1] belongs to the second connection, which must stay open although the first link
  // reported a drop.
  EXPECT_FALSE(factory_->records_[1]->closed);
  EXPECT_TRUE(impl().CanSendOrders());
  EXPECT_TRUE(manager_->recorder.OfKind(9).empty());
  EXPECT_TRUE(testenv::Contains(manager_->LogText(), "Executor Socket Dropped: Not The Current Link, Ignored"));

  // Now no link is in place. The local variable current still owns the object, so the pointer
  // passed to the drop stays valid.
  impl().InstallExecutorLink(nullptr);
  impl().OnExecutorDropped(current.get());
  EXPECT_TRUE(manager_->recorder.OfKind(9).empty());
}

TEST_F(ConnectionTest, LowerCaseLoginIsStoredInUpperCaseWithANotice) {
  // Discards what earlier setup sent, so the count below covers this one call.
  manager_->recorder.Clear();
  impl().SetLoginId("jdoe");
  EXPECT_STREQ(impl().GetLoginId(), "JDOE");
  EXPECT_STREQ(manager_->handle.GetLoginId(), "JDOE");
  const auto notices = manager_->recorder.OfKind(7);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_STREQ(notices[0].info.text, "Lower Case LoginName Changed.");
  EXPECT_TRUE(testenv::HasLine(manager_->LogText(), 'E', 'W', "Lower Case LoginName Changed"));

  manager_->recorder.Clear();
  impl().SetLoginId("JDOE2");
  EXPECT_STREQ(impl().GetLoginId(), "JDOE2");
  // A login already in upper case, digit included, causes no callback of any kind.
  EXPECT_TRUE(manager_->recorder.Calls().empty());
}

TEST_F(ConnectionTest, ConfigurationServerUpInLoginStatesOneAndTwo) {
  // States 0 and 3 lie on either side of the accepted 1 and 2, so both ends of the range are
  // checked; the state is streamed to name a failing row.
  for (const auto& [state, up] : std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, true}, {3, false}}) {
    config_->SetLoginState(state);
    EXPECT_EQ(impl().IsConfigServerUp(), up) << state;
  }
  impl().InstallConfigServerLink(nullptr);
  EXPECT_FALSE(impl().IsConfigServerUp());
}

TEST_F(ConnectionTest, ExecutorIdIsKeptUpToFifteenCharacters) {
  // Before an id is recorded the text is 0, not empty.
  EXPECT_EQ(impl().ExecutorId(), "0");
  // The 20 characters given are cut after the fifteenth, while the short text -1 below is kept
  // whole.
  impl().RecordExecutorId("12345678901234567890");
  EXPECT_EQ(impl().ExecutorId(), "123456789012345");
  impl().RecordExecutorId("-1");
  EXPECT_EQ(impl().ExecutorId(), "-1");
}

}  // namespace
