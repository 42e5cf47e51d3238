/*
 * Receives pictures through Take and the end of the stream through End, which update the shared
 * state under one mutex and then notify. Test threads sleep in waitFor or waitEnded until that
 * state fits, and read it through accessors that copy under the same lock.
 */
#pragma once
// A last stage for tests: keeps what it receives (a summary of every picture, and the
// blocks themselves when asked) and finishes at the end of the stream.

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "clock/Clock.h"
#include "dataFormat/VideoFrameBuffer.h"
#include "support/SinkModule.h"

using namespace quenmark;

struct PictureRecord {
    uint32_t frameNumber, flags, temporalReference;
    uint16_t forwardDistance, backwardDistance;
    uint32_t blockSize;
    bool dummy;
};

class CollectorStage : public SinkModule {
  public:
    explicit CollectorStage(bool keepBlocks) : SinkModule("Collector", 0), keep_(keepBlocks) {}
    ~CollectorStage() override {
        // Has to come first: Take could otherwise still add a block while the list is being freed.
        StopAndWait();
        for (void* b : blocks_)
            std::free(b);
    }

    // Waits (bounded) until the end of the stream or n pictures have arrived.
    bool waitFor(size_t n, int ms = 5000) {
        std::unique_lock lock(mutex_);
        // The end of the stream also satisfies the wait, so true does not prove that n pictures
        // arrived.
        return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return ended_ || records_.size() >= n; });
    }
    bool waitEnded(int ms = 5000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ended_; });
    }
    std::vector<PictureRecord> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    // Copies the pointers only. The collector keeps ownership, and they are valid until it is
    // destroyed.
    std::vector<VideoFrameBuffer*> blocks() const {
        std::lock_guard lock(mutex_);
        return blocks_;
    }
    bool ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

  protected:
    bool Take(void* data, uint32_t length) override {
        std::lock_guard lock(mutex_);
        auto* b = static_cast<VideoFrameBuffer*>(data);
        const YuvPicture* p = b->picture();
        // The summary is taken before the block may be freed below.
        records_.push_back({p->frameNumber, p->flags, p->temporalReference, p->forwardDistance,
                            p->backwardDistance, length, p->totalSize == 64});
        if (keep_)
            blocks_.push_back(b);
        else
            std::free(b);
        changed_.notify_all();
        return true;
    }
    void End() override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

  private:
    bool keep_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PictureRecord> records_;
    std::vector<VideoFrameBuffer*> blocks_;
    bool ended_ = false;
};
