#pragma once
// A profile (ini) file held as its lines, so that an edit rewrites one line and keeps every other
// byte of the file, comments and line ends included.
//   [Section]        a section; names compare without the case of ASCII letters
//   name=value       an entry of the section above; blanks around name and value are dropped,
//                    and one pair of matching quotes around the value
//   ; comment        and any other line without '=' is kept but means nothing

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

class IniFile {
  public:
    explicit IniFile(std::string_view text);

    // The value of the first entry `key` in the first section `section`.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

    // Replaces the entry's value, or adds the entry after the section's last entry, or adds the
    // section at the end. Returns whether the text changed.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);

    std::string text() const;

  private:
    struct Line {
        std::string text;  // without its end
        std::string end;   // "\r\n", "\n" or "" for a last line without one
    };
    enum class Kind { Other, Section, Entry };
    static Kind kind(const Line& line, std::string_view& name, std::string_view& value);
    // The section's header line and the line after its last line; nullopt when it is missing.
    std::optional<std::pair<size_t, size_t>> findSection(std::string_view section) const;
    std::optional<size_t> findEntry(size_t from, size_t to, std::string_view key) const;

    std::vector<Line> lines_;
    std::string newline_ = "\r\n";  // the file's own, or Windows' for a new file
};

}  // namespace platform::profile
