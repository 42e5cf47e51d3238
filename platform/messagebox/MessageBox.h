#pragma once
// Message boxes. A headless process never blocks on one: the default presenter writes
// "[caption] text" to standard error and answers at once with the box's default button.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Style bits, with the values callers have always passed.
enum MessageBoxStyle : uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000,
};

// Answers.
enum MessageBoxResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

using MessagePresenter = std::function<int(std::string_view caption, std::string_view text, uint32_t style)>;

// Shows a box through the installed presenter and returns its answer.
int messageBox(std::string_view caption, std::string_view text, uint32_t style);

// Installs a presenter; an empty one restores the default. Returns the previous one.
MessagePresenter setMessagePresenter(MessagePresenter presenter);

// The answer of the default button for a style (OK, or Yes for a yes/no box).
int defaultAnswer(uint32_t style);

// Test helper: records every box shown while it lives and answers with the default button.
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
