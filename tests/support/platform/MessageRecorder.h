#pragma once
// Records every message box shown while it lives and answers with the default button.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "messagebox/MessageBox.h"

namespace platform {

class MessageRecorder {
  public:
    struct Box {
        std::string caption;
        std::string text;
        uint32_t style;
    };

    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<Box> boxes() const;
    std::vector<std::string> texts() const;
    bool contains(std::string_view text) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    MessagePresenter previous_;
};

}  // namespace platform
