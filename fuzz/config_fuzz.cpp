// Arbitrary bytes from the configuration server, cut by the link's framing
// and handed to ProcessCfgSvrMsg (with the administrator messages behind
// it), each input on a fresh manager logging under a temporary root. The
// executor and quote links that settings and "E" bring up only record the
// attempt: nothing opens a socket.
//
// The first byte picks the desk's mode (bit 0 broker, bit 1 thin client),
// the second the size of each read (1 to 256 bytes), and the third which
// of the link's own markers are passed in between the reads.
#include <stdlib.h>

#include <cstdlib>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/access_key.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/config_fakes.h"
#include "links/config_framing.h"
#include "links/config_messages.h"
#include "support/fake_links.h"

namespace {

constexpr const char* kMarkers[] = {"SOCKET CONNECTION LOST@", "SOCKET RECONNECTING@", "2 SECOND WAIT@",
                                    "SOCKET RECONNECTED@"};

void IgnoreCallback(std::uint32_t, void*, CKXExecutorOrderManager*, CKXAutoTradingOrder*, OrderEventInfo*) {}

// The session logs go under QORD_LOG_ROOT (scripts/fuzz sets it), else
// under a temporary folder of the run that is removed at exit.
std::string ownRoot;

void RemoveOwnRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(ownRoot, ignored);
}

void EnsureLogRoot() {
  static const bool ready = [] {
    if (getenv("QORD_LOG_ROOT") != nullptr) return true;
    std::string pattern = (std::filesystem::temp_directory_path() / "qord-config-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    ownRoot = pattern;
    setenv("QORD_LOG_ROOT", ownRoot.c_str(), 1);
    std::atexit(&RemoveOwnRoot);
    return true;
  }();
  (void)ready;
}

// The link's receive thread answers these itself; they never reach the
// dispatcher.
bool LinkAnswersItself(std::string_view message) {
  return message.starts_with("1|") || message.starts_with("D|") || message.starts_with("P|O") ||
         message.starts_with("P|S") || message.starts_with("P|X|");
}

void Dispatch(CKXExecutorOrderManagerImpl& manager, std::string_view message) {
  if (LinkAnswersItself(message)) return;
  char text[config_link::CfgSvrFrameBuffer::kDroppedFrom + 1];
  const std::size_t length = message.size() < sizeof text - 1 ? message.size() : sizeof text - 1;
  message.copy(text, length);
  text[length] = '\0';
  config_link::ProcessCfgSvrMsg(manager, text, InternalAccessKey());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnsureLogRoot();
  if (size < 3) return 0;
  const std::uint8_t mode = data[0];
  const std::size_t readSize = 1 + data[1];
  const std::uint8_t markers = data[2];
  data += 3;
  size -= 3;

  CKXExecutorOrderManager handle(std::make_shared<config_fakes::RecordingLinkFactory>());
  CKXExecutorOrderManagerImpl& manager = *handle.Impl();
  if (mode & 1) manager.SetBrokerMode("QORD fuzz");
  manager.Init(&IgnoreCallback, nullptr, 0, 0, "CFGFUZZ", (mode & 2) ? 1 : 0, 0);
  manager.InstallConfigServerLink(std::make_shared<fakes::FakeConfigServerLink>(1));
  manager.SetLoginId("FUZZER");

  auto frames = std::make_unique<config_link::CfgSvrFrameBuffer>();
  std::size_t read = 0;
  for (std::size_t offset = 0; offset < size; offset += readSize, ++read) {
    const std::size_t count = size - offset < readSize ? size - offset : readSize;
    const auto space = frames->FreeSpace();
    const std::size_t taken = count < space.size() ? count : space.size();
    std::copy(data + offset, data + offset + taken, space.begin());
    frames->Commit(
        taken, [&](std::string_view message) { Dispatch(manager, message); }, [](std::string_view) {});
    if (frames->IsFull()) frames->Clear();  // the link's broken connection
    if (markers & (1u << (read % 8))) config_link::ProcessCfgSvrMsg(manager, kMarkers[read % 4], InternalAccessKey());
  }
  return 0;
}
