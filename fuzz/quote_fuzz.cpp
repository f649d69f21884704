// Feeds arbitrary bytes to the quote link as its receive thread would read
// them: the '@' framing, then ProcessQuoteMsg with every handler behind it
// (the quote book, the advise-all sequence, the ECN list, test requests).
// The link belongs to a manager that logs under a temporary root, so every
// notice and log line runs; its sends go to a wire that keeps nothing. No
// socket is opened.
//
// The first byte of an input picks the size of the reads (1 to 256 bytes);
// the rest is the stream. Each input gets a fresh link with a few symbols
// advised and two ECN markets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "fuzz/fuzz_log_root.h"
#include "links/quote_framing.h"
#include "links/quote_server_socket.h"

namespace {

class DiscardingWire : public links::QuoteWire {
 public:
  bool SendAll(std::string_view text, int&) override {
    sent_ += text.size();
    return true;
  }
  void Shutdown() override {}

 private:
  std::size_t sent_ = 0;
};

void IgnoreCallback(std::uint32_t, void*, CKXExecutorOrderManager*, CKXAutoTradingOrder*, OrderEventInfo*) {}

// One manager for the whole run; the link is new for every input.
CKXExecutorOrderManager& Manager() {
  static fuzz_support::LogRoot root("qord-quote-fuzz");
  static CKXExecutorOrderManager manager;
  static const int inited = [] {
    manager.Impl()->SetBrokerMode("QORD fuzz desk");
    return manager.Impl()->Init(&IgnoreCallback, nullptr, 1, 1, "QFUZZ", 1, 0);
  }();
  (void)inited;
  return manager;
}

std::shared_ptr<CQuoteServerSocket> FreshLink(CKXExecutorOrderManager& manager) {
  auto link = std::make_shared<CQuoteServerSocket>();
  link->AttachWire(std::make_shared<DiscardingWire>());
  link->SetOwner(&manager);
  manager.Impl()->InstallQuoteLink(link, false);
  link->ProcessQuoteMsg("LRISLD|ARCA|");
  link->RequestEcnList();
  for (const char* symbol : {"IBM", "AAPL", "!IBM250117C100", "BBB"}) link->Advise(symbol, true);
  link->RequestOptionInfo("!IBM250117C100");
  link->AdviseAllNasd();
  return link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CKXExecutorOrderManager& manager = Manager();
  std::shared_ptr<CQuoteServerSocket> link = FreshLink(manager);
  if (size == 0) return 0;
  const std::size_t readSize = static_cast<std::size_t>(data[0]) + 1;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  links::QuoteFrameBuffer frames;
  const auto dispatch = [&link](std::span<const std::string_view> messages) { link->ProcessQuoteMsgs(messages); };
  while (!stream.empty()) {
    const auto space = frames.FreeSpace();
    const std::size_t count = std::min({readSize, space.size(), stream.size()});
    std::memcpy(space.data(), stream.data(), count);
    stream.remove_prefix(count);
    frames.CommitInBatches<links::QuoteLinkCore::kReadBatch>(count, dispatch);
  }

  // The queries read what the stream left.
  for (const std::string symbol : {"IBM", "AAPL", "!IBM250117C100", "BBB"}) {
    (void)link->BidText(symbol);
    (void)link->AskText(symbol);
    (void)link->MarginFigure(symbol, "HVPT");
    (void)link->StrikeValue(symbol);
    (void)link->ContractFigure(symbol);
    link->UnAdviseSymbolL1(symbol, true);
  }
  manager.Impl()->InstallQuoteLink(nullptr, false);
  return 0;
}
