// Mutated import texts: the reader never crashes, a refused text names a line, and an import either
// lands whole or leaves both stores exactly as they were. Runs for TVS_FUZZ_SECONDS (default 3).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "RegTree.h"
#include "platform/TempRegistry.h"
#include "text/Cp932.h"

using namespace pellixreg;
using namespace platform;

namespace {

// A fixed text is damaged at random, parsed and, if accepted, applied to a temporary registry,
// over and over until the time is up. The seed covers nested keys, security, escapes, several
// value types, a comment and a key at the root. Before and after each import the test compares a
// full export of both roots: a failed import must leave them equal, a successful one must have
// stored the last value written under each name. Some accepted plans are spoiled on purpose, so
// that rollback is exercised too.
constexpr const char* seed = R"([HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\postable]
"zipcode"=dword:13
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\postable\1]
"tuneCh"=dword:113
"dispCh"=dword:0x1f
"stName"=sz:"NHK\x91\x8d\x8d\x87 \"q\" \\"
[HKEY_LOCAL_MACHINE\Software\Vantrelle\Pellix\1.0\postable\2]
security=S-1-1-0:0x3001f,S-1-5-32-545:0x20019,S-1-3-4:0xf003f
"withNul"=sz:"text\x00"
"blob"=binary:00ff7f
"list"=multi_sz:"a\x00b\x00\x00"
"odd"=hex(11):0102
""=expand_sz:"%PATH%"
# comment
[HKEY_LOCAL_MACHINE\Software\A%25b%5Bc%5D]

[HKEY_LOCAL_MACHINE]
"atRoot"=dword:1
)";

// Both roots are exported, though a plan has only one, so a write that strays into the other root
// shows up in the comparison as well.
std::string everything() {
    std::string all, part;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        EXPECT_EQ(exportTree({root, ""}, part), ERROR_SUCCESS);
        all += part;
    }
    return all;
}

class Mutator {
  public:
    explicit Mutator(uint32_t seedValue) : random_(seedValue) {}

    // Makes one to four changes, each on the result of the one before, so a single text can carry
    // several kinds of damage.
    std::string mutate(std::string text) {
        const int count = 1 + pick(4);
        for (int i = 0; i < count; ++i)
            text = once(std::move(text));
        return text;
    }

  private:
    // Gives an index from 0 to n - 1. For n = 0 it gives 0, because a remainder by zero is
    // undefined.
    size_t pick(size_t n) { return n ? random_() % n : 0; }

    // One time in three this is any of the 256 byte values. Otherwise it comes from the table of
    // characters that have a role in the text form, with control and high bytes among them.
    char interesting() {
        static const char bytes[] = {'"',  '\\', '%',  '[', ']', ':', '=', 'x',    '0',    '9',   'f',
                                     '\n', '\0', '\r', ' ', '(', ')', '#', '\x91', '\xff', '\x7f'};
        return pick(3) == 0 ? static_cast<char>(pick(256)) : bytes[pick(sizeof bytes)];
    }

    // Splits at newlines and drops them; a last line without one is kept. The joined text ends
    // every line with a newline, so splitting and joining may add one at the end.
    std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(text.substr(start, nl - start));
        if (start < text.size()) out.push_back(text.substr(start));
        return out;
    }

    std::string joined(const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts)
            out += p + "\n";
        return out;
    }

    std::string once(std::string text) {
        switch (pick(8)) {
            case 0:  // overwrite a byte
                if (!text.empty()) text[pick(text.size())] = interesting();
                return text;
            case 1:  // drop a byte
                if (!text.empty()) text.erase(pick(text.size()), 1);
                return text;
            case 2:  // insert a byte
                // One position more than there are bytes, so the new byte can also land at the
                // very end. It also works for an empty text.
                text.insert(text.begin() + static_cast<long>(pick(text.size() + 1)), interesting());
                return text;
            case 3:  // cut the text short
                return text.substr(0, pick(text.size() + 1));
            case 4: {  // repeat a line elsewhere
                auto parts = lines(text);
                if (parts.empty()) return text;
                const std::string line = parts[pick(parts.size())];
                parts.insert(parts.begin() + static_cast<long>(pick(parts.size() + 1)), line);
                return joined(parts);
            }
            case 5: {  // swap two lines
                auto parts = lines(text);
                if (parts.size() < 2) return text;
                // Both picks may hit the same line, and the order then stays as it was.
                std::swap(parts[pick(parts.size())], parts[pick(parts.size())]);
                return joined(parts);
            }
            case 6: {  // change the root of a key line
                auto parts = lines(text);
                // HKEY_LOCAL_MACHINE is 18 characters long and starts after the bracket. Each
                // matching line is changed with a chance of one in three, so the result often
                // mixes two roots in one text, which the parser has to refuse.
                for (auto& p : parts)
                    if (p.rfind("[HKEY_LOCAL_MACHINE", 0) == 0 && pick(3) == 0)
                        p.replace(1, 18, pick(2) ? "HKEY_CURRENT_USER" : "HKCU");
                return joined(parts);
            }
            default: {  // a digit run grows
                // Searches from a random position for the next digit and puts 1 to 12 nines before
                // it. Three nines turn dword:13 into dword:99913, and twelve take the number
                // beyond 32 bits. Digits in key names, identifiers and masks are hit as well.
                const size_t at = text.find_first_of("0123456789", pick(text.size() + 1));
                if (at != std::string::npos) text.insert(at, std::string(1 + pick(12), '9'));
                return text;
            }
        }
    }

    std::mt19937 random_;
};

