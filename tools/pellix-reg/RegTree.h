#pragma once
// Whole subtrees in the text form: export of a key with everything below it, and import of such
// a text, checked line by line first and then written in one transaction.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RegText.h"

namespace pellixreg {

// The values of one key and the names of its subkeys, as the store holds them now.
platform::LONG readKey(HKEY key, std::vector<Value>& values, std::vector<std::string>& subkeys);

// The key line, its security line (when its security was set), its value lines, and those of every
// key below, subkeys in enumeration order.
platform::LONG exportTree(const KeyPath& key, std::string& text);

struct ImportKey {
    std::string path;
    std::vector<Value> values;
    std::optional<std::vector<platform::RegistryAccess>> security = std::nullopt;  // none: left as it is
};

struct ImportPlan {
    HKEY root = nullptr;
    std::vector<ImportKey> keys;
};

// Reads a whole import text; a malformed line gives false and "line N: ..." in `error`.
bool parseImport(std::string_view text, ImportPlan& plan, std::string& error);

// Creates the keys, writes the values and sets the security, all or nothing.
platform::LONG applyImport(const ImportPlan& plan);

}  // namespace pellixreg
