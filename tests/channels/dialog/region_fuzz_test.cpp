// Mutated region files: the reader never reads past its text, keeps its limits and cuts names on
// character boundaries, and choosing any region it gave keeps every row within its numbers.
// Runs for TVS_FUZZ_SECONDS (default 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChannelSetting.h"
#include "Files.h"
#include "ScanwickTesting.h"
#include "TempDir.h"
#include "text/Cp932.h"

using namespace scanwick;
using namespace scanwick::testing;

namespace {

// A file near the limits: many regions, many stations, long names.
std::string bigSeed() {
    // 64 stations a region pass the limit of stations, and the running number keeps all station
    // names distinct, so the name list fills too. Region lines end in CR LF and station lines in
    // LF, which mixes both forms. At 20 bytes or more for each of 9600 station lines, the text is
    // far longer than regionFileLimit and is cut when read.
    std::string text = "header\tline\n";
    for (int r = 0; r < 150; ++r) {
        text += std::to_string(r) + "\tRegion" + std::to_string(r) + "\t" + std::to_string(r % 7) + "\t\r\n";
        for (int s = 0; s < 64; ++s)
            text += "\t" + std::to_string(s) + "\t0\t\x83\x65\x83\x8c\x83\x72" + std::to_string(r * 64 + s) +
                    "\t" + std::to_string(s * 2) + "\t" + std::to_string(s) + "\t" + std::to_string(s * 3) +
                    "\t\n";
    }
    return text;
}

// Changes a text by a few random edits, each working on the result of the one before. The same
// seed and the same texts give the same series of mutations, but how many are run depends on the
// time allowed.
class Mutator {
  public:
    explicit Mutator(uint32_t seed) : random_(seed) {}

    std::string mutate(std::string text) {
        const int count = 1 + static_cast<int>(pick(6));
        for (int i = 0; i < count; ++i)
            text = once(std::move(text));
        return text;
    }

  private:
    // A number from 0 to n - 1. For n = 0 it gives 0, as the remainder by zero is undefined;
    // callers that index with the result still have to rule out an empty text.
    size_t pick(size_t n) { return n ? random_() % n : 0; }

    char interesting() {
        static const char bytes[] = {'\t',   '\n',   '\r',   '\0',   ' ',    '-',    '+',    '0',    '9',
                                     '\x81', '\x9f', '\xe0', '\xfc', '\x40', '\x7f', '\xff', '\x83', 'A'};
        // One time in three any byte at all, otherwise one of the table, so that separators and
        // digits come up far more often than by chance.
        return pick(3) == 0 ? static_cast<char>(pick(256)) : bytes[pick(sizeof bytes)];
    }

    size_t lineStart(const std::string& text, size_t at) {
        // The search starts before `at`, so a position on a line break belongs to the line it
        // ends: in "a\nb", 1 gives 0 and 2 gives 2. Position 0 is taken apart because 0 - 1 would
        // wrap around and search the whole text.
        const size_t nl = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
        return nl == std::string::npos ? 0 : nl + 1;
    }

    std::string once(std::string text) {
        // May equal the size of the text, which is valid for inserting and for substr but not for
        // reading a character.
        const size_t at = pick(text.size() + 1);
        switch (pick(10)) {
            case 0:
                if (!text.empty()) text[pick(text.size())] = interesting();
                return text;
            case 1:
                // Takes out up to 8 bytes; erase stops by itself at the end of the text.
                if (!text.empty()) text.erase(pick(text.size()), 1 + pick(8));
                return text;
            case 2:
                text.insert(at, 1, interesting());
                return text;
            case 3:
                return text.substr(0, at);
            case 4: {  // a line repeated many times
                const size_t start = lineStart(text, at);
                // The last line may have no line break. Then `end` is the size of the text, substr
                // gives what there is, and the copies run together into one long line.
                const size_t end = std::min(text.find('\n', start), text.size());
                const std::string line = text.substr(start, end - start + 1);
                const size_t times = 1 + pick(300);
                std::string lines;
                // The size is tested before each copy, so the result passes 60000 bytes by less
                // than one line. Repeating a region or station line is what drives a text past the
                // limits on their number.
                for (size_t i = 0; i < times && lines.size() < 60000; ++i)
                    lines += line;
                text.insert(start, lines);
                return text;
            }
            case 5: {  // a long name with two-byte characters around byte 31
                // 29 to 34 single bytes and four pairs make 37 to 42 bytes, always more than a
                // name may hold. A pair may also be inserted inside another, which leaves broken
                // characters.
                std::string name(29 + pick(6), 'n');
                for (size_t i = 0; i < 4; ++i)
                    name.insert(pick(name.size() + 1), "\x8b\xc7");
                text.insert(at, name);
                return text;
            }
            case 6: {  // a digit run grows
                const size_t digit = text.find_first_of("0123456789", at);
                // Up to 14 more digits take a number well past the range of int.
                if (digit != std::string::npos) text.insert(digit, std::string(1 + pick(14), "98"[pick(2)]));
                return text;
            }
            case 7: {  // a stretch in CR LF lines
                std::string out = text.substr(0, at);
                // A line that already ends in CR LF gets a second CR, so lone CRs before a line
                // end are covered too.
                for (size_t i = at; i < text.size() && i < at + 4000; ++i)
                    out += text[i] == '\n' ? std::string("\r\n") : std::string(1, text[i]);
                // substr throws when it starts past the end, so the start is held at the size of
                // the text.
                return out + text.substr(std::min(text.size(), at + 4000));
            }
            case 8:  // filler up to and past the limit
                text.insert(at, std::string(pick(60000), "\t\nx"[pick(3)]));
                return text;
            default: {  // a station line lifted to a region line, or the other way round
                const size_t start = lineStart(text, at);
                // An edit at the very end can give a start equal to the size; the test keeps that
                // case to inserting.
                if (start < text.size() && text[start] == '\t')
                    text.erase(start, 1);
                else
                    text.insert(start, 1, '\t');
                return text;
            }
        }
    }

