#pragma once
// One thread's connection to one root's database, and the key and value operations on it.
// Keys are rows (id, parent, name, folded name); values are rows of their key in creation order.
// Ids are never reused, so a handle to a deleted key can tell it was deleted.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "registry/Registry.h"
#include "registry/RegistryPaths.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry {

using KeyId = int64_t;
inline constexpr KeyId rootKeyId = 1;

class Store {
  public:
    // Opens `file` for writing, creating it and its folder; a file the user may only read is
    // opened read-only, and a store that cannot be opened at all reads as empty.
    static std::unique_ptr<Store> open(const std::string& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& file() const { return file_; }
    bool writable() const { return writable_; }
    // Nothing could be opened: the store reads as empty until it can be.
    bool empty() const { return db_ == nullptr; }

    // Transactions; a transaction begun while one is open joins it (see Transaction).
    LONG begin(bool write);
    // Ends one scope; the outermost commits when asked and nothing failed, else rolls back.
    // A write scope that ends without committing fails the transaction it joined.
    LONG end(bool commit, bool writeScope);
    bool inTransaction() const { return depth_ > 0; }
    void poison(LONG error) {
        if (!failure_) failure_ = error;
    }

    LONG keyExists(KeyId id);
    LONG child(KeyId parent, std::string_view name, KeyId& id);
    LONG createChild(KeyId parent, std::string_view name, KeyId& id);
    LONG subkeyAt(KeyId parent, uint32_t index, std::string& name);
    LONG hasSubkeys(KeyId id, bool& any);
    LONG deleteTree(KeyId id);
    LONG deleteContents(KeyId id);

    LONG value(KeyId key, std::string_view name, DWORD& type, std::string& data);
    LONG setValue(KeyId key, std::string_view name, DWORD type, std::string_view data);
    LONG deleteValue(KeyId key, std::string_view name);
    LONG valueAt(KeyId key, uint32_t index, std::string& name, DWORD& type, std::string& data);

  private:
    class Statement;
    explicit Store(std::string file) : file_(std::move(file)) {}
    LONG openDatabase();
    void closeDatabase();
    int setUp();
    LONG exec(const char* sql);
    LONG failed(int rc, const char* what);
    sqlite3_stmt* prepare(const char* sql);

    std::string file_;
    sqlite3* db_ = nullptr;  // null: a store that cannot be opened, read as empty
    bool writable_ = false;
    uint32_t busyTimeout_ = 0;
    int depth_ = 0;
    bool writeTransaction_ = false;
    LONG failure_ = ERROR_SUCCESS;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// The calling thread's store of `root`, opened on first use and again when the root's file moved.
Store& threadStore(Root root);

// A transaction scope of one call. Calls made inside RegRunInTransaction join its transaction:
// their scopes only count, and a failed write scope makes the whole transaction roll back.
class Transaction {
  public:
    Transaction(Store& store, bool write) : store_(store), write_(write) {}
    ~Transaction() {
        if (begun_) store_.end(false, write_);
    }
    LONG begin() {
        const LONG rc = store_.begin(write_);
        begun_ = rc == ERROR_SUCCESS;
        return rc;
    }
    // Ends the scope; at the outermost scope the transaction commits.
    LONG commit() {
        begun_ = false;
        return store_.end(true, write_);
    }
    // Ends the scope with a failure, which a write scope passes to the enclosing transaction.
    LONG fail(LONG error) {
        if (write_) store_.poison(error);
        return error;
    }

  private:
    Store& store_;
    bool write_;
    bool begun_ = false;
};

}  // namespace platform::registry
