/*
 * Keeps the keys and values of one root as rows of an SQLite database and turns SQLite's results
 * into Windows error codes. threadStore hands each thread its own connection; work on it is
 * bracketed by begin and end, which nest into one SQL transaction. Names are resolved one level at
 * a time by child into row ids, which the other methods take. Changes share one number per
 * transaction, drawn by stamp and recorded on the affected key by touch. Without an open database,
 * lookups behave as if only an empty root key existed.
 */
#include "registry/RegistryStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "text/Cp932.h"

namespace platform {
namespace {
// Atomic because it is shared by the connections of all threads. A connection copies it when it
// opens and at each outermost begin, so a new bound does not alter a wait already under way.
std::atomic<uint32_t> busyTimeoutMs{5000};
}  // namespace

uint32_t setRegistryBusyTimeout(uint32_t milliseconds) {
    return busyTimeoutMs.exchange(milliseconds);
}

}  // namespace platform

namespace platform::registry {
namespace {

// The layout of version 1, which every store starts from; upgrade() brings it to the current one.
constexpr const char* firstLayout = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name BLOB NOT NULL,
  fold BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL,
  name BLOB NOT NULL,
  fold BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS vals_by_key ON vals(key, fold);
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, NULL, x'', x'');
)sql";

// Version 2: the write sequence (one row), each value's and key's last write, owners, security.
// The keys already there get the store file's owner and its time as their last write.
constexpr const char* secondLayout = R"sql(
ALTER TABLE keys ADD COLUMN seq INTEGER NOT NULL DEFAULT 0;
ALTER TABLE keys ADD COLUMN written INTEGER NOT NULL DEFAULT 0;
ALTER TABLE keys ADD COLUMN owner INTEGER;
ALTER TABLE keys ADD COLUMN security TEXT;
ALTER TABLE vals ADD COLUMN seq INTEGER NOT NULL DEFAULT 0;
CREATE TABLE sequence(id INTEGER PRIMARY KEY CHECK(id = 1), last INTEGER NOT NULL);
INSERT INTO sequence VALUES(1, 0);
)sql";

constexpr uint64_t unixEpochTicks = 116444736000000000;  // 1970 in 100 ns since 1601

// One second and 500 ns after the Unix epoch gives 116444736000000000 + 10000000 + 5; what is left
// below 100 ns is dropped.
uint64_t ticksOf(const timespec& t) {
    return unixEpochTicks + static_cast<uint64_t>(t.tv_sec) * 10000000 +
           static_cast<uint64_t>(t.tv_nsec) / 100;
}

uint64_t ticksNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return ticksOf(now);
}

// Names compare by their folded form, which also gives the enumeration order.
std::string fold(std::string_view name) {
    // Inserts and lookups must fold alike: the unique indexes are on the folded bytes, so a
    // different folding on one side would miss existing rows or let duplicates in.
    return cp932AsciiUpper(name);
}

