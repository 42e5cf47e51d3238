// Random schedule trees (values missing, of the wrong type, of odd lengths, names up to 1000
// bytes, subkey names outside 000..099) imported with pellix-reg: the enumeration, the overlap
// scan and the capacity check skip exactly the incomplete entries and agree with a small model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "calendrix.h"
#include "registry/Registry.h"
#include "text/Cp932.h"

using namespace calendrixtest;

namespace {

// Each tree is drawn twice over in one pass: as import text for the registry and as a ModelEntry
// saying what a reader should find there. The text is imported, then the enumeration, the capacity
// check and a registration are each compared with a result computed from the model alone. The
// three ask for different values, so an entry the enumeration skips may still cost space or hold a
// number. One seeded generator feeds every draw, so an added or removed draw changes everything
// after it.
constexpr int trees = 40;

// An empty optional stands for a value that is missing or stored with the wrong type; the model
// makes no difference between the two.
struct ModelEntry {
    int source = 2;
    std::string subkey;
    std::optional<int> number;
    std::optional<std::string> feature, name;
    std::optional<int64_t> startMinute;  // a readable, valid Date and Time
    std::string startText;               // "YYYYMMDDhhmm" when valid
    bool dateTimePresent = false;        // both stored as text (valid or not)
    std::optional<uint32_t> duration, channel, quality;
    std::string text;  // its import lines

    // Only the exact text counts as type 1; "DSVCAPX" gives 2, and so does a missing Feature.
    short type() const { return feature == "DSVCAP" ? 1 : 2; }
};

int64_t minuteOf(int y, int mo, int d, int h, int mi) {
    // Days since 1 January 2003 are enough: every date drawn lies in 2003.
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // The day is not reduced by one, which shifts every result by the same 1440 minutes; only
    // differences are used. 1 April 18:00 gives ((90 + 1) * 24 + 18) * 60 = 132120.
    return ((before[mo - 1] + d + (y - 2003) * 365) * 24 + h) * 60 + mi;
}

// Writes a text in the import syntax. Control bytes, NUL and everything from 0x7f up become \xNN,
// so arbitrary bytes pass through the text form. The loop variable is unsigned, or bytes from 0x80
// up could compare as negative and print more than two hex digits.
std::string quoted(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '"')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// Holds a reference to the caller's generator, not a copy, so the next tree goes on where the last
// one stopped.
class Tree {
  public:
    explicit Tree(std::mt19937& random) : r_(random) {}

