/*
 * Splits a profile text into lines with their line ends and edits that list in place, so that
 * joining it again gives back the untouched lines byte for byte. Nothing parsed is stored: lookups
 * and edits classify the lines afresh through kind, find a section's range first and then search
 * for the entry inside it. The editing methods report whether they changed anything, which lets a
 * caller skip writing the file.
 */
#include "profile/IniFile.h"

#include "text/Cp932.h"

namespace platform::profile {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && cp932AsciiUpper(a) == cp932AsciiUpper(b);
}

}  // namespace

// The first line end found becomes the one used for added lines. "a=1\r\nb=2" gives "a=1" with
// "\r\n" and "b=2" with an empty end, and newline_ is "\r\n".
IniFile::IniFile(std::string_view text) {
    bool newlineSeen = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        Line line;
        if (nl == std::string_view::npos) {
            line.text = text;
            text = {};
        } else {
            const bool crlf = nl > 0 && text[nl - 1] == '\r';
            line.text = text.substr(0, crlf ? nl - 1 : nl);
            line.end = crlf ? "\r\n" : "\n";
            text.remove_prefix(nl + 1);
            if (!newlineSeen) newline_ = line.end;
            newlineSeen = true;
        }
        lines_.push_back(std::move(line));
    }
}

// The views point into line.text and hold until that line changes. `name` is meaningful for a
// section or an entry, `value` for an entry.
IniFile::Kind IniFile::kind(const Line& line, std::string_view& name, std::string_view& value) {
    const std::string_view t = trim(line.text);
    if (t.empty() || t.front() == ';') return Kind::Other;
    if (t.front() == '[') {
        const size_t close = t.find(']');
        // A header without its ']' means nothing, even if it contains a '=', and so does not end
        // the section above it.
        if (close == std::string_view::npos) return Kind::Other;
        name = trim(t.substr(1, close - 1));
        return Kind::Section;
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return Kind::Other;
    name = trim(t.substr(0, eq));
    if (name.empty()) return Kind::Other;
    value = trim(t.substr(eq + 1));
    // The length check keeps a value that is a single quote character from counting as its own
    // pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return Kind::Entry;
}

std::optional<std::pair<size_t, size_t>> IniFile::findSection(std::string_view section) const {
    std::string_view name, value;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (kind(lines_[i], name, value) != Kind::Section || !sameName(name, section)) continue;
        // The range is half open: for the lines "[A]", "x=1", "[B]", section A gives {0, 2}.
        size_t end = i + 1;
        while (end < lines_.size() && kind(lines_[end], name, value) != Kind::Section)
            ++end;
        return std::pair{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::findEntry(size_t from, size_t to, std::string_view key) const {
    std::string_view name, value;
    for (size_t i = from; i < to; ++i)
        if (kind(lines_[i], name, value) == Kind::Entry && sameName(name, key)) return i;
    return std::nullopt;
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    const auto range = findSection(section);
    if (!range) return std::nullopt;
    const auto at = findEntry(range->first + 1, range->second, key);
    if (!at) return std::nullopt;
    std::string_view name, value;
    kind(lines_[*at], name, value);
    return std::string(value);
}

bool IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    const auto range = findSection(section);
    if (!range) {
        // Without this the new header would be glued to an unterminated last line.
        if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = newline_;
        lines_.push_back({"[" + std::string(section) + "]", newline_});
        lines_.push_back({std::string(key) + "=" + std::string(value), newline_});
        return true;
    }
    if (const auto at = findEntry(range->first + 1, range->second, key)) {
        std::string_view name, old;
        kind(lines_[*at], name, old);
        // The entry keeps the name as the file writes it.
        std::string text = std::string(name) + "=" + std::string(value);
        // The whole line is compared, so setting 1 over "a = 1" rewrites it as "a=1" and counts as
        // a change.
        if (text == lines_[*at].text) return false;
        lines_[*at].text = std::move(text);
        return true;
    }
    // Starts right below the header for a section without entries. Blank lines and comments after
    // the last entry stay behind the new one.
    size_t after = range->first + 1;
    std::string_view name, old;
    for (size_t i = range->first + 1; i < range->second; ++i)
        if (kind(lines_[i], name, old) == Kind::Entry) after = i + 1;
    // Index after - 1 is the header or the last entry, so it exists. Its end is empty when it is
    // the file's last line.
    if (lines_[after - 1].end.empty()) lines_[after - 1].end = newline_;
    lines_.insert(lines_.begin() + static_cast<long>(after),
                  {std::string(key) + "=" + std::string(value), newline_});
    return true;
}

bool IniFile::removeKey(std::string_view section, std::string_view key) {
    const auto range = findSection(section);
    if (!range) return false;
    const auto at = findEntry(range->first + 1, range->second, key);
    if (!at) return false;
    lines_.erase(lines_.begin() + static_cast<long>(*at));
    return true;
}

bool IniFile::removeSection(std::string_view section) {
    const auto range = findSection(section);
    if (!range) return false;
    // Comments and blank lines up to the next header go with the section.
    lines_.erase(lines_.begin() + static_cast<long>(range->first),
                 lines_.begin() + static_cast<long>(range->second));
    return true;
}

std::string IniFile::text() const {
    std::string out;
    for (const auto& line : lines_)
        out += line.text + line.end;
    return out;
}

}  // namespace platform::profile
