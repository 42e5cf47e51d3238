/*
 * Implements the registry calls on top of a per-root store, with process-wide handles. A call goes
 * through onKey, which turns the handle into an OpenKey, fetches the thread's store for that root,
 * runs the call's body and poisons the store on a real failure. The bodies check arguments and
 * rights, open a Transaction, confirm that the key still exists, do their work and commit. An
 * early return leaves the transaction uncommitted. Most results reach the caller's buffers after
 * the commit, so a failed commit does not hand out data.
 */
#include "registry/Registry.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "registry/RegistrySecurity.h"
#include "registry/RegistryStore.h"
#include "registry/RegistryTransaction.h"

namespace platform {
namespace {

using registry::KeyId;
using registry::Root;
using registry::Store;
using registry::Transaction;

// The rights that RegOpenKeyEx and RegCreateKeyEx refuse when the root's store is not writable.
constexpr REGSAM writeRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr size_t maxKeyNameBytes = 255;

// What a handle stands for. `access` is fixed when the handle is made, and later calls check their
// right against it without asking the store.
struct OpenKey {
    Root root;
    KeyId id;
    REGSAM access;
};

// Open keys of the process. Handle values are never reused, so a stale handle fails.
class KeyTable {
  public:
    // Values rise by 4 from 2^32, so the first handle is 2^32 + 4.
    HKEY add(const OpenKey& key) {
        std::lock_guard lock(mutex_);
        next_ += 4;
        keys_.emplace(next_, key);
        return reinterpret_cast<HKEY>(next_);
    }
    // Copies the entry out, so a call goes on with its own copy even if another thread closes the
    // handle meanwhile. The two predefined keys are answered without the table and carry full
    // access.
    bool find(HKEY handle, OpenKey& key) {
        const auto value = reinterpret_cast<uintptr_t>(handle);
        if (handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE) {
            key = {handle == HKEY_CURRENT_USER ? Root::CurrentUser : Root::LocalMachine, registry::rootKeyId,
                   KEY_ALL_ACCESS};
            return true;
        }
        std::lock_guard lock(mutex_);
        auto it = keys_.find(value);
        if (it == keys_.end()) return false;
        key = it->second;
        return true;
    }
    bool remove(HKEY handle) {
        std::lock_guard lock(mutex_);
        return keys_.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
    }

  private:
    std::mutex mutex_;
    uintptr_t next_ = uintptr_t{1} << 32;  // above every predefined key
    std::unordered_map<uintptr_t, OpenKey> keys_;
};

// Built on first use, which the language makes safe across threads and independent of the order in
// which static objects are set up.
KeyTable& keyTable() {
    static KeyTable table;
    return table;
}

// Splits a key path at '\'; an empty component is a bad path.
LONG splitPath(const char* path, std::vector<std::string_view>& parts) {
    parts.clear();
    // No path means the handle's own key: success with an empty list. The views in `parts` point
    // into `path`, which must outlive them.
    if (!path || !*path) return ERROR_SUCCESS;
    std::string_view rest(path);
    while (true) {
        const size_t slash = rest.find('\\');
        const std::string_view part = rest.substr(0, slash);
        // Catches a leading, doubled or trailing '\': "A\" gives "A", then an empty rest, and
        // fails.
        if (part.empty()) return ERROR_BAD_PATHNAME;
        if (part.size() > maxKeyNameBytes) return ERROR_INVALID_PARAMETER;
        parts.push_back(part);
        if (slash == std::string_view::npos) return ERROR_SUCCESS;
        rest.remove_prefix(slash + 1);
    }
}

// A null name and "" both become the empty name, so they address the same value.
std::string_view valueName(const char* name) {
    return name ? std::string_view(name) : std::string_view();
}

// Resolves `parts` below an existing key.
LONG walk(Store& store, KeyId from, const std::vector<std::string_view>& parts, KeyId& id) {
    id = from;
    for (auto part : parts)
        if (const LONG rc = store.child(id, part, id); rc != ERROR_SUCCESS) return rc;
    return ERROR_SUCCESS;
}

// Failures that are answers about what the store holds, not failures of the transaction a call is in:
// nothing found, a buffer too small, an index past the end.
bool isAnswer(LONG rc) {
    return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_MORE_DATA || rc == ERROR_NO_MORE_ITEMS;
}

struct Call {
    OpenKey key{};
    Store* store = nullptr;
};

// Runs one call on the handle's key: `body` (Call&) gets the key and its root's store. A failure
// fails the transaction the thread has open on that root, unless `answers` lets it be an answer.
template <class Body>
LONG onKey(HKEY handle, bool answers, Body&& body) {
    Call call;
    // An unknown handle has no root and so no store, which is why this failure poisons nothing.
    if (!keyTable().find(handle, call.key)) return ERROR_INVALID_HANDLE;
    call.store = &registry::threadStore(call.key.root);
    const LONG rc = body(call);
    // Runs after the body has returned, so the body's own Transaction is already destroyed.
    // Argument and access errors poison as well, since isAnswer does not list them.
    if (rc != ERROR_SUCCESS && !(answers && isAnswer(rc))) call.store->poison(rc);
    return rc;
}

constexpr bool reads = true;    // a read's answers leave the transaction alone
constexpr bool deletes = true;  // so does a delete of something missing
constexpr bool writes = false;

// A read of an open key: its right checked, a scope begun, the key still there.
struct KeyRead {
    Call& call;
    // Optional because the scope may begin only after the right has been checked. It lasts as long
    // as the KeyRead, and the caller commits it.
    std::optional<Transaction> scope;

