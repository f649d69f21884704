#include "links/link_factory.h"

#include "links/executor_socket.h"

namespace {

class RealLinkFactory : public ILinkFactory {
 public:
  std::shared_ptr<IExecutorLink> MakeExecutorLink() override { return std::make_shared<CExecutorSocket>(); }
};

}  // namespace

std::shared_ptr<ILinkFactory> MakeRealLinkFactory() { return std::make_shared<RealLinkFactory>(); }
