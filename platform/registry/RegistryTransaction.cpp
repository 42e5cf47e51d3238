#include "registry/RegistryTransaction.h"

#include "registry/RegistryStore.h"

namespace platform {

RegistryTransaction::RegistryTransaction(HKEY root, Kind kind) : write_(kind == ReadWrite) {
    if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) {
        result_ = ERROR_INVALID_HANDLE;
        return;
    }
    registry::Store& store = registry::threadStore(root == HKEY_CURRENT_USER ? registry::Root::CurrentUser
                                                                             : registry::Root::LocalMachine);
    // A failed start still opens the scope, failed, so the calls inside fail instead of writing.
    store.begin(write_, true);
    store_ = &store;
}

RegistryTransaction::~RegistryTransaction() {
    if (!store_) return;
    // An inner scope given up fails the outer one; the outermost rolls back.
    if (store_->nested()) store_->poison(ERROR_CANCELLED);
    store_->end(false);
}

LONG RegistryTransaction::status() const {
    return store_ ? store_->failure() : result_;
}

LONG RegistryTransaction::commit() {
    if (!store_) return result_;
    result_ = store_->end(true);
    store_ = nullptr;
    return result_;
}

LONG RegRunInTransaction(HKEY root, const std::function<LONG()>& body) {
    RegistryTransaction transaction(root);
    if (const LONG rc = transaction.status(); rc != ERROR_SUCCESS) return rc;
    if (const LONG rc = body(); rc != ERROR_SUCCESS) return rc;
    return transaction.commit();
}

}  // namespace platform
