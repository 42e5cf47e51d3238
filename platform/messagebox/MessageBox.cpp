/*
 * Sends a message box to the installed presenter, or prints it and picks the default answer when
 * none is installed. The presenter is shared between threads, so it is copied and swapped under
 * one mutex. A swap affects later boxes, while one already showing finishes on its own copy.
 */
#include "messagebox/MessageBox.h"

#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex presenterMutex;
MessagePresenter presenter;

int presentOnStderr(std::string_view caption, std::string_view text, uint32_t style) {
    std::string line;
    // The 4 extra bytes are "[", "] " and the newline.
    line.reserve(caption.size() + text.size() + 4);
    line.append("[").append(caption).append("] ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return defaultAnswer(style);
}

}  // namespace

int defaultAnswer(uint32_t style) {
    // The buttons of each box type, left to right.
    static constexpr int kButtons[][3] = {
        {IDOK, 0, 0},                       // MB_OK
        {IDOK, IDCANCEL, 0},                // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                   // MB_YESNO
        {IDRETRY, IDCANCEL, 0},             // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE}  // MB_CANCELTRYCONTINUE
    };
    uint32_t type = style & MB_TYPEMASK;
    // The mask lets types 7 to 15 through, but the table ends at 6.
    if (type >= std::size(kButtons)) type = MB_OK;
    uint32_t button = (style & MB_DEFMASK) >> 8;
    // Style 0x104 is type 4 with button 1 and answers IDNO; 0x204 hits the empty third slot and
    // answers IDYES.
    if (button > 2 || kButtons[type][button] == 0) button = 0;
    return kButtons[type][button];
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

}  // namespace platform