    ModelEntry draw(int source) {
        ModelEntry e;
        e.source = source;
        static const char* oddNames[] = {"100", "150", "abc", "7", "0042", "-01", "999"};
        // One name in five is odd: numbers above 99, numbers not three digits long, and names that
        // are no number at all.
        if (pick(5) == 0)
            e.subkey = oddNames[pick(std::size(oddNames))];
        else {
            char name[8];
            std::snprintf(name, sizeof name, "%03d", pick(100));
            e.subkey = name;
        }
        // Digits alone make a number, whatever the length: "7" is 7 and "0042" is 42, while "-01"
        // and "abc" have none.
        bool digits = !e.subkey.empty() && std::all_of(e.subkey.begin(), e.subkey.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
        if (digits) e.number = std::stoi(e.subkey);
        const std::string key = std::string(source == 1 ? guideKey : scheduleKey) + "\\" + e.subkey;
        e.text = "[" + key + "]\n";

        // The value is left out here one time in 30, and text() may still drop it or store it with
        // the wrong type.
        if (pick(30)) text(e, "Feature", pick(3) ? "DSVCAP" : (pick(2) ? "DSTVUI" : "DSVCAPX"), e.feature);
        // Date and Time.
        const int mo = 4, d = 1 + pick(2), h = 18 + pick(6), mi = pick(60);  // two evenings: entries meet
        char date[32], time[16];
        bool valid = true;
        // A date without leading zeros or with text after the year stays valid; month 13 and
        // letters do not.
        switch (pick(12)) {
            case 0:
                std::snprintf(date, sizeof date, "%d/%d/2003", d, mo);
                break;
            case 1:
                std::snprintf(date, sizeof date, "%02d/%02d/2003 and more", d, mo);
                break;
            case 2:
                std::snprintf(date, sizeof date, "%02d/13/2003", d), valid = false;
                break;
            case 3:
                std::snprintf(date, sizeof date, "ab/cd/2003"), valid = false;
                break;
            default:
                std::snprintf(date, sizeof date, "%02d/%02d/2003", d, mo);
        }
        // "9:5" style times are valid; minute 60 and an hour without minutes are not.
        switch (pick(10)) {
            case 0:
                std::snprintf(time, sizeof time, "%d:%d", h, mi);
                break;
            case 1:
                std::snprintf(time, sizeof time, "%02d:60", h), valid = false;
                break;
            case 2:
                std::snprintf(time, sizeof time, "%02d", h), valid = false;
                break;
            default:
                std::snprintf(time, sizeof time, "%02d:%02d", h, mi);
        }
        std::optional<std::string> dateValue, timeValue;
        if (pick(30)) text(e, "Date", date, dateValue);
        if (pick(30)) text(e, "Time", time, timeValue);
        e.dateTimePresent = dateValue && timeValue;
        // The start is known only if both values were stored as text and both are valid. startText
        // is always padded, however the stored form looked: 1/4/2003 with 18:5 becomes
        // "200304011805".
        if (e.dateTimePresent && valid) {
            e.startMinute = minuteOf(2003, mo, d, h, mi);
            char start[32];
            std::snprintf(start, sizeof start, "2003%02d%02d%02d%02d", mo, d, h, mi);
            e.startText = start;
        }
        // 0 to 7200 seconds, so a length of zero occurs as well.
        dword(e, "Duration", pick(7201), e.duration);
        if (pick(30)) {
            std::string name;
            // Three names in four are shorter than 40 bytes; the others reach 1000, far beyond the
            // 64-byte buffer used for reading them back.
            const int length = pick(4) ? pick(40) : pick(1001);
            for (int i = 0; i < length; ++i)
                name += static_cast<char>(pick(4) ? 'a' + pick(26) : 0x81 + pick(0x7c));
            // A NUL inside the name is stored with it.
            if (pick(10) == 0 && !name.empty()) name[pick(name.size())] = '\0';
            text(e, "Name", name, e.name);
            // The model keeps the name only up to the first NUL, because the reader hands it over
            // as a C string.
            if (e.name) e.name->resize(std::strlen(e.name->c_str()));
        }
        e.text += "[" + key + "\\Tuner]\n";
        // One channel in three is 77, which no position has: the entry is still complete and is
        // delivered without a position.
        dword(e, "Channel", pick(3) ? 1 + pick(13) : 77, e.channel);
        e.text += "[" + key + "\\Capture]\n";
        // 5 is no valid quality; one draw in six picks it, to make the capacity check refuse.
        static const uint32_t qualities[] = {1, 4, 7, 4, 1, 5};
        dword(e, "Quality", qualities[pick(std::size(qualities))], e.quality);
        return e;
    }

  private:
    // n must not be 0; the one caller with a variable size tests for an empty name first.
    int pick(size_t n) { return static_cast<int>(r_() % n); }
    // A text value: usually stored as REG_SZ, sometimes as a dword, sometimes missing.
    void text(ModelEntry& e, const char* name, const std::string& value, std::optional<std::string>& kept) {
        const int how = pick(30);
        if (how == 0) return;
        if (how == 1) {
            e.text += "\"" + std::string(name) + "\"=dword:7\n";
            return;
        }
        e.text += "\"" + std::string(name) + "\"=sz:" + quoted(value) + "\n";
        // Reached only when the value was stored as text, so `kept` stays empty for a missing or
        // wrongly typed one.
        kept = value;
    }
    void dword(ModelEntry& e, const char* name, uint32_t value, std::optional<uint32_t>& kept) {
        const int how = pick(30);
        if (how == 0) return;
        if (how == 1) {
            e.text += "\"" + std::string(name) + "\"=sz:\"" + std::to_string(value) + "\"\n";
            return;
        }
        // The third way to be unreadable: binary data shorter than the four bytes of a DWORD.
        if (how == 2) {
            e.text += "\"" + std::string(name) + "\"=binary:0100\n";  // 2 bytes: no DWORD
            return;
        }
        e.text += "\"" + std::string(name) + "\"=dword:" + std::to_string(value) + "\n";
        kept = value;
    }
    std::mt19937& r_;
};

std::string lower(std::string s) {
    // The cast matters for bytes above 0x7f: tolower is undefined for negative values other than
    // EOF.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class ScheduleFuzz : public StoreTest {};

TEST_F(ScheduleFuzz, RandomTreesAgreeWithTheModel) {
    std::mt19937 random(4711);
    int drawn = 0, delivered = 0, overlapping = 0, registered = 0, refusedForQuality = 0;
    for (int round = 0; round < trees; ++round) {
        SCOPED_TRACE("tree " + std::to_string(round));
        // Both schedules are deleted first, so neither the last tree nor the entry registered at
        // the end of its round reaches this one.
        platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, "Software\\Vantrelle\\Pellix\\1.0\\Schedule");
        platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE,
                                "Software\\Corvane\\GuideDeck\\Dunmarra\\Schedule");
        Tree tree(random);
        std::vector<ModelEntry> entries;
        std::string text;
        // 0 to 25 entries; an empty tree is a case too.
        const int count = static_cast<int>(random() % 26);
        for (int i = 0; i < count; ++i) {
            ModelEntry e = tree.draw(random() % 3 == 0 ? 1 : 2);
            // Two draws of one subkey would merge into a single key with values of both, which the
            // model cannot describe. The first draw is kept.
            const bool taken = std::any_of(entries.begin(), entries.end(), [&](const ModelEntry& o) {
                return o.source == e.source && o.subkey == e.subkey;
            });
            if (taken) continue;
            text += e.text;
            entries.push_back(std::move(e));
        }
        if (!text.empty()) {
            // One import a root and source: the guide's and the own keys both under HKLM.
            importText(text);
        }
        // Enumeration order: the guide's key, then the own, names compared without case.
        std::sort(entries.begin(), entries.end(), [](const ModelEntry& a, const ModelEntry& b) {
            // Names sort as text, not as numbers: "-01" comes first, "0042" falls between "004"
            // and "005", and "abc" comes last.
            return a.source != b.source ? a.source < b.source : lower(a.subkey) < lower(b.subkey);
        });

        // 1. The enumeration with everything asked for.
        std::vector<const ModelEntry*> complete;
        // Every value must be readable, but Quality only for type 1. A Channel that belongs to no
        // position is enough.
        for (const auto& e : entries)
            if (e.number && e.feature && e.channel && e.name && e.startMinute && e.duration &&
                (e.type() != 1 || e.quality))
                complete.push_back(&e);
        size_t at = 0;
        for (bool first = true;; first = false) {
            // Set afresh for each call, so that an output the call leaves alone shows its starting
            // value, such as position -1.
            char source = 0, name[64], start[16];
            short position = -1, type = 0;
            uint32_t duration = 0;
            uint16_t quality = 0;
            int number = -1;
            const auto call = first ? QOR_EPGGetFirstReservation : QOR_EPGGetNextReservation;
            if (!call(&source, &position, name, sizeof name, start, &duration, &type, &quality, 0, &number))
                break;
            // An entry too many stops the test here, before the index runs past the end.
            ASSERT_LT(at, complete.size()) << "delivered " << int(source) << " " << number;
            const ModelEntry& e = *complete[at++];
            EXPECT_EQ(source, e.source);
            EXPECT_EQ(number, *e.number) << e.subkey;
            EXPECT_EQ(std::string(start), e.startText) << e.subkey;
            EXPECT_EQ(duration, *e.duration);
            EXPECT_EQ(type, e.type());
            if (e.type() == 1) {
                EXPECT_EQ(quality, *e.quality);
            }
            // Positions 1..4 have display channels 1, 3, 4, 6; 6 has 13 ... (channels.txt).
            static const short positionOf[14] = {-1, 1, -1, 2, 3, -1, 4, -1, 7, -1, 8, -1, 9, 6};
            EXPECT_EQ(position, *e.channel < 14 ? positionOf[*e.channel] : -1) << "channel " << *e.channel;
            // At most 63 bytes, leaving one for the NUL, and fewer if the cut would split a
            // two-byte character.
            const size_t cut = platform::cp932PrefixLength(*e.name, sizeof name - 1);
            EXPECT_EQ(std::string(name), e.name->substr(0, cut));
        }
        // The loop catches entries too many; this catches entries too few.
        EXPECT_EQ(at, complete.size());
        drawn += static_cast<int>(entries.size());
        delivered += static_cast<int>(at);
        EXPECT_EQ(QOR_EPGGetLastError(0), 5);

        // 2. Capacity: each recording with what the check asks for costs its rate.
        const auto rate = [](uint32_t q) -> int64_t {
            return (q == 1 ? 6000 : q == 4 ? 4000 : 2000) * 125 + 28000;
        };
        // The recording asked about comes first: 528000 * 600 = 316800000 bytes.
        int64_t cost = rate(4) * 600;
        bool badQuality = false;
        for (const auto& e : entries) {
            // Date, Name and Channel are not asked for here, so an entry the enumeration skips may
            // still cost space.
            if (!e.number || !e.feature || !e.duration || (e.type() == 1 && !e.quality)) continue;
            if (e.type() != 1) continue;
            // One recording of unknown quality makes the whole check fail with 7, however much
            // space is free.
            if (*e.quality != 1 && *e.quality != 4 && *e.quality != 7)
                badQuality = true;
            else
                cost += rate(*e.quality) * *e.duration;
        }
        // Exactly the cost plus 1 GiB must be enough; one byte less, set below, must fail with 1.
        free = GiB + static_cast<uint64_t>(cost);
        refusedForQuality += badQuality;
        EXPECT_EQ(QOR_EPGQueryCapacity(600, 4), !badQuality);
        EXPECT_EQ(QOR_EPGGetLastError(0), badQuality ? 7 : 0);
        if (!badQuality) {
            free = GiB + static_cast<uint64_t>(cost) - 1;
            EXPECT_FALSE(QOR_EPGQueryCapacity(600, 4));
            EXPECT_EQ(QOR_EPGGetLastError(0), 1);
        }

        // 3. Overlap and the free number, by a viewing registered among the entries' days.
        const int mo = 4, d = 1 + random() % 2, h = 18 + random() % 5, mi = random() % 60;
        const int64_t newStart = minuteOf(2003, mo, d, h, mi), newEnd = newStart + 30;
        char from[32], to[32];
        std::snprintf(from, sizeof from, "2003%02d%02d%02d%02d", mo, d, h, mi);
        // Carries the minutes into the hour: 18:45 gives 19:15.
        std::snprintf(to, sizeof to, "2003%02d%02d%02d%02d", mo, d, h + (mi + 30) / 60, (mi + 30) % 60);
        bool used[100] = {}, overlaps = false;
        for (const auto& e : entries) {
            // The guide's entries are neither compared nor counted as holding a number, and
            // neither are names that are no number.
            if (e.source != 2 || !e.number) continue;
            // An entry such as "150" can still overlap, but holds none of the 100 numbers.
            const bool own = *e.number < 100;
            // Without a start or a duration there is nothing to compare, yet the subkey exists and
            // its number is taken.
            if (!e.startMinute || !e.duration) {
                if (own) used[*e.number] = true;
                continue;
            }
            // Compared in seconds, the unit of Duration. Equal starts overlap even at duration 0.
            // An entry at 19:00 lasting 3600 s leaves 20:00 free, since 3600 is not less than
            // 3600. A later entry overlaps if it starts before the new end.
            const int64_t s = *e.startMinute * 60, n = newStart * 60;
            if (s == n || (s < n && n - s < int64_t{*e.duration}) || (s > n && newEnd * 60 > s))
                overlaps = true;
            else if (own)
                used[*e.number] = true;
        }
        const int lowest = static_cast<int>(std::find(used, used + 100, false) - used);
        int number = -1;
        // Comes last in the round because success adds an entry the model does not know.
        const int ok = QOR_EPGRegistNewProgram(1, from, to, 2, 0, &number);
        overlapping += overlaps;
        registered += ok;
        if (overlaps) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(QOR_EPGGetLastError(0), 2);
        } else if (lowest == 100) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(QOR_EPGGetLastError(0), 3);
        } else {
            EXPECT_TRUE(ok) << QOR_EPGGetLastError(0);
            EXPECT_EQ(number, lowest);
        }
    }
    // Every path was taken.
    EXPECT_GT(delivered, 0);
    // Fewer delivered than drawn shows that some entries really were incomplete.
    EXPECT_LT(delivered, drawn);
    EXPECT_GT(overlapping, 0);
    EXPECT_GT(registered, 0);
    EXPECT_GT(refusedForQuality, 0);
    std::printf("entries %d, delivered %d; registrations overlapping %d, made %d; quality refusals %d\n",
                drawn, delivered, overlapping, registered, refusedForQuality);
}

}  // namespace