    std::mt19937 random_;
};

// Names from the file hold no TAB, LF or NUL; names the user typed may hold anything but a NUL.
void checkName(const std::string& name, const char* what, bool fromFile = true) {
    // A failed ASSERT leaves only this function, not the test that called it, so the checks of the
    // other names still run.
    ASSERT_LE(name.size(), maxNameBytes) << what;
    // The longest prefix made of whole characters must be the name itself; a name that ends on the
    // first half of a two-byte character gives a shorter one.
    ASSERT_EQ(platform::cp932PrefixLength(name, maxNameBytes), name.size())
        << what << " cut inside a character";
    // The length 3 is needed to get the NUL into the set, as the literal would otherwise end
    // before it.
    ASSERT_EQ(name.find_first_of(fromFile ? std::string("\t\n\0", 3) : std::string(1, '\0')),
              std::string::npos)
        << what;
}

void checkTable(const RegionTable& table) {
    ASSERT_LE(table.regions.size(), maxRegions);
    for (const auto& region : table.regions) {
        ASSERT_FALSE(region.name.empty());
        checkName(region.name, "region name");
        ASSERT_LE(region.stations.size(), maxStationsPerRegion);
        for (const auto& station : region.stations)
            checkName(station.name, "station name");
    }
    ASSERT_LE(table.stationNames.size(), maxStationNames);
    // Sorted in a copy, since adjacent_find sees only neighbours and the table's own order must
    // stay for the model.
    std::vector<std::string> names = table.stationNames;
    std::sort(names.begin(), names.end());
    ASSERT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name listed twice";
    for (const auto& name : names) {
        ASSERT_FALSE(name.empty());
        checkName(name, "listed name");
    }
}

// Numbers are checked in every state, with 0 standing for none. Only after a region choice must a
// row in use be complete: an edit may empty a row that stays in use, as update() does to the row
// whose display channel it gives away.
void checkRows(const ReceiveRows& rows, bool afterRegionChoice) {
    for (int r = 0; r < rowCount; ++r) {
        const ReceiveChRow& row = rows.row(r);
        ASSERT_GE(row.dispCh, 0);
        ASSERT_LE(row.dispCh, maxDispCh);
        ASSERT_GE(row.position, 0);
        ASSERT_LE(row.position, maxPosition);
        checkName(row.name, "row name", afterRegionChoice);
        if (afterRegionChoice && rows.inUse(r)) {
            ASSERT_TRUE(rows.complete(r)) << "a row in use left without a default";
        }
    }
}

TEST(RegionFuzz, MutatedRegionFilesKeepEveryLimit) {
    const char* env = std::getenv("TVS_FUZZ_SECONDS");
    // Text that is not a number gives 0 seconds; the loop then does not run and the last check
    // fails.
    const double seconds = env ? std::atof(env) : 3.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const std::string seeds[] = {testsupport::readFile(fixture("VavODOD.dat")), bigSeed()};
    ASSERT_FALSE(seeds[0].empty());
    testsupport::TempDir dir;
    Mutator mutator(20240048);
    std::mt19937 random(48);
    // refusals is indexed by the SaveRefusal value itself, so its size must stay above the highest
    // one, 11.
    long iterations = 0, regionsSeen = 0, refusals[12] = {};
    while (std::chrono::steady_clock::now() < deadline) {
        ++iterations;
        const std::string raw = mutator.mutate(seeds[iterations % 2]);
        // Line ends are converted here because parseRegionText gets text only; `raw` keeps its CRs
        // for the file, where readRegionFile does the conversion.
        const std::string text = textModeBytes(raw);
        ASSERT_LE(text.size(), regionFileLimit);
        // The reader gets exactly the text's bytes: a read past them is caught by the sanitizer.
        std::unique_ptr<char[]> bytes(new char[text.size()]);
        std::copy(text.begin(), text.end(), bytes.get());
        RegionTable table = parseRegionText(std::string_view(bytes.get(), text.size()));
        checkTable(table);
        // Multiples of 64 are even, so the texts that also go through a file are the mutated
        // fixture, not bigSeed().
        if (iterations % 64 == 0) {  // the same through a file
            ASSERT_TRUE(testsupport::writeFile(dir.file("VavODOD.dat"), raw));
            const RegionTable fromFile = readRegionFile(dir.file("VavODOD.dat"));
            ASSERT_EQ(fromFile.regions.size(), table.regions.size());
            ASSERT_EQ(fromFile.stationNames, table.stationNames);
        }
        regionsSeen += static_cast<long>(table.regions.size());

        // Found channels: some of each, a few numbers no scan gives among them.
        std::vector<int> antenna, cable;
        // Goes past both ends of the antenna channels, 1 to 62; such numbers must not lead to a
        // row outside the table.
        for (int c = -2; c <= 66; ++c) {
            if (random() % 3 == 0) antenna.push_back(c);
            if (random() % 8 == 0) cable.push_back(c);
        }
        ChannelSetting model;
        model.rows().takeAntennaScan(antenna);
        model.rows().takeCableScan(cable);
        // The names are copied now because fill() below takes the table by move, after which it
        // can no longer be read here.
        const std::vector<std::string> regionNames = [&] {
            std::vector<std::string> names;
            for (const auto& region : table.regions)
                names.push_back(region.name);
            return names;
        }();
        model.fill(std::move(table), {}, false);
        // With no regions the loop does not run, which also keeps the remainder below from
        // dividing by zero. Up to 8 choices follow each other on one model, so a choice also has
        // to replace what the one before left in the rows.
        for (size_t i = 0; i < regionNames.size() && i < 8; ++i) {
            model.chooseRegion(regionNames[random() % regionNames.size()]);
            checkRows(model.rows(), true);
            const RegionEntry* region = nullptr;
            const SaveRefusal refusal =
                checkSave(model.regions(), model.selectedRegion(), model.rows(), &region);
            ++refusals[refusal];
            ASSERT_NE(region, nullptr) << "a region of the file not found again";
            ASSERT_NE(refusal, refusedNoRegion);
            ASSERT_NE(refusal, refusedUnknownRegion);
        }
        // Edits with any numbers and names.
        ReceiveRows& rows = model.rows();
        for (int e = 0; e < 16; ++e) {
            const int r = static_cast<int>(random() % rowCount);
            // Display channels from -5 to 104 and positions from -5 to 129, so values below zero
            // and past the top are tried. The cast comes before the subtraction, which would
            // otherwise wrap around as unsigned.
            const int dispCh = static_cast<int>(random() % 110) - 5,
                      position = static_cast<int>(random() % 135) - 5;
            // Up to 39 bytes from anywhere in the file: the name may be too long, begin in the
            // middle of a character or hold TABs and line breaks.
            const std::string name = raw.substr(random() % (raw.size() + 1), random() % 40);
            switch (random() % 3) {
                case 0:
                    rows.update(r, random() % 2, dispCh, position, name);
                    break;
                case 1:
                    rows.storeChecked(r, random() % 2, dispCh, position, name);
                    break;
                default:
                    // Both rows can be the same one, so exchanging a row with itself is covered as
                    // well.
                    rows.exchange(r, static_cast<int>(random() % rowCount));
            }
        }
        checkRows(rows, false);
    }
    std::printf(
        "%ld mutated files, %ld regions; saves allowed %ld, refused for positions %ld, display channels "
        "%ld\n",
        iterations, regionsSeen, refusals[0], refusals[10], refusals[11]);
    // If no mutated text gave a region, the checks on regions and choices had nothing to work on,
    // and the test must not pass.
    EXPECT_GT(regionsSeen, 0);
}

}  // namespace