TEST(ImportFuzz, MutatedImportsNeverCrashAndNeverHalfImport) {
    const char* env = std::getenv("TVS_FUZZ_SECONDS");
    const double seconds = env ? std::atof(env) : 3.0;
    // The steady clock keeps the length of the run independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    TempRegistry temp;
    // The fixed seed gives the same sequence of mutations on every run; only how far the run gets
    // depends on the time allowed.
    Mutator mutator(20240601);
    long parsed = 0, refused = 0, imported = 0, rolledBack = 0, iterations = 0;
    // Must hold the state of the stores just before the next import, so every path that changes
    // them has to renew it.
    std::string before = everything();
    while (std::chrono::steady_clock::now() < deadline) {
        ++iterations;
        const std::string text = mutator.mutate(seed);
        ImportPlan plan;
        std::string error;
        if (!parseImport(text, plan, error)) {
            ++refused;
            ASSERT_EQ(error.rfind("line ", 0), 0u) << error;
            continue;
        }
        ++parsed;
        // Every third good plan gets a bad write at its end: the whole must roll back.
        const bool spoil = parsed % 3 == 0 && plan.root;
        // A REG_DWORD takes four bytes and this one has three, so the write must be refused. Being
        // last in the plan, it fails after the good keys have had their turn, which leaves
        // something to roll back.
        if (spoil) plan.keys.push_back({"Software\\Spoiled", {{"short", REG_DWORD, "abc"}}});
        const LONG rc = applyImport(plan);
        const std::string after = everything();
        if (rc != ERROR_SUCCESS) {
            ++rolledBack;
            ASSERT_EQ(after, before) << "half-imported:\n" << text;
            EXPECT_TRUE(spoil) << "import failed with " << rc << ":\n" << text;
        } else {
            ++imported;
            // Had the three-byte dword been accepted, the rollback cases would test nothing.
            ASSERT_FALSE(spoil);
            // Everything the plan holds is there, the last write of a value winning.
            std::map<std::pair<std::string, std::string>, std::pair<std::string, Value>> expected;
            // Registry names ignore case, so the lookup uses upper-cased path and name. If a
            // mutation repeats "tuneCh"=dword:113 with another number, the later assignment
            // replaces the earlier one, as the import should. The path and name as written are
            // kept for the calls below.
            for (const auto& key : plan.keys)
                for (const auto& v : key.values)
                    expected[{cp932AsciiUpper(key.path), cp932AsciiUpper(v.name)}] = {key.path, v};
            for (const auto& [where, value] : expected) {
                HKEY handle = nullptr;
                ASSERT_EQ(RegOpenKeyEx(plan.root, value.first.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS)
                    << text;
                // The first query passes no buffer and only learns the size; the second fills a
                // string of exactly that size.
                DWORD type = 0, size = 0;
                const char* name = value.second.name.c_str();
                ASSERT_EQ(RegQueryValueEx(handle, name, &type, nullptr, &size), ERROR_SUCCESS) << text;
                std::string data(size, '\0');
                ASSERT_EQ(RegQueryValueEx(handle, name, &type, reinterpret_cast<BYTE*>(data.data()), &size),
                          ERROR_SUCCESS);
                EXPECT_EQ(type, value.second.type) << text;
                EXPECT_EQ(data, value.second.data) << text;
                RegCloseKey(handle);
            }
        }
        // Only iterations whose text was accepted get this far, so a refused text at a multiple of
        // 200 puts the clearing off to a later multiple.
        if (iterations % 200 == 0) {
            // Keep the stores small.
            RegDeleteTree(HKEY_CURRENT_USER, nullptr);
            RegDeleteTree(HKEY_LOCAL_MACHINE, nullptr);
            // The stores have just been emptied, so the export taken after the import no longer
            // describes them. Keeping it would make the next rollback look like a half import.
            before = everything();
        } else {
            before = after;
        }
    }
    std::printf("%ld mutated imports: %ld refused, %ld imported, %ld rolled back\n", iterations, refused,
                imported, rolledBack);
    // A run in which no text was imported, or none rolled back, would pass every check above
    // without having tested anything.
    EXPECT_GT(imported, 0);
    EXPECT_GT(rolledBack, 0);
}

}  // namespace
