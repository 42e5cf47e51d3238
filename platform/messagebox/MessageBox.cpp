#include "messagebox/MessageBox.h"

#include <cstdio>

namespace platform {
namespace {

std::mutex presenterMutex;
MessagePresenter presenter;

int presentOnStderr(std::string_view caption, std::string_view text, uint32_t style) {
    std::string line;
    line.reserve(caption.size() + text.size() + 4);
    line.append("[").append(caption).append("] ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return defaultAnswer(style);
}

}  // namespace

int defaultAnswer(uint32_t style) {
    return (style & 0xF) == MB_YESNO ? IDYES : IDOK;
}

int messageBox(std::string_view caption, std::string_view text, uint32_t style) {
    MessagePresenter current;
    {
        std::lock_guard lock(presenterMutex);
        current = presenter;
    }
    // Presenters run outside the lock: a box may take as long as it likes.
    return current ? current(caption, text, style) : presentOnStderr(caption, text, style);
}

MessagePresenter setMessagePresenter(MessagePresenter next) {
    std::lock_guard lock(presenterMutex);
    MessagePresenter previous = std::move(presenter);
    presenter = std::move(next);
    return previous;
}

MessageRecorder::MessageRecorder() {
    previous_ = setMessagePresenter([this](std::string_view caption, std::string_view text, uint32_t style) {
        std::lock_guard lock(mutex_);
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
