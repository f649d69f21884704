/*
 * Maps each link interface to its real socket class, so callers depend on the interfaces alone;
 * the executor and quote links are new objects on each call, owned through the returned
 * shared_ptr.
 */
#include "links/link_factory.h"

#include "links/config_server_socket.h"
#include "links/executor_socket.h"
#include "links/quote_server_socket.h"

namespace {

class RealLinkFactory : public ILinkFactory {
 public:
  std::shared_ptr<IExecutorLink> MakeExecutorLink() override { return std::make_shared<CExecutorSocket>(); }
  std::shared_ptr<IQuoteLink> MakeQuoteLink() override { return std::make_shared<CQuoteServerSocket>(); }
  std::shared_ptr<IConfigServerLink> MakeConfigServerLink() override { return CKXConfigServerSocket::MakeLink(); }
};

}  // namespace

std::shared_ptr<ILinkFactory> MakeRealLinkFactory() { return std::make_shared<RealLinkFactory>(); }
