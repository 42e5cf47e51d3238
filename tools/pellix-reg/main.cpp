// pellix-reg: reads and writes the suite's registry from the command line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "RegText.h"
#include "RegTree.h"

using namespace platform;
using namespace pellixreg;

namespace {

// The argument counts shown here are enforced by the shapes table in main, and the data forms by
// parseData, so a change to either belongs here too.
constexpr const char* usage = R"(usage: pellix-reg COMMAND ...

  get KEY [NAME]              print a value as TYPE:DATA (without NAME: the default value)
  set KEY NAME TYPE DATA      write a value, creating the key when it is missing
  delete KEY [NAME]           delete a value, or the key with everything below it
  list KEY                    the key's subkeys as [key] lines, then its values
  export KEY [FILE]           the key and everything below it, to FILE or standard output
  import [FILE]               keys and values from FILE or standard input, all or nothing
  --help                      this text

KEY is HKEY_CURRENT_USER\path or HKEY_LOCAL_MACHINE\path (HKCU, HKLM for short).
TYPE is dword, sz, expand_sz, multi_sz, binary or hex(N). DATA is written as in an export:
a dword in decimal (or 0x hex), binary and hex(N) as hex digits, the string types as their
bytes with \\, \" and \xHH escapes (a string is stored without a NUL unless it ends in \x00).

Export and import format, one line each:
  [HKEY_LOCAL_MACHINE\Software\Vantrelle]   a key; %HH stands for a byte that is not printable,
                                            and for %, [ and ]
  "zipcode"=dword:13                        a value of the key above: "name"=TYPE:DATA
  "stName"=sz:"NHK\x91\x8d"                 string data quoted, with the escapes above
  security=S-1-1-0:0x3001f,S-1-3-4:0xf003f  the security of the key above, as it was set: allowed
                                            entries ID:MASK for Everyone (S-1-1-0), Users
                                            (S-1-5-32-545) and the key's owner (S-1-3-4)
  # comment                                 comments and blank lines are skipped
An import holds keys of one root. A malformed line stops it with its line number before anything
is written; the import is one transaction. Exit status: 0 done, 1 failed, 2 usage.
)";

// For failures of the registry or of a file; usageError below is for a command line that cannot be
// understood. Both write to stderr, so redirected output holds only data.
int fail(const std::string& text) {
    std::fprintf(stderr, "pellix-reg: %s\n", text.c_str());
    return 1;
}

int usageError(const std::string& text) {
    std::fprintf(stderr, "pellix-reg: %s (pellix-reg --help tells more)\n", text.c_str());
    return 2;
}

// `status` is written only on false, after the error was printed, and main returns it unchanged.
bool keyArgument(const std::string& text, KeyPath& key, int& status) {
    std::string error;
    if (parseKeyArgument(text, key, error)) return true;
    status = usageError(text + ": " + error);
    return false;
}

int get(const KeyPath& key, const char* name) {
    HKEY handle = nullptr;
    if (LONG rc = RegOpenKeyEx(key.root, key.path.c_str(), 0, KEY_READ, &handle); rc != ERROR_SUCCESS)
        return fail(keyText(key) + ": " + errorText(rc));
    DWORD type = 0, size = 0;
    std::string data;
    // Without a buffer the call only reports the type and the size needed. A null `name` asks for
    // the key's default value.
    LONG rc = RegQueryValueEx(handle, name, &type, nullptr, &size);
    // Another process may enlarge the value between the two calls. ERROR_MORE_DATA then brings the
    // new size, and the loop resizes and reads again until the value fits or another error comes.
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        data.resize(size);
        rc = RegQueryValueEx(handle, name, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_SUCCESS) break;
    }
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS) return fail(keyText(key) + ": \"" + name + "\": " + errorText(rc));
    // If the value shrank after its size was asked, the buffer is longer than the data, so it is
    // cut to the size of the last read.
    std::printf("%s\n", formatData(type, data.substr(0, size)).c_str());
    return 0;
}

int set(const KeyPath& key, const std::string& name, const std::string& type, const std::string& data) {
    // The data as it stands in an export, the quotes of the string types left out.
    const bool stringType = type == "sz" || type == "expand_sz" || type == "multi_sz";
    // This lets parseData apply the same rules as an import: dword and 13 become dword:13. A quote
    // inside a string has to be typed as \" or it would close the string early.
    const std::string text = stringType ? type + ":\"" + data + "\"" : type + ":" + data;
    DWORD t = 0;
    std::string bytes, error;
    // Parsed before the registry is touched, so malformed data does not leave a newly created
    // empty key behind.
    if (!parseData(text, t, bytes, error)) return usageError(error);
    HKEY handle = nullptr;
    LONG rc = RegCreateKeyEx(key.root, key.path.c_str(), 0, KEY_WRITE, &handle, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueEx(handle, name.c_str(), t, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
        RegCloseKey(handle);
    }
    return rc == ERROR_SUCCESS ? 0 : fail(keyText(key) + ": \"" + name + "\": " + errorText(rc));
}

int remove(const KeyPath& key, const char* name) {
    // Null means that NAME was not given, and the whole key goes. An empty NAME is not null and
    // takes the value branch below, a difference that decides how much is deleted.
    if (!name) {
        // With an empty path RegDeleteTree would be aimed at the root and everything in it.
        if (key.path.empty()) return usageError("a root itself cannot be deleted");
        const LONG rc = RegDeleteTree(key.root, key.path.c_str());
        return rc == ERROR_SUCCESS ? 0 : fail(keyText(key) + ": " + errorText(rc));
    }
    HKEY handle = nullptr;
    // Opened, not created: deleting a value from a missing key reports the error instead of making
    // the key. KEY_SET_VALUE is the right that RegDeleteValue needs.
    LONG rc = RegOpenKeyEx(key.root, key.path.c_str(), 0, KEY_SET_VALUE, &handle);
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValue(handle, name);
        RegCloseKey(handle);
    }
    return rc == ERROR_SUCCESS ? 0 : fail(keyText(key) + ": \"" + name + "\": " + errorText(rc));
}

