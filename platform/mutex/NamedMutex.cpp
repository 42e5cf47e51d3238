#include "mutex/NamedMutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mutex/MutexFiles.h"

namespace platform::mutex {
namespace {

using Clock = std::chrono::steady_clock;

// Byte 0 of the lock file: shared by every process that has the name open, so a process that can
// lock it exclusively is the only one and creates the name. Byte 1: held by the owning process.
constexpr off_t presenceByte = 0;
constexpr off_t ownerByte = 1;

bool lockByte(int fd, off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    // Open-file-description locks: held per open file, not per process, and freed with it.
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Threads are told apart by a number never reused, so a new thread is never taken for a gone owner.
uint64_t threadToken() {
    static std::atomic<uint64_t> next{1};
    thread_local const uint64_t token = next++;
    return token;
}

void rememberOwned(const std::shared_ptr<MutexObject>& object);
void forgetOwned(const MutexObject* object);

}  // namespace

// One per name and process, shared by every handle of the process that has the name open.
class MutexObject : public std::enable_shared_from_this<MutexObject> {
  public:
    explicit MutexObject(int fd) : fd_(fd) {}
    ~MutexObject() { close(fd_); }

    int fd() const { return fd_; }

    // The creator's first take, while no other process can have the name.
    void ownAtCreation() {
        owner_ = threadToken();
        count_ = 1;
    }

    uint32_t wait(uint32_t milliseconds) {
        const uint64_t me = threadToken();
        const bool bounded = milliseconds != INFINITE;
        const Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(bounded ? milliseconds : 0);
        std::unique_lock lock(mutex_);
        if (owner_ == me) {
            ++count_;
            return WAIT_OBJECT_0;
        }
        // First among this process's threads, then among the processes.
        while (owner_ != 0) {
            if (!bounded) {
                released_.wait(lock);
            } else if (released_.wait_until(lock, deadline) == std::cv_status::timeout && owner_ != 0) {
                return WAIT_TIMEOUT;
            }
        }
        owner_ = me;
        lock.unlock();
        auto pause = std::chrono::milliseconds(1);
        while (!lockByte(fd_, ownerByte, F_WRLCK)) {
            const auto now = Clock::now();
            if (bounded && now >= deadline) {
                lock.lock();
                owner_ = 0;
                released_.notify_one();
                return WAIT_TIMEOUT;
            }
            std::this_thread::sleep_for(bounded ? std::min<Clock::duration>(pause, deadline - now) : pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(16));
        }
        lock.lock();
        count_ = 1;
        lock.unlock();
        rememberOwned(shared_from_this());
        return WAIT_OBJECT_0;
    }

    bool release() {
        std::lock_guard lock(mutex_);
        if (owner_ != threadToken() || count_ == 0) return false;
        if (--count_ == 0) giveUp();
        return true;
    }

    // The owning thread ends without releasing: the mutex is free again.
    void abandon(uint64_t token) {
        std::lock_guard lock(mutex_);
        if (owner_ == token && count_ > 0) giveUp();
    }

  private:
    void giveUp() {
        lockByte(fd_, ownerByte, F_UNLCK);
        count_ = 0;
        owner_ = 0;
        forgetOwned(this);
        released_.notify_one();
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable released_;
    uint64_t owner_ = 0;  // token of the owning thread (or of the one taking it), 0 for none
    uint32_t count_ = 0;
};

namespace {

thread_local bool threadEnding = false;

// The mutexes the calling thread owns, released when the thread ends.
struct OwnedByThread {
    std::vector<std::weak_ptr<MutexObject>> objects;
    ~OwnedByThread() {
        threadEnding = true;
        const uint64_t me = threadToken();
        auto owned = std::move(objects);
        for (auto& weak : owned)
            if (auto object = weak.lock()) object->abandon(me);
    }
};

OwnedByThread& ownedByThread() {
    thread_local OwnedByThread owned;
    return owned;
}

void rememberOwned(const std::shared_ptr<MutexObject>& object) {
    ownedByThread().objects.push_back(object);
}

void forgetOwned(const MutexObject* object) {
    // Only the owning thread gives a mutex up, or that thread's end, which has taken the list.
    if (threadEnding) return;
    auto& objects = ownedByThread().objects;
    std::erase_if(objects, [&](const std::weak_ptr<MutexObject>& weak) {
        auto locked = weak.lock();
        return !locked || locked.get() == object;
    });
}

// The process's open names. An entry goes, and its file is closed, under the table's lock, so a
// name reopened at once never meets its own closing handle as "another process".
class MutexTable {
  public:
    int32_t open(std::string_view name, bool initialOwner, std::shared_ptr<MutexObject>& result) {
        std::string path;
        bool global = false;
        if (const int32_t rc = lockFile(name, path, global); rc != ERROR_SUCCESS) return rc;
        std::lock_guard lock(mutex_);
        if (auto it = objects_.find(path); it != objects_.end())
            if ((result = it->second.lock())) return ERROR_ALREADY_EXISTS;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, global ? 0666 : 0600);
        if (fd < 0)
            return errno == EACCES || errno == EPERM || errno == ELOOP ? ERROR_ACCESS_DENIED
                                                                       : ERROR_PATH_NOT_FOUND;
        struct stat st {};
        if (global && fstat(fd, &st) == 0 && st.st_uid == getuid()) fchmod(fd, 0666);  // whatever our umask
        bool created = lockByte(fd, presenceByte, F_WRLCK);
        if (created && initialOwner && !lockByte(fd, ownerByte, F_WRLCK)) {
            // A process that has just closed the name may still hold it for an instant.
            const auto until = Clock::now() + std::chrono::seconds(1);
            bool owned = false;
            while (!(owned = lockByte(fd, ownerByte, F_WRLCK)) && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!owned) initialOwner = false;
        }
        // Shared from now on; a creator's exclusive lock turns into a shared one at once.
        const auto until = Clock::now() + std::chrono::seconds(2);
        bool present = false;
        while (!(present = lockByte(fd, presenceByte, F_RDLCK)) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!present) {
            ::close(fd);
            return ERROR_BUSY;
        }
        result = std::shared_ptr<MutexObject>(new MutexObject(fd), [this, path](MutexObject* object) {
            std::lock_guard lock(mutex_);
            if (auto it = objects_.find(path); it != objects_.end() && it->second.expired())
                objects_.erase(it);
            delete object;
        });
        objects_[path] = result;
        if (created && initialOwner) {
            result->ownAtCreation();
            rememberOwned(result);
        }
        return created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<MutexObject>> objects_;
};

MutexTable& table() {
    static MutexTable* t = new MutexTable;  // outlives every handle, also those of static objects
    return *t;
}

}  // namespace
}  // namespace platform::mutex

namespace platform {

NamedMutex NamedMutex::create(std::string_view name, bool initialOwner, int32_t* error) {
    NamedMutex handle;
    const int32_t rc = mutex::table().open(name, initialOwner, handle.object_);
    if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS) handle.object_.reset();
    if (error) *error = rc;
    return handle;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        close();
        object_ = std::move(other.object_);
    }
    return *this;
}

uint32_t NamedMutex::wait(uint32_t milliseconds) {
    return object_ ? object_->wait(milliseconds) : WAIT_FAILED;
}

bool NamedMutex::release() {
    return object_ && object_->release();
}

void NamedMutex::close() {
    object_.reset();
}

}  // namespace platform
