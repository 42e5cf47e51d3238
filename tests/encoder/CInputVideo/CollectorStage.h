#pragma once
// A last stage for tests: keeps what it receives (a summary of every picture, and the
// blocks themselves when asked) and finishes at the end of the stream.

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "CModule/CModule.h"
#include "clock/Clock.h"
#include "dataFormat/VideoFrameBuffer.h"

struct PictureRecord {
    uint32_t frameNumber, flags, temporalReference;
    uint16_t forwardDistance, backwardDistance;
    uint32_t blockSize;
    bool dummy;
};

class CollectorStage : public CModule {
  public:
    explicit CollectorStage(bool keepBlocks) : CModule("Collector"), keep_(keepBlocks) {}
    ~CollectorStage() override {
        StopAndWait();
        for (void* b : blocks_)
            std::free(b);
    }

    // Waits (bounded) until the end of the stream or n pictures have arrived.
    bool waitFor(size_t n, int ms = 5000) {
        std::unique_lock lock(mutex_);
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
    std::vector<VideoFrameBuffer*> blocks() const {
        std::lock_guard lock(mutex_);
        return blocks_;
    }
    bool ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

  protected:
    void MainLoop() override {
        if (!inputFifo[0].Create(0, 0)) {
            Fail(ERROR_SEMAPHORE);
            return;
        }
        UpdateStatus(STATE_RUNNING);
        SignalStarted();
        while (State() == STATE_RUNNING) {
            void* data;
            uint32_t length;
            if (!FetchInputData(&data, &length, 0)) break;
            std::lock_guard lock(mutex_);
            if (!data) {
                ended_ = true;
                UpdateStatus(STATE_FINISHED);
                changed_.notify_all();
                break;
            }
            auto* b = static_cast<VideoFrameBuffer*>(data);
            const YuvPicture* p = b->picture();
            records_.push_back({p->frameNumber, p->flags, p->temporalReference, p->forwardDistance,
                                p->backwardDistance, length, p->totalSize == 64});
            if (keep_)
                blocks_.push_back(b);
            else
                std::free(b);
            changed_.notify_all();
        }
        inputFifo[0].Close();
    }

  private:
    bool keep_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PictureRecord> records_;
    std::vector<VideoFrameBuffer*> blocks_;
    bool ended_ = false;
};
