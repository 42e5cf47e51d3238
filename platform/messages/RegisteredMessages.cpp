#include "messages/RegisteredMessages.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {
namespace {

constexpr UINT kFirst = 0xC000;
constexpr UINT kLast = 0xFFFF;

// Numbers are given in order of first registration, so a table shared between processes can
// later take this one's place without changing what callers see.
struct Names {
    std::mutex mutex;
    std::unordered_map<std::string, UINT> numbers;  // by the name in lower case
    UINT next = kFirst;
};

Names& names() {
    static Names* n = new Names;
    return *n;
}

std::string foldCase(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return key;
}

}  // namespace

UINT RegisterWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    auto& n = names();
    std::string key = foldCase(name);
    std::lock_guard lock(n.mutex);
    if (auto it = n.numbers.find(key); it != n.numbers.end()) return it->second;
    if (n.next > kLast) return 0;
    UINT number = n.next++;
    n.numbers.emplace(std::move(key), number);
    return number;
}

}  // namespace platform