// The connection reports extended codes, whose low byte is the primary code: SQLITE_BUSY_SNAPSHOT,
// 517, masks to 5, SQLITE_BUSY, and becomes ERROR_BUSY.
LONG winError(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_SCHEMA:
            return ERROR_BADDB;
        case SQLITE_CONSTRAINT:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

// Creates the folder and the ones above it, for the user alone.
void makeFolders(const std::string& file) {
    // The search starts at 1 to skip the leading slash: "/a/b/user.db" makes "/a" and then "/a/b".
    // Results are ignored, since a folder that exists already is the usual case and a real failure
    // shows when the file is opened.
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        mkdir(file.substr(0, slash).c_str(), 0700);
}

// A new store is group read-write whatever the creator's umask, so that every user of a shared
// machine store's group may write it; SQLite gives the -wal and -shm files the database's mode.
// Made under a passing name and linked into place, the file never shows another mode.
void createStoreFile(const std::string& file) {
    // An existing store keeps the mode it has.
    if (access(file.c_str(), F_OK) == 0) return;
    // Process and thread id keep two creators at the same moment from using one passing name.
    const std::string passing = file + ".new-" + std::to_string(getpid()) + "-" + std::to_string(gettid());
    const int fd = ::open(passing.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return;  // a folder the user may not write: the store opens read-only or not at all
    struct stat st {};
    // With a umask of 022 the file starts as 0644 and becomes 0664; with 077 it goes from 0600 to
    // 0660.
    if (fstat(fd, &st) == 0) fchmod(fd, (st.st_mode & 0777) | 0660);
    close(fd);
    // link, unlike rename, does not replace an existing file, so a store that another process put
    // in place first, and may already be filling, is kept. EEXIST therefore counts as done.
    const bool linked = link(passing.c_str(), file.c_str()) == 0 || errno == EEXIST;
    unlink(passing.c_str());
    if (linked) return;
    // No hard links on this file system: made in place, the mode set right after.
    const int direct = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (direct < 0) return;
    if (fstat(direct, &st) == 0) fchmod(direct, (st.st_mode & 0777) | 0660);
    close(direct);
}

void tellOnce(const std::string& file, const std::string& text) {
    static std::mutex told;
    static std::set<std::string> files;
    std::lock_guard lock(told);
    // Keyed by file and text together: a failure met on every call is printed once per process,
    // while a different one on the same store still appears.
    if (files.insert(file + '\n' + text).second)
        std::fprintf(stderr, "[registry] %s: %s\n", file.c_str(), text.c_str());
}

}  // namespace

// Borrows a statement from the store's cache for one scope. The destructor's reset ends the read
// or write the statement has in progress, and clearing the bindings keeps old parameters out of
// the next use. Two live objects with the same SQL would share one sqlite3_stmt, so methods close
// the scope of one before calling others. Check ok() before binding.
class Store::Statement {
  public:
    Statement(Store& store, const char* sql) : stmt_(store.prepare(sql)) {}
    ~Statement() {
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int i, int64_t value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    Statement& bind(int i, std::string_view bytes) {
        // A zero-length blob, never NULL.
        sqlite3_bind_blob64(stmt_, i, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return sqlite3_step(stmt_); }
    sqlite3_stmt* raw() { return stmt_; }
    int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string blob(int column) {
        // The pointer is fetched before the size, the order in which SQLite guarantees that both
        // describe the same form of the column. A zero-length blob has a null pointer and comes
        // out as an empty string.
        const void* p = sqlite3_column_blob(stmt_, column);
        const int n = sqlite3_column_bytes(stmt_, column);
        return p ? std::string(static_cast<const char*>(p), n) : std::string();
    }

  private:
    sqlite3_stmt* stmt_;
};

std::unique_ptr<Store> Store::open(const std::string& file) {
    std::unique_ptr<Store> store(new Store(file));
    // The result is dropped on purpose of returning a Store in every case: after a failure db_ is
    // null, and the reading methods answer for an empty root.
    store->openDatabase();
    return store;
}

// Opens for writing, then falls back to reading only, and leaves db_ null if neither works. The
// file's owner and the busy bound have to be in place before setUp, which uses both.
LONG Store::openDatabase() {
    makeFolders(file_);
    createStoreFile(file_);
    // No mutex in SQLite is needed because threadStore keeps a connection to one thread.
    const int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc =
        sqlite3_open_v2(file_.c_str(), &db_, flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed before
        // the second attempt overwrites the pointer.
        sqlite3_close(db_);
        db_ = nullptr;
        rc = sqlite3_open_v2(file_.c_str(), &db_, flags | SQLITE_OPEN_READONLY, nullptr);
    }
    if (rc != SQLITE_OK) {
        tellOnce(file_,
                 std::string("cannot be opened (") + sqlite3_errstr(rc) + "): the root reads as empty");
        sqlite3_close(db_);
        db_ = nullptr;
        return winError(rc);
    }
    // Asked of SQLite, because an open with READWRITE also succeeds on a write-protected file and
    // then gives a read-only connection.
    writable_ = sqlite3_db_readonly(db_, "main") == 0;
    if (struct stat st{}; stat(file_.c_str(), &st) == 0) fileOwner_ = st.st_uid;
    busyTimeout_ = busyTimeoutMs.load();
    sqlite3_busy_handler(db_, &Store::onBusy, this);
    if (writable_) {
        // The -wal and -shm files stay after the last writer closes, so that a user who may only
        // read the store can still open it.
        int persist = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        // Two processes opening a new store at once: switching it to WAL fails at once instead of
        // waiting, so the set-up is tried again within the same bound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeout_);
        rc = setUp();
        // Repeating is possible because setUp rolls back what it began. The first attempt lies
        // before the loop, so even a bound of 0 ms gets one try.
        while ((rc & 0xFF) == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            rc = setUp();
        }
        if (rc != SQLITE_OK) {
            const LONG result = failed(rc, "setting up the store");
            // Also clears writable_, so later writes are refused while reads find an empty root.
            closeDatabase();
            return result;
        }
    } else {
        // Nothing was ever written to it: an empty store, looked at again on the next call.
        if (readVersion(version_) != SQLITE_OK || version_ == 0) closeDatabase();
    }
    return ERROR_SUCCESS;
}

// Waits for another writer in steps of a millisecond up to the bound. SQLite's own wait looks again
// only every 100 ms after the first few tries, and a writer committing back to back can starve it.
int Store::onBusy(void* self, int count) {
    auto* store = static_cast<Store*>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts the calls for one lock from 0, so 0 marks a new wait and restarts the clock.
    // Returning 0 below gives up, and the waiting statement ends with SQLITE_BUSY; with a bound of
    // 0 that happens on the first call.
    if (count == 0) store->busySince_ = now;
    if (now - store->busySince_ >= std::chrono::milliseconds(store->busyTimeout_)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

// The layout version of the store: 0 before its tables exist.
int Store::readVersion(int& version) {
    Statement tables(*this, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='keys'");
    if (!tables.ok()) return sqlite3_errcode(db_);
    int rc = tables.step();
    if (rc == SQLITE_DONE) {
        version = 0;
        return SQLITE_OK;
    }
    if (rc != SQLITE_ROW) return rc;
    Statement pragma(*this, "PRAGMA user_version");
    if (!pragma.ok()) return sqlite3_errcode(db_);
    if (rc = pragma.step(); rc != SQLITE_ROW) return rc;
    // A store that has its tables but no user_version reports 0 there; it counts as version 1, so
    // that 0 is left to mean a store without tables.
    version = std::max(1, static_cast<int>(pragma.integer(0)));
    return SQLITE_OK;
}

// Switches the store to WAL and creates or upgrades its tables. Quiet: the caller tries again when
// busy.
int Store::setUp() {
    auto run = [&](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); };
    // Has to come before BEGIN, as the journal mode cannot be switched to WAL inside a
    // transaction.
    int rc = run("PRAGMA journal_mode=WAL");
    // A setting of the connection, not of the file, so each opening repeats it. In WAL mode FULL
    // syncs the log at each commit; with NORMAL a power loss could undo the latest ones.
    if (rc == SQLITE_OK) rc = run("PRAGMA synchronous=FULL");
    int version = 0;
    if (rc == SQLITE_OK) rc = readVersion(version);
    if (rc == SQLITE_OK && version < storeSchemaVersion) {
        // Takes the write lock at once, so the version read next cannot change before COMMIT. A
        // new store goes through both steps, 0 to 1 to 2, in this one transaction; if another
        // process got there first, the second reading skips them.
        rc = run("BEGIN IMMEDIATE");
        // Another process may have done it meanwhile.
        if (rc == SQLITE_OK) rc = readVersion(version);
        if (rc == SQLITE_OK && version == 0) {
            rc = run(firstLayout);
            version = 1;
        }
        if (rc == SQLITE_OK && version == 1) {
            rc = upgradeToSecond();
            version = 2;
        }
        if (rc == SQLITE_OK) rc = run(("PRAGMA user_version=" + std::to_string(storeSchemaVersion)).c_str());
        if (rc == SQLITE_OK) rc = run("COMMIT");
        // Also reached when BEGIN itself failed; the rollback then has nothing to undo and its
        // error is ignored.
        if (rc != SQLITE_OK) run("ROLLBACK");
    }
    if (rc == SQLITE_OK) version_ = version;
    return rc;
}

// Runs inside setUp's transaction, so the new columns and their first contents appear together or
// not at all.
int Store::upgradeToSecond() {
    if (const int rc = sqlite3_exec(db_, secondLayout, nullptr, nullptr, nullptr); rc != SQLITE_OK) return rc;
    // The last change of what is there is at most as late as the files' last change.
    uint64_t written = 0;
    // Recent commits may so far have reached only the -wal file, so the later of the two times is
    // taken. A file that is missing is passed over.
    for (const std::string& f : {file_, file_ + "-wal"})
        if (struct stat st{}; stat(f.c_str(), &st) == 0) written = std::max(written, ticksOf(st.st_mtim));
    // The owner column has just been added, so NULL picks out every row there is, the root key
    // included.
    Statement q(*this, "UPDATE keys SET owner = ?1, written = ?2 WHERE owner IS NULL");
    if (!q.ok()) return sqlite3_errcode(db_);
    const int rc = q.bind(1, int64_t{fileOwner_}).bind(2, static_cast<int64_t>(written)).step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A connection opened on an earlier layout that it could not upgrade (a store the user may only
// read) looks again: another process may have upgraded it since.
bool Store::hasNewLayout() {
    // Looked at again only while the layout is old. Queries that name the columns of version 2
    // must ask this first, since they cannot be prepared against version 1.
    if (version_ < storeSchemaVersion && db_) readVersion(version_);
    return version_ >= storeSchemaVersion;
}

Store::~Store() {
    closeDatabase();
}

void Store::closeDatabase() {
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is left, and the
    // handle would stay open.
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    writable_ = false;
}

sqlite3_stmt* Store::prepare(const char* sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    // A statement that fails to prepare is not cached, so a later call tries again. The persistent
    // flag tells SQLite that the statement will be kept for long.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

LONG Store::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? ERROR_SUCCESS : failed(rc, sql);
}

// Call it before anything else runs on the connection: sqlite3_errmsg describes the most recent
// call only.
LONG Store::failed(int rc, const char* what) {
    if ((rc & 0xFF) == SQLITE_BUSY)
        tellOnce(file_, std::string(what) + ": another process kept the store locked for more than " +
                            std::to_string(busyTimeout_) + " ms (" + std::to_string(rc) + ")");
    else
        tellOnce(file_, std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
    return winError(rc);
}

// Opens a transaction or joins the one in progress. Plain callers pair a successful begin with one
// end and must not call end after a failure. With `holdFailed` the level is counted even on
// failure, so end is due either way and calls nested inside meet the same error.
LONG Store::begin(bool write, bool holdFailed) {
    if (depth_ > 0) {
        // A failed transaction fails every call that follows; a write never joins a read.
        LONG rc = failure_;
        if (rc == ERROR_SUCCESS && write && !writeTransaction_) rc = ERROR_ACCESS_DENIED;
        if (rc != ERROR_SUCCESS && !holdFailed) return rc;
        ++depth_;
        poison(rc);
        return rc;
    }
    // A read needs no database: with db_ null it succeeds and simply has no SQL transaction behind
    // it.
    LONG rc = write && !writable_ ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    if (rc == ERROR_SUCCESS && db_) {
        busyTimeout_ = busyTimeoutMs.load();
        // A write takes the lock at the start, so waiting happens here. A plain BEGIN that first
        // reads and later writes can fail as busy without any wait once another process has
        // committed in between.
        rc = exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    if (rc != ERROR_SUCCESS && !holdFailed) return rc;
    depth_ = 1;
    writeTransaction_ = write;
    // Tells end whether there is an SQL transaction to close.
    sqlTransaction_ = rc == ERROR_SUCCESS && db_;
    failure_ = rc;
    // Cleared so that this transaction draws a number of its own.
    stamp_ = {};
    return rc;
}

// Inner levels only count down and report: from depth 2 to 1 no SQL runs. The outermost call
// commits, unless a failure was recorded or `commit` is false, and then rolls back. A surplus call
// at depth 0 does nothing.
LONG Store::end(bool commit) {
    if (depth_ == 0) return ERROR_SUCCESS;
    if (--depth_ > 0) return commit ? failure_ : ERROR_SUCCESS;
    const LONG failure = failure_;
    failure_ = ERROR_SUCCESS;
    const bool open = sqlTransaction_;
    sqlTransaction_ = false;
    if (!open) return commit ? failure : ERROR_SUCCESS;
    if (failure != ERROR_SUCCESS || !commit) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return commit ? failure : ERROR_SUCCESS;
    }
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return ERROR_SUCCESS;
    // Reported before the rollback, which would replace SQLite's message. The rollback is needed
    // because a COMMIT that fails as busy leaves the transaction open, and the next BEGIN would
    // then fail.
    const LONG error = failed(rc, "COMMIT");
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return error;
}

// Gives all changes of one transaction the same number and time. With `last` at 41, the first
// change moves it to 42 and later ones get 42 from stamp_ without touching the table. Zero can
// mean "not drawn yet" because the count starts at 1. Call it inside a write transaction only:
// begin clears stamp_, and a rollback takes the number back.
LONG Store::stamp(LastWrite& write) {
    if (stamp_.sequence == 0) {
        {
            Statement q(*this, "UPDATE sequence SET last = last + 1 WHERE id = 1");
            if (!q.ok()) return failed(sqlite3_errcode(db_), "advancing the write sequence");
            if (const int rc = q.step(); rc != SQLITE_DONE) return failed(rc, "advancing the write sequence");
        }
        Statement q(*this, "SELECT last FROM sequence WHERE id = 1");
        if (!q.ok()) return failed(sqlite3_errcode(db_), "reading the write sequence");
        if (const int rc = q.step(); rc != SQLITE_ROW) return failed(rc, "reading the write sequence");
        stamp_ = {static_cast<uint64_t>(q.integer(0)), ticksNow()};
    }
    write = stamp_;
    return ERROR_SUCCESS;
}

// Records a change of the key's own values or of its direct subkeys.
LONG Store::touch(KeyId id) {
    LastWrite write;
    if (const LONG rc = stamp(write); rc != ERROR_SUCCESS) return rc;
    // An id without a row updates nothing and still succeeds.
    Statement q(*this, "UPDATE keys SET seq = ?1, written = ?2 WHERE id = ?3");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "recording a change");
    const int rc = q.bind(1, static_cast<int64_t>(write.sequence))
                       .bind(2, static_cast<int64_t>(write.time))
                       .bind(3, id)
                       .step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : failed(rc, "recording a change");
}

// Ids are AUTOINCREMENT and so not reused: an id held after its key was deleted gives
// ERROR_KEY_DELETED, even if a key of the same name has been created since.
LONG Store::keyExists(KeyId id) {
    if (!db_) return id == rootKeyId ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    Statement q(*this, "SELECT 1 FROM keys WHERE id=?1");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "finding a key");
    const int rc = q.bind(1, id).step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : failed(rc, "finding a key");
}

// `name` is a single component; it is compared whole, so a path has to be split before it comes
// here.
LONG Store::child(KeyId parent, std::string_view name, KeyId& id) {
    if (!db_) return ERROR_FILE_NOT_FOUND;
    Statement q(*this, "SELECT id FROM keys WHERE parent=?1 AND fold=?2");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "finding a key");
    const int rc = q.bind(1, parent).bind(2, fold(name)).step();
    if (rc == SQLITE_ROW) {
        id = q.integer(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : failed(rc, "finding a key");
}

// Look for the name with child first, in the same transaction: a duplicate breaks the unique index
// and comes back as ERROR_INVALID_PARAMETER, not as an opened key.
LONG Store::createChild(KeyId parent, std::string_view name, KeyId& id) {
    LastWrite write;
    if (const LONG rc = stamp(write); rc != ERROR_SUCCESS) return rc;
    {
        Statement q(
            *this,
            "INSERT INTO keys(parent, name, fold, seq, written, owner) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        if (!q.ok()) return failed(sqlite3_errcode(db_), "creating a key");
        const int rc = q.bind(1, parent)
                           .bind(2, name)
                           .bind(3, fold(name))
                           .bind(4, static_cast<int64_t>(write.sequence))
                           .bind(5, static_cast<int64_t>(write.time))
                           .bind(6, int64_t{geteuid()})
                           .step();
        if (rc != SQLITE_DONE) return failed(rc, "creating a key");
    }
    // Read before any other insert on this connection can change it.
    id = sqlite3_last_insert_rowid(db_);
    // The parent's list of subkeys changed, so its last write moves too, with the number the new
    // key got.
    return touch(parent);
}

LONG Store::subkeyAt(KeyId parent, uint32_t index, std::string& name) {
    if (!db_) return ERROR_NO_MORE_ITEMS;
    // Each call counts from the start again, so a change between calls shifts the positions: with
    // A, B and C, deleting A after reading index 0 makes index 1 give C, and B is skipped.
    Statement q(*this, "SELECT name FROM keys WHERE parent=?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "listing keys");
    const int rc = q.bind(1, parent).bind(2, int64_t{index}).step();
    if (rc == SQLITE_ROW) {
        name = q.blob(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : failed(rc, "listing keys");
}

LONG Store::hasSubkeys(KeyId id, bool& any) {
    any = false;
    if (!db_) return ERROR_SUCCESS;
    Statement q(*this, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "listing keys");
    const int rc = q.bind(1, id).step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(rc, "listing keys");
    any = rc == SQLITE_ROW;
    return ERROR_SUCCESS;
}

// Deletes the key and all its descendants in two statements. The recursive query starts with the
// key and adds children level by level: key 5 with child 8, which has child 9, gives 5, 8, 9.
LONG Store::deleteTree(KeyId id) {
    static constexpr const char* values = R"sql(
WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)
DELETE FROM vals WHERE key IN tree)sql";
    static constexpr const char* keys = R"sql(
WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)
DELETE FROM keys WHERE id IN tree)sql";
    // Fetched now because the row that holds it is about to go, and touch needs it at the end.
    KeyId parent = 0;
    {
        Statement q(*this, "SELECT parent FROM keys WHERE id=?1");
        if (!q.ok()) return failed(sqlite3_errcode(db_), "deleting a key");
        const int rc = q.bind(1, id).step();
        if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW) return failed(rc, "deleting a key");
        parent = q.integer(0);
    }
    // Values go first: their query finds the descendants through the keys table, and with the keys
    // gone it would reach only the top one.
    for (const char* sql : {values, keys}) {
        Statement q(*this, sql);
        if (!q.ok()) return failed(sqlite3_errcode(db_), "deleting a key");
        if (const int rc = q.bind(1, id).step(); rc != SQLITE_DONE) return failed(rc, "deleting a key");
    }
    return touch(parent);
}

LONG Store::deleteContents(KeyId id) {
    bool changed = false;
    {
        Statement q(*this, "DELETE FROM vals WHERE key=?1");
        if (!q.ok()) return failed(sqlite3_errcode(db_), "deleting values");
        if (const int rc = q.bind(1, id).step(); rc != SQLITE_DONE) return failed(rc, "deleting values");
        // Counts the rows of the latest DELETE, so it is read before the subkeys are deleted.
        changed = sqlite3_changes(db_) > 0;
    }
    // Takes one remaining subkey at a time and asks afresh, so that no query stays open on the
    // table while deleteTree changes it. For a key that is already empty nothing is stamped, and
    // the write sequence stays as it was.
    while (true) {
        KeyId sub = 0;
        {
            Statement q(*this, "SELECT id FROM keys WHERE parent=?1 LIMIT 1");
            if (!q.ok()) return failed(sqlite3_errcode(db_), "deleting keys");
            const int rc = q.bind(1, id).step();
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return failed(rc, "deleting keys");
            sub = q.integer(0);
        }
        if (const LONG rc = deleteTree(sub); rc != ERROR_SUCCESS) return rc;
    }
    // deleteTree recorded the change of each subkey deleted; the values' needs its own.
    return changed ? touch(id) : ERROR_SUCCESS;
}

LONG Store::value(KeyId key, std::string_view name, DWORD& type, std::string& data) {
    if (!db_) return ERROR_FILE_NOT_FOUND;
    Statement q(*this, "SELECT type, data FROM vals WHERE key=?1 AND fold=?2");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "reading a value");
    const int rc = q.bind(1, key).bind(2, fold(name)).step();
    if (rc == SQLITE_ROW) {
        type = static_cast<DWORD>(q.integer(0));
        data = q.blob(1);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : failed(rc, "reading a value");
}

// The key must exist: vals has no foreign key, so a missing one is not noticed here. The upsert
// updates the row in place; a REPLACE would delete it and insert it under a new id, moving it to
// the end of valueAt's order.
LONG Store::setValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
    LastWrite write;
    if (const LONG rc = stamp(write); rc != ERROR_SUCCESS) return rc;
    // An existing value keeps its place in the order and the case of its name.
    Statement q(*this, R"sql(
INSERT INTO vals(key, name, fold, type, data, seq) VALUES(?1, ?2, ?3, ?4, ?5, ?6)
ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data, seq = excluded.seq)sql");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "writing a value");
    const int rc = q.bind(1, key)
                       .bind(2, name)
                       .bind(3, fold(name))
                       .bind(4, int64_t{type})
                       .bind(5, data)
                       .bind(6, static_cast<int64_t>(write.sequence))
                       .step();
    return rc == SQLITE_DONE ? touch(key) : failed(rc, "writing a value");
}

LONG Store::deleteValue(KeyId key, std::string_view name) {
    Statement q(*this, "DELETE FROM vals WHERE key=?1 AND fold=?2");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "deleting a value");
    const int rc = q.bind(1, key).bind(2, fold(name)).step();
    if (rc != SQLITE_DONE) return failed(rc, "deleting a value");
    // A DELETE that matches nothing is no error to SQLite, so the row count tells a missing value
    // apart, and touch runs only after a real change.
    return sqlite3_changes(db_) > 0 ? touch(key) : ERROR_FILE_NOT_FOUND;
}

LONG Store::valueAt(KeyId key, uint32_t index, std::string& name, DWORD& type, std::string& data) {
    if (!db_) return ERROR_NO_MORE_ITEMS;
    // A new row's id is one above the highest in the table, so ordering by id gives the order of
    // creation. As with subkeys, deleting a value moves the later ones down by one.
    Statement q(*this, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "listing values");
    const int rc = q.bind(1, key).bind(2, int64_t{index}).step();
    if (rc == SQLITE_ROW) {
        name = q.blob(0);
        type = static_cast<DWORD>(q.integer(1));
        data = q.blob(2);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : failed(rc, "listing values");
}

LONG Store::valueSequence(KeyId key, std::string_view name, uint64_t& sequence) {
    if (!db_) return ERROR_FILE_NOT_FOUND;
    // The old layout has no numbers: the sequence is reported as 0, and reading the value itself
    // still tells whether it exists.
    if (!hasNewLayout()) {
        DWORD type = 0;
        std::string data;
        sequence = 0;
        return value(key, name, type, data);
    }
    Statement q(*this, "SELECT seq FROM vals WHERE key=?1 AND fold=?2");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "reading a value's sequence");
    const int rc = q.bind(1, key).bind(2, fold(name)).step();
    if (rc == SQLITE_ROW) {
        sequence = static_cast<uint64_t>(q.integer(0));
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : failed(rc, "reading a value's sequence");
}

LONG Store::keyLastWrite(KeyId id, LastWrite& lastWrite) {
    // Zeros stand for "not known" when there is no database or only the old layout; the call then
    // succeeds as long as the key exists.
    lastWrite = {};
    if (!db_ || !hasNewLayout()) return keyExists(id);
    Statement q(*this, "SELECT seq, written FROM keys WHERE id=?1");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "reading a key's last write");
    const int rc = q.bind(1, id).step();
    if (rc == SQLITE_ROW) {
        lastWrite = {static_cast<uint64_t>(q.integer(0)), static_cast<uint64_t>(q.integer(1))};
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : failed(rc, "reading a key's last write");
}

LONG Store::keySecurity(KeyId id, uint32_t& owner, std::optional<std::string>& access) {
    owner = fileOwner_;
    // No string means that access was never set; an empty one means it was set to no entries. The
    // two stay apart in the database because bind stores empty text as a zero-length blob and not
    // as NULL.
    access.reset();
    if (!db_ || !hasNewLayout()) return keyExists(id);
    Statement q(*this, "SELECT owner, security FROM keys WHERE id=?1");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "reading a key's security");
    const int rc = q.bind(1, id).step();
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW) return failed(rc, "reading a key's security");
    // A key that an earlier version added after the upgrade has no owner: the file's.
    if (sqlite3_column_type(q.raw(), 0) != SQLITE_NULL) owner = static_cast<uint32_t>(q.integer(0));
    if (sqlite3_column_type(q.raw(), 1) != SQLITE_NULL) access = q.blob(1);
    return ERROR_SUCCESS;
}

LONG Store::setKeySecurity(KeyId id, std::string_view access) {
    LastWrite write;
    // Drawn to advance the store's sequence. The key's own seq and written stay as they are, since
    // they record changes of values and subkeys only.
    if (const LONG rc = stamp(write); rc != ERROR_SUCCESS) return rc;
    Statement q(*this, "UPDATE keys SET security=?1 WHERE id=?2");
    if (!q.ok()) return failed(sqlite3_errcode(db_), "writing a key's security");
    if (const int rc = q.bind(1, access).bind(2, id).step(); rc != SQLITE_DONE)
        return failed(rc, "writing a key's security");
    return sqlite3_changes(db_) > 0 ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The reference holds until this thread's next call for the same root, which may replace the
// connection. When the thread ends, its connections are closed with it.
Store& threadStore(Root root) {
    // One connection per thread and root: a transaction belongs to the thread that began it.
    thread_local std::unique_ptr<Store> stores[2];
    std::unique_ptr<Store>& store = stores[root == Root::CurrentUser ? 0 : 1];
    const std::string file = storeFile(root);
    // A store is reopened when the environment now names another file, or when it was empty and
    // may have been created since. Inside a transaction it is kept regardless, because replacing
    // it would close the connection and lose the uncommitted changes.
    if (!store || (!store->inTransaction() && (store->file() != file || store->empty())))
        store = Store::open(file);
    return *store;
}

}  // namespace platform::registry