int list(const KeyPath& key) {
    HKEY handle = nullptr;
    if (LONG rc = RegOpenKeyEx(key.root, key.path.c_str(), 0, KEY_READ, &handle); rc != ERROR_SUCCESS)
        return fail(keyText(key) + ": " + errorText(rc));
    std::vector<Value> values;
    std::vector<std::string> subkeys;
    const LONG rc = readKey(handle, values, subkeys);
    // Printing works from the copies in the two vectors, so the handle can be closed before the
    // result is looked at.
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS) return fail(keyText(key) + ": " + errorText(rc));
    // Subkeys are printed with their full path in the escaped form, the same lines that an export
    // writes and an import reads.
    for (const auto& sub : subkeys)
        std::printf("%s\n",
                    formatKeyLine({key.root, key.path.empty() ? sub : key.path + "\\" + sub}).c_str());
    for (const auto& v : values)
        std::printf("%s\n", formatValueLine(v).c_str());
    return 0;
}

int exportCommand(const KeyPath& key, const char* file) {
    std::string text;
    // The text is complete before the file is opened, so a failed read does not empty an existing
    // file.
    if (LONG rc = exportTree(key, text); rc != ERROR_SUCCESS)
        return fail(keyText(key) + ": " + errorText(rc));
    if (!file || std::string(file) == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Buffered output may fail only when it is flushed, so the flush decides the exit status.
        return std::fflush(stdout) == 0 ? 0 : fail("cannot write the standard output");
    }
    // Binary mode keeps the bytes as formatted, without newline translation.
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closing writes out what is still buffered, so it must come before the stream is tested, or a
    // late write error would be missed.
    out.close();
    return out ? 0 : fail(std::string(file) + ": cannot be written");
}

int importCommand(const char* file) {
    std::string text;
    if (!file || std::string(file) == "-") {
        // The whole input is read first, because every line has to be checked before the first
        // write.
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) return fail(std::string(file) + ": cannot be read");
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string source = file ? file : "standard input";
    ImportPlan plan;
    std::string error;
    // A malformed line ends here with status 1, before applyImport has opened a transaction.
    if (!parseImport(text, plan, error)) return fail(source + ": " + error + "; nothing was imported");
    if (LONG rc = applyImport(plan); rc != ERROR_SUCCESS)
        return fail(source + ": " + errorText(rc) + "; nothing was imported");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("no command");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usage, stdout);
        return 0;
    }
    // Handled before the table, since import is the command that takes no KEY and may stand alone.
    if (command == "import") {
        if (args.size() > 2) return usageError("import takes at most a file");
        return importCommand(args.size() == 2 ? args[1].c_str() : nullptr);
    }
    // `least` and `most` count the command itself: set needs exactly 5, the word and KEY NAME TYPE
    // DATA, and get takes 2 or 3.
    struct Shape {
        const char* name;
        size_t least, most;
    } shapes[] = {{"get", 2, 3}, {"set", 5, 5}, {"delete", 2, 3}, {"list", 2, 2}, {"export", 2, 3}};
    for (const auto& shape : shapes) {
        if (command != shape.name) continue;
        if (args.size() < shape.least || args.size() > shape.most)
            return usageError(std::string("wrong number of arguments for ") + shape.name);
        KeyPath key;
        int status = 0;
        // Each shape requires at least two arguments, so args[1] exists for every command that
        // gets here.
        if (!keyArgument(args[1], key, status)) return status;
        // Null stands for a missing argument: the default value for get, the whole key for delete,
        // standard output for export. The pointer stays valid because args is not changed.
        const char* third = args.size() > 2 ? args[2].c_str() : nullptr;
        if (command == "get") return get(key, third);
        if (command == "set") return set(key, args[2], args[3], args[4]);
        if (command == "delete") return remove(key, third);
        if (command == "list") return list(key);
        // What is left is export. A new row in the table needs its own line above, or it would run
        // an export.
        return exportCommand(key, third);
    }
    return usageError("unknown command " + command);
}
