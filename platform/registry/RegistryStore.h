#pragma once
// One thread's connection to one root's database, and the key and value operations on it.
// Keys are rows (id, parent, name, folded name, last write, owner, security); values are rows of
// their key in creation order. Ids are never reused, so a handle to a deleted key can tell it was
// deleted. Every transaction that changes something takes the next number of the store-wide write
// sequence; the values and keys it changes keep that number.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

// The store's layout version: 1 had no write sequence, owners or security; 2 has them. A store of
// version 1 is brought to 2 in place by the first process that may write it.
inline constexpr int storeSchemaVersion = 2;

struct LastWrite {
    uint64_t sequence = 0;
    uint64_t time = 0;  // 100 ns since 1601 UTC
};

class Store {
  public:
    // Opens `file` for writing, creating it (group read-write) and its folder; a file the user may
    // only read is opened read-only, and a store that cannot be opened at all reads as empty.
    static std::unique_ptr<Store> open(const std::string& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& file() const { return file_; }
    bool writable() const { return writable_; }
    // Nothing could be opened: the store reads as empty until it can be.
    bool empty() const { return db_ == nullptr; }

    // Transaction scopes; a scope begun while one is open joins it. A failed start of the
    // outermost scope opens no scope, unless `holdFailed`: then the scope stands failed, so that
    // every call inside fails at once.
    LONG begin(bool write, bool holdFailed = false);
    // Ends one scope; the outermost commits when asked and nothing failed, else rolls back.
    LONG end(bool commit);
    bool inTransaction() const { return depth_ > 0; }
    bool nested() const { return depth_ > 1; }
    LONG failure() const { return failure_; }
    // Fails the open transaction (the first failure is kept); nothing outside one.
    void poison(LONG error) {
        if (depth_ > 0 && failure_ == ERROR_SUCCESS) failure_ = error;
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

    LONG valueSequence(KeyId key, std::string_view name, uint64_t& sequence);
    LONG keyLastWrite(KeyId id, LastWrite& lastWrite);
    // The key's owner and its access list in text form (none: never set).
    LONG keySecurity(KeyId id, uint32_t& owner, std::optional<std::string>& access);
    LONG setKeySecurity(KeyId id, std::string_view access);

  private:
    class Statement;
    static int onBusy(void* self, int count);
    explicit Store(std::string file) : file_(std::move(file)) {}
    LONG openDatabase();
    void closeDatabase();
    int setUp();
    int readVersion(int& version);
    int upgradeToSecond();
    bool hasNewLayout();
    LONG exec(const char* sql);
    LONG failed(int rc, const char* what);
    sqlite3_stmt* prepare(const char* sql);
    // This transaction's number of the write sequence and its time, taken at its first change.
    LONG stamp(LastWrite& write);
    LONG touch(KeyId id);

    std::string file_;
    sqlite3* db_ = nullptr;  // null: a store that cannot be opened, read as empty
    bool writable_ = false;
    int version_ = 0;      // the layout version the connection last saw
    uid_t fileOwner_ = 0;  // owns the keys that an earlier version made
    uint32_t busyTimeout_ = 0;
    std::chrono::steady_clock::time_point busySince_;
    int depth_ = 0;
    bool writeTransaction_ = false;
    bool sqlTransaction_ = false;  // a failed start holds a scope without one
    LONG failure_ = ERROR_SUCCESS;
    LastWrite stamp_;  // sequence 0 until the transaction changes something
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// The calling thread's store of `root`, opened on first use and again when the root's file moved.
Store& threadStore(Root root);

// The scope of one call: a transaction of its own, or a part of the one the thread has open.
class Transaction {
  public:
    Transaction(Store& store, bool write) : store_(store), write_(write) {}
    ~Transaction() {
        if (begun_) store_.end(false);
    }
    LONG begin() {
        const LONG rc = store_.begin(write_);
        begun_ = rc == ERROR_SUCCESS;
        return rc;
    }
    // Ends the scope; at the outermost scope the transaction commits.
    LONG commit() {
        begun_ = false;
        return store_.end(true);
    }

  private:
    Store& store_;
    bool write_;
    bool begun_ = false;
};

}  // namespace platform::registry
