/*
 * Passes each client call on to the implementation object this handle owns and hands its result
 * back unchanged. Locking is left to the implementation, except in the floating buying power
 * query, which reads a field directly.
 */
#include "engine/order_manager.h"

#include "engine/order_manager_impl.h"

CKXExecutorOrderManager::CKXExecutorOrderManager() : CKXExecutorOrderManager(nullptr) {}

// The implementation is given this handle's address, so the handle must stay where it was made.
CKXExecutorOrderManager::CKXExecutorOrderManager(std::shared_ptr<ILinkFactory> links)
    : impl_(std::make_unique<CKXExecutorOrderManagerImpl>(this, std::move(links))) {}

// Defined here because unique_ptr needs the complete type to destroy it, and the header only
// declares the implementation.
CKXExecutorOrderManager::~CKXExecutorOrderManager() = default;

int CKXExecutorOrderManager::Init(OrderCallback callback, void* cookie, int bReqFullL1, int bECNTOB,
                                  const char* logPrefix, int bThinClient, int maxCrossPercentage) {
  return impl_->Init(callback, cookie, bReqFullL1, bECNTOB, logPrefix, bThinClient, maxCrossPercentage);
}

CKXAutoTradingOrder* CKXExecutorOrderManager::CreateOrderObject(const char* clientId) {
  return impl_->CreateOrderObject(clientId);
}

int CKXExecutorOrderManager::ActivateOrder(CKXAutoTradingOrder* order) { return impl_->ActivateOrder(order); }

int CKXExecutorOrderManager::RemoveOrder(CKXAutoTradingOrder* order) { return impl_->RemoveOrder(order); }

// The implementation's three override arguments keep their default of 0 on this path.
int CKXExecutorOrderManager::SendOrder(CKXAutoTradingOrder* order, int type) { return impl_->SendOrder(order, type); }

LiveOrderNode* CKXExecutorOrderManager::GetLiveOrders() { return impl_->GetLiveOrders(); }

void CKXExecutorOrderManager::FreeLiveOrders(LiveOrderNode* chain) { CKXExecutorOrderManagerImpl::FreeLiveOrders(chain); }

PositionSummary* CKXExecutorOrderManager::GetPositions(int allLots) { return impl_->GetPositions(allLots); }

void CKXExecutorOrderManager::FreePositions(PositionSummary* chain) { CKXExecutorOrderManagerImpl::FreePositions(chain); }

// The text is the manager's own buffer, so the pointer dies with the manager.
const char* CKXExecutorOrderManager::GetLoginId() const { return impl_->GetLoginId(); }

double CKXExecutorOrderManager::GetFloatingBuyingPower() const {
  // The positions lock guards the buying power figures; the one returned is the base, not
  // floatingBuyingPower_.
  platform::LockGuard hold(impl_->PositionsLock());
  return impl_->floatingBuyingPowerBase_;
}

int CKXExecutorOrderManager::ChangePassword(const char* user, const char* oldPassword, const char* newPassword) {
  return impl_->ChangePassword(user, oldPassword, newPassword);
}
