// The executor logon password and the connection sequence. The server
// starts its initial download as soon as it has answered the login, and its
// settings connect the executor (and its "E" the quote server) on the
// configuration server link's receive thread, which may well run before the
// desk's thread is back from the login call. Both links must nevertheless
// log on with the password the user logged in with.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/access_key.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "engine/test_env.h"
#include "links/config_connection.h"
#include "links/config_fakes.h"
#include "links/config_messages.h"
#include "support/fake_links.h"

namespace {

// A configuration server link whose server answers the login with the given
// state and, when logged in, its whole download before Login returns.
class EagerDownloadLink : public IConfigServerLink {
 public:
  explicit EagerDownloadLink(int loginState) : loginState_(loginState) {}
  int Connect(const char*, CKXExecutorOrderManager* owner) override {
    owner_ = owner;
    return 1;
  }
  int Login(const char*, const char*, const char*) override {
    if (loginState_ != 1) return 0;
    for (const char* message : {"U|0|DSK_Executor|127.0.0.1:7100", "U|0|DSK_QuoteServer|127.0.0.1:7200", "E"}) {
      config_link::ProcessCfgSvrMsg(*owner_->Impl(), message, InternalAccessKey());
    }
    return 1;
  }
  int LoginState() const override { return loginState_; }
  int SendMsg(const char*, bool) override { return 1; }

 private:
  const int loginState_;
  CKXExecutorOrderManager* owner_ = nullptr;
};

// Records the password each link was connected with.
class PasswordLinks : public ILinkFactory {
 public:
  explicit PasswordLinks(int loginState) : loginState_(loginState) {}

  std::shared_ptr<IConfigServerLink> MakeConfigServerLink() override {
    return std::make_shared<EagerDownloadLink>(loginState_);
  }
  std::shared_ptr<IExecutorLink> MakeExecutorLink() override { return std::make_shared<Executor>(*this); }
  std::shared_ptr<IQuoteLink> MakeQuoteLink() override { return std::make_shared<Quotes>(*this); }

  std::vector<std::string> Passwords() const {
    std::lock_guard lock(mutex_);
    return passwords_;
  }

 private:
  void Record(const char* link, const char* password) {
    std::lock_guard lock(mutex_);
    passwords_.push_back(std::string(link) + ":" + (password ? password : ""));
  }

  class Executor : public fakes::FakeExecutorLink {
   public:
    explicit Executor(PasswordLinks& factory) : factory_(factory) {}
    int Connect(const char* address, CKXExecutorOrderManager* owner, const char* loginId, const char* password,
                const char* sourceCode, const char* version) override {
      factory_.Record("executor", password);
      return FakeExecutorLink::Connect(address, owner, loginId, password, sourceCode, version);
    }

   private:
    PasswordLinks& factory_;
  };

  class Quotes : public config_fakes::RecordingQuoteLink {
   public:
    explicit Quotes(PasswordLinks& factory) : factory_(factory) {}
    int Connect(const char* loginId, const char* password, const char* sourceCode, const char* version,
                const char* address, std::uint32_t port) override {
      factory_.Record("quotes", password);
      return RecordingQuoteLink::Connect(loginId, password, sourceCode, version, address, port);
    }

   private:
    PasswordLinks& factory_;
  };

  const int loginState_;
  mutable std::mutex mutex_;
  std::vector<std::string> passwords_;
};

TEST(ExecutorLogonPassword, ReachesTheLinksTheDownloadConnectsBeforeTheLoginReturns) {
  auto links = std::make_shared<PasswordLinks>(1);
  testenv::InitedManager desk("PASSWORD", links);
  desk.impl().SetBrokerMode("QORD 4.1");
  ASSERT_EQ(config_link::ConnectConfigServer(desk.handle, "127.0.0.1 7000", "broker", "secret123"), 1);
  // Its setting connected the executor, its "E" the quote server.
  EXPECT_EQ(links->Passwords(), (std::vector<std::string>{"executor:secret123", "quotes:secret123"}));
  EXPECT_STREQ(desk.impl().executorLogonPassword_, "secret123");
}

TEST(ExecutorLogonPassword, IsNotKeptAfterARefusedLogin) {
  auto links = std::make_shared<PasswordLinks>(5);  // wrong password
  testenv::InitedManager desk("PASSWORD", links);
  desk.impl().SetBrokerMode("QORD 4.1");
  ASSERT_EQ(config_link::ConnectConfigServer(desk.handle, "127.0.0.1 7000", "broker", "secret123"), 0);
  EXPECT_TRUE(links->Passwords().empty());
  // Nothing of it is left in the manager.
  const std::string kept(desk.impl().executorLogonPassword_, sizeof desk.impl().executorLogonPassword_);
  EXPECT_EQ(kept, std::string(sizeof desk.impl().executorLogonPassword_, '\0'));
}

}  // namespace
