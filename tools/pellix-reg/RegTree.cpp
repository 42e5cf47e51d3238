/*
 * Reads single keys, writes whole subtrees as text and turns such text back into registry writes.
 * Export goes depth first: each key is opened relative to its parent's handle and its lines are
 * appended to one shared string. Import has two stages, which must run in this order: parseImport
 * builds a plan without touching the registry, and applyImport then writes that plan inside one
 * transaction.
 */
#include "RegTree.h"

#include "registry/RegistryTransaction.h"

namespace pellixreg {

using namespace platform;

LONG readKey(HKEY key, std::vector<Value>& values, std::vector<std::string>& subkeys) {
    values.clear();
    subkeys.clear();
    // 256 bytes hold the longest key name that splitRoot accepts, 255 bytes, and its NUL.
    std::string name(256, '\0'), data(256, '\0');
    // The index is not advanced here but after a value was stored, because a value that did not
    // fit is read again at the same index.
    for (DWORD i = 0;;) {
        // The call overwrites both lengths with what it found, so they have to be set back to the
        // buffer sizes before each round.
        DWORD chars = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
        const LONG rc =
            RegEnumValue(key, i, name.data(), &chars, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA) {
            // Grow whichever did not fit and read the same value again.
            if (size > data.size())
                data.resize(size);
            else
                name.resize(name.size() * 2);
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        // The buffers still hold the rest of earlier, longer entries; cutting to the returned
        // lengths drops that and keeps NULs inside the data.
        values.push_back({name.substr(0, chars), type, data.substr(0, size)});
        ++i;
    }
    for (DWORD i = 0;; ++i) {
        DWORD chars = static_cast<DWORD>(name.size());
        const LONG rc = RegEnumKeyEx(key, i, name.data(), &chars);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return rc;
        subkeys.push_back(name.substr(0, chars));
    }
    return ERROR_SUCCESS;
}

namespace {

LONG exportKey(HKEY parent, const KeyPath& key, const char* subKey, std::string& text) {
    HKEY handle = nullptr;
    // The first call gets a root and the whole path, the recursive ones the open parent and a
    // single name.
    if (const LONG rc = RegOpenKeyEx(parent, subKey, 0, KEY_READ, &handle); rc != ERROR_SUCCESS) return rc;
    std::vector<Value> values;
    std::vector<std::string> subkeys;
    RegistrySecurity security;
    LONG rc = readKey(handle, values, subkeys);
    if (rc == ERROR_SUCCESS) rc = RegGetKeySecurity(handle, security);
    // Nothing is appended until values and security have both been read, so a key that fails adds
    // no partial lines.
    if (rc == ERROR_SUCCESS) {
        text += formatKeyLine(key) + "\n";
        // A key whose security was never set gets no security line, and an import of the text then
        // leaves the target's security as it is.
        if (!security.defaulted) text += formatSecurityLine(security.allowed) + "\n";
        for (const auto& v : values)
            text += formatValueLine(v) + "\n";
        for (const auto& sub : subkeys) {
            // The child carries the full path for its key line, while it is opened by its own name
            // alone.
            KeyPath child{key.root, key.path.empty() ? sub : key.path + "\\" + sub};
            rc = exportKey(handle, child, sub.c_str(), text);
            // Leaves the loop instead of returning, so that the handle is still closed. One handle
            // stays open for each level of depth.
            if (rc != ERROR_SUCCESS) break;
        }
    }
    RegCloseKey(handle);
    return rc;
}

// One line without its end, trailing blanks and a CR; leading blanks too.
std::string_view trimmed(std::string_view line) {
    // Removing the CR lets files with CRLF line ends parse. Blanks inside a quoted string survive,
    // since its closing quote ends the line.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

}  // namespace

LONG exportTree(const KeyPath& key, std::string& text) {
    text.clear();
    // After a failure `text` may hold the keys exported before it, so callers should use it only
    // on ERROR_SUCCESS.
    return exportKey(key.root, key, key.path.c_str(), text);
}

bool parseImport(std::string_view text, ImportPlan& plan, std::string& error) {
    plan = ImportPlan{};
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack a newline. npos + 1 would wrap to 0, remove nothing and repeat
        // that line forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        std::string why;
        if (line.front() == '[') {
            KeyPath key;
            if (!parseKeyLine(line, key, why)) {
                error = "line " + std::to_string(number) + ": " + why;
                return false;
            }
            // All keys share one root because applyImport opens a single transaction on plan.root.
            // The root is null until the first key line sets it.
            if (plan.root && plan.root != key.root) {
                error = "line " + std::to_string(number) + ": an import holds keys of one root only";
                return false;
            }
            plan.root = key.root;
            // A key line that appears twice makes two entries. They are applied in order, so the
            // later value of the same name wins.
            plan.keys.push_back({key.path, {}});
        } else if (line.front() == '"') {
            if (plan.keys.empty()) {
                error = "line " + std::to_string(number) + ": a value before the first key line";
                return false;
            }
            Value value;
            if (!parseValueLine(line, value, why)) {
                error = "line " + std::to_string(number) + ": " + why;
                return false;
            }
            plan.keys.back().values.push_back(std::move(value));
        } else if (isSecurityLine(line)) {
            if (plan.keys.empty()) {
                error = "line " + std::to_string(number) + ": a security line before the first key line";
                return false;
            }
            if (plan.keys.back().security) {
                error = "line " + std::to_string(number) + ": a second security line for one key";
                return false;
            }
            std::vector<RegistryAccess> allowed;
            if (!parseSecurityLine(line, allowed, why)) {
                error = "line " + std::to_string(number) + ": " + why;
                return false;
            }
            plan.keys.back().security = std::move(allowed);
        } else {
            error = "line " + std::to_string(number) + ": neither a [key], a \"value\" nor a security= line";
            return false;
        }
    }
    return true;
}

LONG applyImport(const ImportPlan& plan) {
    // A text with only comments and blank lines has no root and counts as a successful import of
    // nothing.
    if (!plan.root) return ERROR_SUCCESS;
    RegistryTransaction transaction(plan.root);
    for (const auto& key : plan.keys) {
        HKEY handle = nullptr;
        // Opens an existing key or creates a missing one. Nothing is deleted, so values and
        // subkeys that the text does not mention stay.
        LONG rc = RegCreateKeyEx(plan.root, key.path.c_str(), 0, KEY_ALL_ACCESS, &handle, nullptr);
        if (rc != ERROR_SUCCESS) return rc;
        for (const auto& v : key.values) {
            rc = RegSetValueEx(handle, v.name.c_str(), v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                               static_cast<DWORD>(v.data.size()));
            if (rc != ERROR_SUCCESS) break;
        }
        // `security` being empty means the text had no such line, which differs from a line that
        // was given; only the latter changes the key.
        if (rc == ERROR_SUCCESS && key.security) rc = RegSetKeySecurity(handle, {0, *key.security, false});
        RegCloseKey(handle);
        if (rc != ERROR_SUCCESS) return rc;  // rolled back with the transaction
    }
    // The commit can fail as well, so its result is the result of the whole import.
    return transaction.commit();
}

}  // namespace pellixreg
