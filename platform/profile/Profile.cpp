/*
 * Reads and writes profile files by path, leaving the line format to IniFile. The readers load the
 * file, look up one entry and convert it into the caller's form. The writers check their
 * arguments, edit the loaded text in memory and pass the result to replaceFile, which swaps the
 * file in one rename. No state is kept between calls, so two writers at once are not merged: the
 * later rename wins.
 */
#include "profile/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "profile/IniFile.h"
#include "text/Cp932.h"

namespace platform {
namespace {

std::optional<std::string> readFile(const char* fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    // An empty file gives an empty string, which callers can tell from a file that could not be
    // opened.
    return s.str();
}

// write may take part of the text or be interrupted, so it goes on from `done` until the whole
// text is out.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a new file beside the old one and renames it over it.
bool replaceFile(const std::string& fileName, const std::string& text) {
    const size_t slash = fileName.rfind('/');
    // "a.ini" gives ".", "x/a.ini" gives "x", and "/a.ini" gives "/" because a slash at 0 still
    // keeps one character. The temporary file must share the folder, as rename does not cross file
    // systems.
    const std::string dir = slash == std::string::npos ? "." : fileName.substr(0, slash ? slash : 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    std::string temp = dir + "/." + base + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat old {};
    // mkstemp creates the file for its owner alone, so the old file's permission bits are carried
    // over.
    const mode_t mode = stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // The data is synced before the rename, so that after a crash the name does not lead to a
    // half-written file.
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    // close stands first in the condition so that it runs even after an earlier failure.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), fileName.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable. A failure here is ignored, since the new
    // file is already in place.
    if (const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY); d >= 0) {
        fsync(d);
        close(d);
    }
    return true;
}

// The entry's value; none when an argument is null or the file, section or key is missing.
std::optional<std::string> lookup(const char* section, const char* key, const char* fileName) {
    if (!section || !key || !fileName) return std::nullopt;
    const auto text = readFile(fileName);
    return text ? profile::IniFile(*text).get(section, key) : std::nullopt;
}

bool breaksLines(const char* text) {
    return text && std::strpbrk(text, "\r\n");
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const char* fileName) {
    if (!buffer || size == 0) return 0;
    std::optional<std::string> value = lookup(section, key, fileName);
    if (!value) value = defaultValue ? defaultValue : "";
    return static_cast<uint32_t>(cp932CopyCut(buffer, size, *value));
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName) {
    const std::optional<std::string> value = lookup(section, key, fileName);
    if (!value || value->empty()) return static_cast<uint32_t>(defaultValue);
    size_t i = 0;
    const bool negative = (*value)[0] == '-';
    if (negative || (*value)[0] == '+') i = 1;
    // Unsigned arithmetic wraps on overflow. "-12abc" gives 0 - 12 = 4294967284, which reads as
    // -12 when cast to int32_t.
    uint32_t number = 0;
    for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i)
        number = number * 10 + static_cast<uint32_t>((*value)[i] - '0');
    return negative ? 0u - number : number;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
    if (!section || !fileName || !*section || breaksLines(section) || std::strchr(section, ']') ||
        breaksLines(key) || breaksLines(value))
        return false;
    // A key starting with '[' or ';' would be read back as a header or a comment.
    if (key && (!*key || std::strchr(key, '=') || key[0] == '[' || key[0] == ';')) return false;
    const auto text = readFile(fileName);
    profile::IniFile file(text ? *text : std::string());
    bool changed = false;
    if (!key)
        changed = file.removeSection(section);
    else if (!value)
        changed = file.removeKey(section, key);
    else
        changed = file.set(section, key, value);
    // Deleting something missing, or setting the text already there, succeeds without touching the
    // file.
    if (!changed) return true;
    return replaceFile(fileName, file.text());
}

bool WritePrivateProfileSection(const char* section, const char* entries, const char* fileName) {
    if (!section || !entries || !fileName || !*section || breaksLines(section) || std::strchr(section, ']'))
        return false;
    const auto text = readFile(fileName);
    profile::IniFile file(text ? *text : std::string());
    // Removed first, so that set finds no such section and starts it anew at the end. An empty
    // list leaves the section out altogether.
    file.removeSection(section);
    for (const char* entry = entries; *entry; entry += std::strlen(entry) + 1) {
        const char* eq = std::strchr(entry, '=');
        // Edits so far are in memory, so a bad entry late in the list leaves the file as it was.
        if (!eq || eq == entry || breaksLines(entry) || entry[0] == '[' || entry[0] == ';') return false;
        file.set(section, std::string_view(entry, static_cast<size_t>(eq - entry)), eq + 1);
    }
    return replaceFile(fileName, file.text());
}

}  // namespace platform
