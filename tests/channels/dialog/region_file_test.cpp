// The region file reader: the fixture in Shift-JIS, the line rules, the limits and where the file
// is found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "Files.h"
#include "RegionFile.h"
#include "ScanwickTesting.h"
#include "TempDir.h"
#include "platform/TempRegistry.h"

using namespace scanwick;
using namespace scanwick::testing;

namespace {

// "code name number {station guide receive position|...}; ..." with names as they are.
std::string summary(const RegionTable& table) {
    // Separators go only between items, so a region or station that is missing, extra or out of
    // order changes the string.
    std::string out;
    for (const auto& region : table.regions) {
        if (!out.empty()) out += "; ";
        out += std::to_string(region.code) + " " + region.name + " " + std::to_string(region.number) + " {";
        for (size_t i = 0; i < region.stations.size(); ++i) {
            const auto& s = region.stations[i];
            out += (i ? "|" : "") + s.name + " " + std::to_string(s.guideChannel) + " " +
                   std::to_string(s.receiveChannel) + " " + std::to_string(s.position);
        }
        out += "}";
    }
    return out;
}

TEST(RegionFile, TheFixtureGivesThreeRegionsInShiftJis) {
    // Starts at a value the read has to replace; otherwise the check of the status would prove
    // nothing.
    RegionFileStatus status = RegionFileStatus::missing;
    const RegionTable table = readRegionFile(fixture("VavODOD.dat"), &status);
    EXPECT_EQ(status, RegionFileStatus::read);
    // A good read saves nothing, so it maps to the same ATR_CANCELLED that a refused save gives.
    EXPECT_EQ(resultOf(status), ATR_CANCELLED);
    // The reader keeps numbers as the file has them, even guide channel 120, position 130 and
    // receive channels 0 and 70. Sorting those out is left to the region choice.
    EXPECT_EQ(summary(table),
              sj("13 東京都 1 {ＮＨＫ総合 1 1 1|ＮＨＫ教育 3 3 2|フジテレビ 120 10 10|テレビ朝日 12 12 130|"
                 "日本テレビ 4 4 4|ＴＢＳ 6 6 6|テレビ東京 14 0 9|放送大学 16 16 16}; "
                 "27 大阪府 2 {ＮＨＫ総合 2 2 1|毎日放送 4 4 4|ＡＢＣテレビ 6 6 6|関西テレビ 8 8 8|"
                 "読売テレビ 10 10 10}; "
                 "23 愛知県 3 {東海テレビ 8 1 8|ＮＨＫ総合 3 3 1|中京テレビ 4 4 4|ＣＢＣテレビ 5 5 5|"
                 "テレビ愛知 10 70 10|メ～テレ 11 11 11}"));
    // Distinct names over all regions, first seen first.
    ASSERT_EQ(table.stationNames.size(), 17u);
    // 東京都 gives names 0 to 7. ＮＨＫ総合 comes again in 大阪府 without being listed twice, so the next new
    // name, 毎日放送, is name 8.
    EXPECT_EQ(table.stationNames[0], sj("ＮＨＫ総合"));
    EXPECT_EQ(table.stationNames[2], sj("フジテレビ"));
    EXPECT_EQ(table.stationNames[8], sj("毎日放送"));
    EXPECT_EQ(table.stationNames[16], sj("メ～テレ"));
}

TEST(RegionFile, LineRules) {
    struct Case {
        const char* what;
        // The first line is a header. A region line is code, name and number; a station line
        // starts with a TAB and has two fields that are passed over, then name, guide channel,
        // receive channel and position. Each field needs its own closing TAB. The text with a NUL
        // is built with an explicit length, since a string made from a plain literal would end at
        // the NUL and not test it.
        std::string text;
        std::string regions;
    } cases[] = {
        {"a header alone", "code\tname\t\n", ""},
        {"a station before any region belongs to none",
         "h\n\ta\tb\tEarly\t1\t1\t1\t\n13\tTokyo\t1\t\n\ta\tb\tNHK\t1\t1\t1\t\n", "13 Tokyo 1 {NHK 1 1 1}"},
        {"a region line with an empty name adds no region, nor its stations to the one before",
         "h\n13\tTokyo\t1\t\n\ta\tb\tNHK\t1\t1\t1\t\n14\t\t2\t\n\ta\tb\tLost\t2\t2\t2\t\n15\tOsaka\t3\t\n"
         "\ta\tb\tMBS\t4\t4\t4\t\n",
         "13 Tokyo 1 {NHK 1 1 1}; 15 Osaka 3 {MBS 4 4 4}"},
        {"a station without its last TAB stops the reading",
         "h\n13\tTokyo\t1\t\n\ta\tb\tNHK\t1\t1\t1\t\n\ta\tb\tHalf\t2\t2\t2\n\ta\tb\tAfter\t3\t3\t3\t\n",
         "13 Tokyo 1 {NHK 1 1 1}"},
        {"a region without its last TAB stops the reading",
         "h\n13\tTokyo\t1\t\n14\tOsaka\t2\n15\tNagoya\t3\t\n", "13 Tokyo 1 {}"},
        {"a TAB on the next line does not end a field", "h\n13\tTokyo\n\t1\t\n", ""},
        {"an empty line stops the reading", "h\n13\tTokyo\t1\t\n\n14\tOsaka\t2\t\n", "13 Tokyo 1 {}"},
        {"the text ends at a NUL",
         std::string("h\n13\tTokyo\t1\t\n\0"
                     "14\tOsaka\t2\t\n",
                     28),
         "13 Tokyo 1 {}"},
        {"leading numbers, an empty field 0, signs and blanks",
         "h\n13x\tTokyo\t 7z\t\n\ta\tb\tN\t\t-3\t+4\t\n", "13 Tokyo 7 {N 0 -3 4}"},
        {"a number past int is held at its end", "h\n99999999999\tT\t-99999999999\t\n",
         "2147483647 T -2147483648 {}"},
        {"the rest of a line after its fields is skipped, a lone CR included",
         "h\n13\tTokyo\t1\tmore\tfields\r\r\n\ta\tb\tNHK\t1\t1\t1\tnote\n", "13 Tokyo 1 {NHK 1 1 1}"},
        {"a name of more than 31 bytes is cut; a two-byte character that does not fit is left out",
         "h\n13\tABCDEFGHIJKLMNOPQRSTUVWXYZ01234\x93\x8c\t1\t\n\ta\tb\tabcdefghijklmnopqrstuvwxyz0123\x8b\xc7"
         "z\t1\t1\t1\t\n",
         "13 ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 1 {abcdefghijklmnopqrstuvwxyz0123 1 1 1}"},
    };
    for (const auto& c : cases) {
        RegionFileStatus status = RegionFileStatus::missing;
        EXPECT_EQ(summary(parseRegionText(c.text, &status)), c.regions) << c.what;
        // A line that stops the reading still leaves the status at read: the regions before it are
        // kept, and the status does not tell that the rest was dropped.
        EXPECT_EQ(status, RegionFileStatus::read) << c.what;
    }
    RegionFileStatus status = RegionFileStatus::read;
    // The first line is passed over as the header, so a text without a line break cannot give a
    // region, even one that looks like a region line. This is reported as a bad table file.
    EXPECT_TRUE(parseRegionText("13\tTokyo\t1\t", &status).regions.empty());
    EXPECT_EQ(status, RegionFileStatus::noLineBreak);
    EXPECT_EQ(resultOf(status), ATR_BAD_TABLE_FILE);
}

TEST(RegionFile, RegionsStationsAndNamesStopAtTheirLimits) {
    std::string text = "header\n";
    // One more than each limit: 141 regions where 140 are kept, and 61 stations where 60 are kept.
    for (int r = 1; r <= 141; ++r) {
        text += std::to_string(r) + "\tR" + std::to_string(r) + "\t0\t\n";
        for (int s = 1; s <= 61; ++s)
            text += "\tx\ty\tS" + std::to_string(r) + "." + std::to_string(s) + "\t1\t1\t1\t\n";
    }
    const RegionTable table = parseRegionText(text);
    ASSERT_EQ(table.regions.size(), maxRegions);
    for (const auto& region : table.regions)
        ASSERT_EQ(region.stations.size(), maxStationsPerRegion) << region.name;
    // The 141st region's stations went nowhere, not to the 140th.
    EXPECT_EQ(table.regions.back().stations.back().name, "S140.60");
    ASSERT_EQ(table.stationNames.size(), maxStationNames);
    // Three regions give 180 names and the fourth adds 20, which makes 200. If the dropped 61st
    // stations were listed too, the last name would be S4.17.
    EXPECT_EQ(table.stationNames.back(), "S4.20");
}

// A file whose last region line ends with its TAB at byte `end` of the text (CR LF counted as one).
std::string fileEndingAt(size_t end) {
    std::string text = "1\tA\t1\t\n";
    const std::string filler = "\tx\ty\tN\t1\t1\t1\t\n";
    const std::string last = "99\tLast\t9\t";
    std::string body;
    // The 2 keeps room for the header's line break and at least one header byte. With end 49998
    // the body grows to 3570 stations, 49980 bytes, and the header is a single h.
    while (text.size() + body.size() + filler.size() + last.size() + 2 <= end + 1)
        body += filler;
    std::string header(end + 1 - text.size() - body.size() - last.size() - 1, 'h');
    std::string all = header + "\n" + text + body + last;
    EXPECT_EQ(all.size(), end + 1);
    std::string crlf;
    // The sizes above count LF alone. The CRs added here make the file over 3500 bytes longer than
    // the text the reader should count.
    for (char c : all)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

TEST(RegionFile, ReadsAtMost49999BytesOfTextWithCrLfAsOne) {
    testsupport::TempDir dir;
    // Offsets count from 0: a TAB at 49998 is byte 49999 and is still read, while one at 49999 is
    // byte 50000 and is cut off, leaving only the first region.
    for (const auto& [end, regions] : {std::pair{size_t{49998}, 2u}, std::pair{size_t{49999}, 1u}}) {
        const std::string file = fileEndingAt(end);
        ASSERT_GT(file.size(), regionFileLimit + 3000);  // the CRs are not counted
        ASSERT_TRUE(testsupport::writeFile(dir.file("VavODOD.dat"), file));
        const RegionTable table = readRegionFile(dir.file("VavODOD.dat"));
        EXPECT_EQ(table.regions.size(), regions) << "last TAB at " << end;
        // Thousands of filler stations follow the first region. Those past the limit are dropped
        // without stopping the reading, or the last region would not be found.
        EXPECT_EQ(table.regions[0].stations.size(), maxStationsPerRegion);
    }
    // Only the CR of a CR LF pair goes; one inside a line or at the very end stays.
    EXPECT_EQ(textModeBytes("a\r\nb\rc\r", 10), "a\nb\rc\r");
    // The limit counts bytes after the conversion: three bytes of the file become the two that are
    // allowed.
    EXPECT_EQ(textModeBytes("a\r\nb\r\n", 2), "a\n");
}

TEST(RegionFile, FoundInTheApplicationFolderElseInTheCurrentFolder) {
    platform::TempRegistry registry;
    testsupport::TempDir app, cwd;
    char saved[4096];
    // The current folder belongs to the whole process, so it is kept here and set back at the end
    // for the tests that run after this one.
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    // The only region is named after the place of its file, so the name that found() returns tells
    // which file was read.
    const auto regionFile = [](const std::string& path, const char* name) {
        ASSERT_TRUE(testsupport::writeFile(path, std::string("h\n1\t") + name + "\t0\t\n"));
    };
    const auto found = [] {
        RegionFileStatus status = RegionFileStatus::read;
        const RegionTable table = readRegionFile(&status);
        if (status == RegionFileStatus::missing) return std::string("missing");
        return table.regions.empty() ? std::string("empty") : table.regions[0].name;
    };
    const char* appPath = "Software\\Vantrelle\\Pellix\\AppPath";

    EXPECT_EQ(found(), "missing");
    // The file name must match in case: this file stays in the application folder, yet it is not
    // taken for the region file there.
    regionFile(app.file("vavodod.dat"), "WrongCase");
    setMachineText(appPath, "APP_PATH", app.path());
    EXPECT_EQ(found(), "missing");
    regionFile(cwd.file("VavODOD.dat"), "Current");
    EXPECT_EQ(found(), "Current");
    regionFile(app.file("VavODOD.dat"), "Application");
    EXPECT_EQ(found(), "Application");
    setMachineText(appPath, "APP_PATH", "");
    EXPECT_EQ(found(), "Current");
    // A folder that does not exist is treated like one without the file: the search goes on in the
    // current folder.
    setMachineText(appPath, "APP_PATH", app.path() + "/nowhere");
    EXPECT_EQ(found(), "Current");
    ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
