/*
 * Swaps a capturing presenter in on construction and the former one back on destruction, so nested
 * recorders must end in the reverse order of their construction. The mutex lets boxes be shown on
 * other threads than the reader's.
 */
#include "platform/MessageRecorder.h"

namespace platform {

MessageRecorder::MessageRecorder() {
    previous_ = setMessagePresenter([this](std::string_view caption, std::string_view text, uint32_t style) {
        std::lock_guard lock(mutex_);
        // The views are copied into strings because the record outlives the call.
        boxes_.push_back({std::string(caption), std::string(text), style});
        return defaultAnswer(style);
    });
}

MessageRecorder::~MessageRecorder() {
    setMessagePresenter(std::move(previous_));
}

std::vector<MessageRecorder::Box> MessageRecorder::boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> MessageRecorder::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& box : boxes_)
        out.push_back(box.text);
    return out;
}

// Compares the whole text; a part of it does not match.
bool MessageRecorder::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& box : boxes_)
        if (box.text == text) return true;
    return false;
}

void MessageRecorder::clear() {
    std::lock_guard lock(mutex_);
    boxes_.clear();
}

}  // namespace platform
