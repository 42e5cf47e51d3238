#pragma once
// The text form of registry keys and values that pellix-reg prints, exports and imports
// (README.md gives the format):
//   [HKEY_LOCAL_MACHINE\Software\Vantrelle]     a key; %HH for bytes that are not printable, %, [ and ]
//   "stName"=sz:"NHK\x91\x8d"                   a value of the key above: "name"=type:data
//   security=S-1-1-0:0x3001f,S-1-3-4:0xf003f    the security of the key above, when it was set

#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.h"
#include "registry/RegistrySecurity.h"

namespace pellixreg {

using platform::DWORD;
using platform::HKEY;

struct KeyPath {
    HKEY root = nullptr;
    std::string path;  // below the root, '\' between names; empty for the root itself
};

struct Value {
    std::string name;
    DWORD type = 0;
    std::string data;
};

const char* rootName(HKEY root);

// A key as typed on the command line: "HKEY_CURRENT_USER\..." or "HKCU\...", bytes as they are.
bool parseKeyArgument(std::string_view text, KeyPath& key, std::string& error);
std::string keyText(const KeyPath& key);  // the command-line form, for messages

// "[...]" with escapes, and back; `text` is the whole line.
std::string formatKeyLine(const KeyPath& key);
bool parseKeyLine(std::string_view text, KeyPath& key, std::string& error);

// "type:data" and "\"name\"=type:data".
std::string formatData(DWORD type, std::string_view data);
std::string formatValueLine(const Value& value);
bool parseData(std::string_view text, DWORD& type, std::string& data, std::string& error);
bool parseValueLine(std::string_view text, Value& value, std::string& error);

// "security=ENTRIES": the allowed entries of a key's security.
std::string formatSecurityLine(const std::vector<platform::RegistryAccess>& allowed);
bool isSecurityLine(std::string_view text);
bool parseSecurityLine(std::string_view text, std::vector<platform::RegistryAccess>& allowed,
                       std::string& error);

// A registry error number as a short text.
std::string errorText(platform::LONG error);

}  // namespace pellixreg
