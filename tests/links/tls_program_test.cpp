// The qord-sim program in "all" mode with --tls-cert and --tls-key, as a
// child process: one login over TLS brings up the configuration server,
// the executor and the quote server, whose fronts the configuration
// server names. A desk with TLS off cannot log in there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "links/config_connection.h"
#include "links/sequence_program_fixture.h"
#include "support/test_certificates.h"

namespace {

using namespace sequence_test;
using Link = CKXExecutorOrderManagerImpl::ServerLink;

// The certificates outlive the program that reads them.
struct ProgramCertificates {
  test_tls::Certificates certificates_;
};

class TlsProgram : public ProgramCertificates, public ProgramFixture {
 protected:
  TlsProgram()
      : ProgramFixture("TLSDEMO", {"--tls-cert", certificates_.CertFile("server"), "--tls-key",
                                   certificates_.KeyFile("server")}) {}
  void SetUp() override {
    ASSERT_TRUE(certificates_.Valid());
    ProgramFixture::SetUp();
  }
  int LogIn() { return config_link::ConnectConfigServer(desk_->Handle(), ConfigAddress().c_str(), "demo", "demo1234"); }
};

TEST_F(TlsProgram, OneLoginOverTlsBringsUpEveryLink) {
  platform::TlsClientOptions tls;
  tls.enabled = true;
  tls.caFile = certificates_.CaFile();
  for (const Link link : {Link::kConfigServer, Link::kExecutor, Link::kQuoteServer}) Impl().SetLinkTls(link, tls);
  ASSERT_EQ(LogIn(), 1);
  ASSERT_TRUE(desk_->Recorder().WaitForCount(callback_kind::kInitialDownloadDone, 1));
  ASSERT_TRUE(desk_->Recorder().WaitForCount(callback_kind::kQuoteLinkReady, 1));
  EXPECT_TRUE(WaitUntil([&] { return Impl().ExecutorId() == "QSIMEXEC01"; })) << "no logon response";
  EXPECT_TRUE(SimProgram::IsOk(sim_.Command("quotes wait OQKXOManCorr|DEMO| 10000")));
  EXPECT_TRUE(Impl().CanSendOrders());
  const std::string log = desk_->LogText();
  EXPECT_NE(log.find("CfgSvr TLS: 127.0.0.1 " + std::to_string(sim_.Port("config")) + " certificate verified"),
            std::string::npos);
  EXPECT_NE(log.find("Executor TLS: 127.0.0.1 " + std::to_string(sim_.Port("executor")) + " certificate verified"),
            std::string::npos);
  EXPECT_NE(log.find("QuoteSvr TLS: 127.0.0.1 " + std::to_string(sim_.Port("quotes")) + " certificate verified"),
            std::string::npos);
}

TEST_F(TlsProgram, APlainDeskCannotLogIn) {
  EXPECT_EQ(LogIn(), 0);
  EXPECT_FALSE(Impl().CanSendOrders());
}

}  // namespace
