#pragma once
// Message boxes. A headless process never blocks on one: the default presenter writes
// "[caption] text" to standard error and answers at once with the box's default button.

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

// Style bits, with the values callers have always passed.
enum MessageBoxStyle : uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_CANCELTRYCONTINUE = 0x6,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000,
};

// Answers.
enum MessageBoxResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDTRYAGAIN = 10,
    IDCONTINUE = 11,
};

using MessagePresenter = std::function<int(std::string_view caption, std::string_view text, uint32_t style)>;

// Shows a box through the installed presenter and returns its answer.
int messageBox(std::string_view caption, std::string_view text, uint32_t style);

// Installs a presenter; an empty one restores the default. Returns the previous one.
MessagePresenter setMessagePresenter(MessagePresenter presenter);

// The answer of the button a style makes the default (MB_DEFBUTTONn of the box's buttons;
// a default past the last button falls back to the first).
int defaultAnswer(uint32_t style);

}  // namespace platform