    LONG start(REGSAM right) {
        // One shared bit is enough to pass, so `right` should be a single right.
        if (!(call.key.access & right)) return ERROR_ACCESS_DENIED;
        scope.emplace(*call.store, false);
        if (const LONG rc = scope->begin(); rc != ERROR_SUCCESS) return rc;
        return call.store->keyExists(call.key.id);
    }
    Store& store() { return *call.store; }
    KeyId id() const { return call.key.id; }
};

LONG copyName(const std::string& name, char* buffer, DWORD* chars) {
    if (!buffer || !chars) return ERROR_INVALID_PARAMETER;
    // On entry *chars is the buffer size including the NUL, on return the length without it. "Run"
    // needs 4; with 3 the call fails and *chars keeps its value.
    if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG copyData(DWORD storedType, const std::string& data, DWORD* type, BYTE* buffer, DWORD* size) {
    // A null `size` asks for the type alone, a null `buffer` with a `size` for the length needed.
    if (buffer && !size) return ERROR_INVALID_PARAMETER;
    if (type) *type = storedType;
    if (!size) return ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(data.size());
    // With 8 bytes stored and room for 4, *size becomes 8 and the buffer is left alone, so the
    // caller can retry with enough room. The type has been set by then.
    if (buffer && needed > *size) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (buffer && needed > 0) std::memcpy(buffer, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyEx(HKEY handle, const char* subKey, DWORD options, REGSAM desired, HKEY* result) {
    // Cleared before the handle is even looked up, so a failure leaves a null handle.
    if (result) *result = nullptr;
    return onKey(handle, reads, [&](Call& call) {
        if (!result || options != 0) return ERROR_INVALID_PARAMETER;
        std::vector<std::string_view> parts;
        if (const LONG rc = splitPath(subKey, parts); rc != ERROR_SUCCESS) return rc;
        Transaction t(*call.store, false);
        if (const LONG rc = t.begin(); rc != ERROR_SUCCESS) return rc;
        if (const LONG rc = call.store->keyExists(call.key.id); rc != ERROR_SUCCESS) return rc;
        KeyId id = 0;
        if (const LONG rc = walk(*call.store, call.key.id, parts, id); rc != ERROR_SUCCESS) return rc;
        // Tested after the walk, so a missing key is reported as missing even when write rights
        // were asked for.
        if ((desired & writeRights) && !call.store->writable()) return ERROR_ACCESS_DENIED;
        // The handle is made after the commit, so a failed open leaves no entry in the table.
        if (const LONG rc = t.commit(); rc != ERROR_SUCCESS) return rc;
        *result = keyTable().add({call.key.root, id, desired});
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyEx(HKEY handle, const char* subKey, DWORD options, REGSAM desired, HKEY* result,
                    DWORD* disposition) {
    if (result) *result = nullptr;
    return onKey(handle, writes, [&](Call& call) {
        if (!result || options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
        std::vector<std::string_view> parts;
        if (const LONG rc = splitPath(subKey, parts); rc != ERROR_SUCCESS) return rc;
        if (!call.store->writable()) {
            // Opening what exists is still allowed with read access.
            if (desired & writeRights) return ERROR_ACCESS_DENIED;
            const LONG rc = RegOpenKeyEx(handle, subKey, 0, desired, result);
            if (rc == ERROR_SUCCESS && disposition) *disposition = REG_OPENED_EXISTING_KEY;
            // Here a missing key would have to be created, which this store does not allow, so the
            // answer becomes a refusal.
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : rc;
        }
        Transaction t(*call.store, true);
        if (const LONG rc = t.begin(); rc != ERROR_SUCCESS) return rc;
        if (const LONG rc = call.store->keyExists(call.key.id); rc != ERROR_SUCCESS) return rc;
        KeyId id = call.key.id;
        bool created = false;
        for (auto part : parts) {
            // On ERROR_FILE_NOT_FOUND, `id` must still be the parent, because createChild below
            // uses it as such.
            LONG rc = call.store->child(id, part, id);
            if (rc == ERROR_FILE_NOT_FOUND) {
                // The right is needed for the first missing component; what follows lies below a
                // key this call made. For A\B\C with A present, B is checked and created, then C
                // is created without a check.
                if (!created && !(call.key.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
                rc = call.store->createChild(id, part, id);
                created = true;
            }
            if (rc != ERROR_SUCCESS) return rc;
        }
        // Until here the new keys are uncommitted, so a failure halfway down the path does not
        // commit the part already created.
        if (const LONG rc = t.commit(); rc != ERROR_SUCCESS) return rc;
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = keyTable().add({call.key.root, id, desired});
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY handle) {
    // The predefined keys are not in the table, and closing them changes nothing.
    if (handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    return keyTable().remove(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY handle, const char* name, DWORD* type, BYTE* data, DWORD* size) {
    return onKey(handle, reads, [&](Call& call) {
        // Checked before the read, though copyData checks it too, so that a bad call does not open
        // a transaction.
        if (data && !size) return ERROR_INVALID_PARAMETER;
        KeyRead read{call, {}};
        if (const LONG rc = read.start(KEY_QUERY_VALUE); rc != ERROR_SUCCESS) return rc;
        DWORD storedType = 0;
        std::string stored;
        if (const LONG rc = read.store().value(read.id(), valueName(name), storedType, stored);
            rc != ERROR_SUCCESS)
            return rc;
        // The scope is finished before copyData runs, so a buffer that is too small does not undo
        // the read. Its ERROR_MORE_DATA is an answer and leaves an open transaction usable.
        if (const LONG rc = read.scope->commit(); rc != ERROR_SUCCESS) return rc;
        return copyData(storedType, stored, type, data, size);
    });
}

LONG RegSetValueEx(HKEY handle, const char* name, DWORD type, const BYTE* data, DWORD size) {
    return onKey(handle, writes, [&](Call& call) {
        // Null data is accepted for an empty value, and a REG_DWORD must be exactly 4 bytes.
        if ((!data && size > 0) || (type == REG_DWORD && size != 4)) return ERROR_INVALID_PARAMETER;
        if (!(call.key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        Transaction t(*call.store, true);
        if (const LONG rc = t.begin(); rc != ERROR_SUCCESS) return rc;
        if (const LONG rc = call.store->keyExists(call.key.id); rc != ERROR_SUCCESS) return rc;
        // The bytes go to the store as given: no terminating NUL is added or checked for, so a
        // text's size has to count its own.
        const std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
        if (const LONG rc = call.store->setValue(call.key.id, valueName(name), type, bytes);
            rc != ERROR_SUCCESS)
            return rc;
        return t.commit();
    });
}

LONG RegDeleteValue(HKEY handle, const char* name) {
    // With `deletes`, an ERROR_FILE_NOT_FOUND from the store goes back to the caller without
    // failing a surrounding transaction.
    return onKey(handle, deletes, [&](Call& call) {
        if (!(call.key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        Transaction t(*call.store, true);
        if (const LONG rc = t.begin(); rc != ERROR_SUCCESS) return rc;
        if (const LONG rc = call.store->keyExists(call.key.id); rc != ERROR_SUCCESS) return rc;
        if (const LONG rc = call.store->deleteValue(call.key.id, valueName(name)); rc != ERROR_SUCCESS)
            return rc;
        return t.commit();
    });
}

namespace {

// RegDeleteKey and RegDeleteTree: `whole` deletes below as well.
LONG deleteKey(HKEY handle, const char* subKey, bool whole) {
    return onKey(handle, deletes, [&](Call& call) {
        std::vector<std::string_view> parts;
        if (const LONG rc = splitPath(subKey, parts); rc != ERROR_SUCCESS) return rc;
        // An empty path names the handle's own key, which a plain delete refuses and a tree delete
        // empties.
        if (parts.empty() && !whole) return ERROR_INVALID_PARAMETER;
        constexpr REGSAM contentsRights = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
        // All three rights are required together, hence the comparison with the full mask instead
        // of a test for any bit. For a named subkey the handle's rights are not consulted here.
        if (parts.empty() && (call.key.access & contentsRights) != contentsRights) return ERROR_ACCESS_DENIED;
        Transaction t(*call.store, true);
        if (const LONG rc = t.begin(); rc != ERROR_SUCCESS) return rc;
        if (const LONG rc = call.store->keyExists(call.key.id); rc != ERROR_SUCCESS) return rc;
        KeyId id = 0;
        if (const LONG rc = walk(*call.store, call.key.id, parts, id); rc != ERROR_SUCCESS) return rc;
        LONG rc = ERROR_SUCCESS;
        if (parts.empty()) {
            // The key behind the handle stays, so the handle remains usable.
            rc = call.store->deleteContents(id);
        } else if (whole) {
            rc = call.store->deleteTree(id);
        } else {
            bool hasSubkeys = false;
            rc = call.store->hasSubkeys(id, hasSubkeys);
            // Once it is known that there are no subkeys, deleteTree has just this one key to
            // remove. ERROR_ACCESS_DENIED is no answer, so refusing a key with subkeys fails an
            // open transaction.
            if (rc == ERROR_SUCCESS) rc = hasSubkeys ? ERROR_ACCESS_DENIED : call.store->deleteTree(id);
        }
        return rc == ERROR_SUCCESS ? t.commit() : rc;
    });
}

}  // namespace

LONG RegDeleteKey(HKEY handle, const char* subKey) {
    return deleteKey(handle, subKey, false);
}

LONG RegDeleteTree(HKEY handle, const char* subKey) {
    return deleteKey(handle, subKey, true);
}

// No position is kept between calls: `index` is looked up afresh each time, and a caller counts up
// from 0 until ERROR_NO_MORE_ITEMS.
LONG RegEnumKeyEx(HKEY handle, DWORD index, char* name, DWORD* chars) {
    return onKey(handle, reads, [&](Call& call) {
        if (!name || !chars) return ERROR_INVALID_PARAMETER;
        KeyRead read{call, {}};
        if (const LONG rc = read.start(KEY_ENUMERATE_SUB_KEYS); rc != ERROR_SUCCESS) return rc;
        std::string found;
        if (const LONG rc = read.store().subkeyAt(read.id(), index, found); rc != ERROR_SUCCESS) return rc;
        if (const LONG rc = read.scope->commit(); rc != ERROR_SUCCESS) return rc;
        return copyName(found, name, chars);
    });
}

LONG RegEnumValue(HKEY handle, DWORD index, char* name, DWORD* chars, DWORD* type, BYTE* data, DWORD* size) {
    return onKey(handle, reads, [&](Call& call) {
        if (!name || !chars || (data && !size)) return ERROR_INVALID_PARAMETER;
        KeyRead read{call, {}};
        if (const LONG rc = read.start(KEY_QUERY_VALUE); rc != ERROR_SUCCESS) return rc;
        std::string foundName, stored;
        DWORD storedType = 0;
        if (const LONG rc = read.store().valueAt(read.id(), index, foundName, storedType, stored);
            rc != ERROR_SUCCESS)
            return rc;
        if (const LONG rc = read.scope->commit(); rc != ERROR_SUCCESS) return rc;
        // The name goes first: if it does not fit, type, data and size stay untouched. If the data
        // does not fit, *chars already holds the name's length, so a retry must set it again:
        // after "Path" it is 4, but 5 are needed.
        if (const LONG rc = copyName(foundName, name, chars); rc != ERROR_SUCCESS) return rc;
        return copyData(storedType, stored, type, data, size);
    });
}

LONG RegQueryValueSequence(HKEY handle, const char* name, uint64_t* sequence) {
    return onKey(handle, reads, [&](Call& call) {
        if (!sequence) return ERROR_INVALID_PARAMETER;
        KeyRead read{call, {}};
        if (const LONG rc = read.start(KEY_QUERY_VALUE); rc != ERROR_SUCCESS) return rc;
        // The store writes straight into *sequence before the commit, so the number counts only
        // when the call returns ERROR_SUCCESS.
        if (const LONG rc = read.store().valueSequence(read.id(), valueName(name), *sequence);
            rc != ERROR_SUCCESS)
            return rc;
        return read.scope->commit();
    });
}

LONG RegQueryKeyLastWrite(HKEY handle, uint64_t* sequence, FILETIME* time) {
    return onKey(handle, reads, [&](Call& call) {
        KeyRead read{call, {}};
        if (const LONG rc = read.start(KEY_QUERY_VALUE); rc != ERROR_SUCCESS) return rc;
        registry::LastWrite last;
        if (const LONG rc = read.store().keyLastWrite(read.id(), last); rc != ERROR_SUCCESS) return rc;
        if (const LONG rc = read.scope->commit(); rc != ERROR_SUCCESS) return rc;
        // Either output may be null, and both are filled after the commit.
        if (sequence) *sequence = last.sequence;
        if (time) *time = fileTimeFromTicks(last.time);
        return ERROR_SUCCESS;
    });
}

LONG RegSetKeySecurity(HKEY handle, const RegistrySecurity& security) {
    return onKey(handle, writes, [&](Call& call) {
        if (!(call.key.access & WRITE_DAC)) return ERROR_ACCESS_DENIED;
        // Each entry must grant something and nothing outside KEY_ALL_ACCESS. Of `security`, just
        // the allowed list is used; its owner and `defaulted` are not read.
        for (const auto& entry : security.allowed)
            if (entry.mask == 0 || (entry.mask & ~KEY_ALL_ACCESS) != 0) return ERROR_INVALID_PARAMETER;
        Transaction t(*call.store, true);
        if (const LONG rc = t.begin(); rc != ERROR_SUCCESS) return rc;
        LONG rc = call.store->setKeySecurity(call.key.id, formatRegistryAccess(security.allowed));
        // setKeySecurity takes the place of the usual keyExists check, and its code for a deleted
        // key is turned into the one callers of this function get.
        if (rc == ERROR_KEY_DELETED) rc = ERROR_FILE_NOT_FOUND;
        return rc == ERROR_SUCCESS ? t.commit() : rc;
    });
}

LONG RegGetKeySecurity(HKEY handle, RegistrySecurity& security) {
    return onKey(handle, reads, [&](Call& call) {
        KeyRead read{call, {}};
        LONG rc = read.start(READ_CONTROL);
        std::optional<std::string> access;
        if (rc == ERROR_SUCCESS) rc = read.store().keySecurity(read.id(), security.owner, access);
        // Covers both the check in start and keySecurity. Translated, the code counts as an answer
        // and does not poison the store; ERROR_KEY_DELETED itself would.
        if (rc == ERROR_KEY_DELETED) return ERROR_FILE_NOT_FOUND;
        if (rc != ERROR_SUCCESS) return rc;
        if (rc = read.scope->commit(); rc != ERROR_SUCCESS) return rc;
        security.defaulted = !access;
        // The access that applies when the key has no stored text: the owner may do everything,
        // and `defaulted` tells the caller so.
        security.allowed = {{RegistryTrustee::Owner, KEY_ALL_ACCESS}};
        std::string error;
        // Stored text that does not parse is reported as a damaged store, not replaced by the
        // default.
        if (access && !parseRegistryAccess(*access, security.allowed, error)) return ERROR_BADDB;
        return ERROR_SUCCESS;
    });
}

}  // namespace platform
