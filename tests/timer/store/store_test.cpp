// Registration, cancelling, positions and the enumeration through the exports, against channel
// tables and settings imported with pellix-reg.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "calendrix.h"
#include "platform/RegistryFaults.h"

using namespace calendrixtest;

namespace {

// Each test sets up the registry by importing entries or changing single values, calls an export
// and checks three things: the result, the last error and, where something is written, the
// exported text of the key. Comparing the whole text shows unwanted values as well as missing
// ones. The fixture's `free` sets the disk space a registration sees. The last error is kept
// between calls, and some exports leave it untouched, so it has to be read right after the call it
// belongs to.
int lastError() {
    return QOR_EPGGetLastError(0);
}

class Store : public StoreTest {};

// 21:00 to 00:00 is exactly three hours, the longest recording accepted; the table in the next
// test refuses one minute more.
TEST_F(Store, TheRegistrationOf5AprilIsWrittenValueByValueWithItsSecurityAndStamp) {
    int number = -1;
    ASSERT_TRUE(QOR_EPGRegistNewProgram(6, "200304052100", "200304060000", 1, 4, &number)) << lastError();
    EXPECT_EQ(number, 0);
    EXPECT_EQ(lastError(), 0);
    EXPECT_EQ(askedPath, "/srv/recordings");
    std::string expected;
    {
        std::FILE* file = std::fopen(FIXTURES "/registration_5_april.txt", "rb");
        ASSERT_TRUE(file);
        char buffer[4096];
        // A single read of at most 4096 bytes: a longer expected text would be cut and the
        // comparison would fail.
        expected.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    EXPECT_EQ(exportKey(scheduleKey), expected);
}

// Every failing case must leave both the store and the caller's number untouched. In the space
// case an hour at quality 4 needs 528000 * 3600 = 1900800000 bytes besides the 1 GiB kept free,
// and only 100000000 are there. The same hour as a viewing succeeds with no free space at all.
TEST_F(Store, RegistrationsThatFailWriteNothing) {
    struct Case {
        const char* what;
        uint16_t position;
        const char *start, *end;
        uint16_t type;
        int quality;
        uint64_t free;
        int error;  // 0: succeeds
    } cases[] = {
        {"one minute more than 3 hours", 6, "200304052100", "200304060001", 1, 4, 100 * GiB, 7},
        {"a position with display channel 0", 5, "200304052100", "200304052200", 1, 4, 100 * GiB, 12},
        {"a viewing on it too", 5, "200304052100", "200304052200", 2, 0, 100 * GiB, 12},
        {"a position that is not in the table", 40, "200304052100", "200304052200", 1, 4, 100 * GiB, 5},
        {"a start text of 10 characters", 1, "2003040521", "200304052200", 1, 4, 100 * GiB, 7},
        {"an end on 29 February 2003", 1, "200302282300", "200302290000", 2, 0, 100 * GiB, 7},
        {"equal start and end", 1, "200304052100", "200304052100", 1, 4, 100 * GiB, 10},
        {"an end before the start", 1, "200304052100", "200304052000", 1, 4, 100 * GiB, 10},
        {"type 3", 1, "200304052100", "200304052200", 3, 4, 100 * GiB, 7},
        {"quality 5", 1, "200304052100", "200304052200", 1, 5, 100 * GiB, 7},
        {"an hour of quality 4 on 1 GiB + 100 MB", 1, "200304052100", "200304052200", 1, 4, GiB + 100'000'000,
         1},
        {"a viewing needs no space", 1, "200304052100", "200304052200", 2, 0, 0, 0},
        {"nor a length", 1, "200304052100", "200304052000", 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Every case starts without a schedule. Otherwise the two viewings that succeed, both
        // starting at 21:00, would overlap and the second would fail with 2.
        pellixReg({"delete", scheduleKey}, true);
        free = c.free;
        // A value no registration gives out, so any write to it on failure would show.
        int number = -7;
        const int ok = QOR_EPGRegistNewProgram(c.position, c.start, c.end, c.type, c.quality, &number);
        EXPECT_EQ(ok, c.error == 0) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
        if (c.error) {
            EXPECT_EQ(number, -7) << c.what;
            // Empty means that not even the key or its stamp was left behind.
            EXPECT_EQ(exportKey(scheduleKey), "") << c.what;
        } else {
            EXPECT_EQ(number, 0) << c.what;
        }
    }
}

// For type 2 the quality is ignored, even one as wrong as 99, and the end time is not kept:
// Duration is 0 although an hour and a half was given.
TEST_F(Store, AViewingIsWrittenWithoutLengthOrQuality) {
    int number = -1;
    ASSERT_TRUE(QOR_EPGRegistNewProgram(1, "200304052100", "200304052230", 2, 99, &number));
    const std::string text = exportKey(std::string(scheduleKey) + "\\000");
    EXPECT_NE(text.find("\"Feature\"=sz:\"DSTVUI\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Duration\"=dword:0\n"), std::string::npos) << text;
    // Quality is stored under Capture, so a viewing has no such subkey.
    EXPECT_EQ(text.find("Capture"), std::string::npos) << text;
    EXPECT_TRUE(QOR_EPGRegistNewProgram(1, "200304062100", "200304062230", 2, 0, nullptr))
        << "number may be null";
}

// With 000, 001 and 003 taken, the first registration gets 2 and the next one skips 3 and gets 4.
TEST_F(Store, TheLowestFreeNumberIsTakenAndOnlyOwnEntriesOverlap) {
    EntrySpec e;
    for (const char* n : {"000", "001", "003"}) {
        e.subkey = n;
        // Dates away from 5 and 6 April, so these entries hold numbers without overlapping the
        // registrations below.
        e.date = std::string(n) == "000"   ? "01/04/2003"
                 : std::string(n) == "001" ? "02/04/2003"
                                           : "03/04/2003";
        importText(entryText(e));
    }
    // The guide's entry at the same time is never compared; names that are no number hold none.
    EntrySpec guide;
    guide.key = guideKey;
    // Carries the very number expected below, so counting the guide's entries would give a
    // different result.
    guide.subkey = "002";
    importText(entryText(guide));
    EntrySpec odd;
    odd.date = "10/04/2003";
    // Neither holds a number from 0 to 99, so the results below stay 2 and 4.
    for (const char* n : {"100", "abc"}) {
        odd.subkey = n;
        importText(entryText(odd));
    }
    int number = -1;
    ASSERT_TRUE(QOR_EPGRegistNewProgram(1, "200304052100", "200304052200", 1, 4, &number)) << lastError();
    EXPECT_EQ(number, 2);
    ASSERT_TRUE(QOR_EPGRegistNewProgram(1, "200304062100", "200304062200", 2, 0, &number)) << lastError();
    EXPECT_EQ(number, 4);
}

// The end of an entry is not part of it: a start at 21:59 is 3540 s in and overlaps, one at 22:00
// is 3600 s in and does not. In the same way a new end at 21:00 is allowed and one at 21:01 is
// not. The last case encloses the whole entry.
TEST_F(Store, OverlapIsWithinTheOwnEntrysDuration) {
    EntrySpec e;  // 5 April 21:00 for 3600 s
    importText(entryText(e));
    struct Case {
        const char *start, *end;
        bool overlaps;
    } cases[] = {
        {"200304052159", "200304052230", true},  {"200304052200", "200304052230", false},
        {"200304052000", "200304052100", false}, {"200304052000", "200304052101", true},
        {"200304052100", "200304052101", true},  {"200304042100", "200304062300", true},
    };
    for (const auto& c : cases) {
        int number = -1;
        const int ok = QOR_EPGRegistNewProgram(1, c.start, c.end, 2, 0, &number);
        EXPECT_EQ(ok, !c.overlaps) << c.start;
        EXPECT_EQ(lastError(), c.overlaps ? 2 : 0) << c.start;
        if (ok) {
            // Removes the viewing just made, so that the next case meets the imported entry alone.
            ASSERT_TRUE(QOR_EPGCancelNewProgram(2, number));
        }
    }
}

// All numbers from 000 to 099 are taken by entries of the year before, so the refusal can only
// come from the numbers: error 3, not 2 for an overlap.
TEST_F(Store, AHundredEntriesLeaveNoNumber) {
    std::string text;
    for (int n = 0; n < 100; ++n) {
        EntrySpec e;
        char name[8];
        std::snprintf(name, sizeof name, "%03d", n);
        e.subkey = name;
        e.date = "05/04/2002";
        // A minute of its own for each entry, without leading zeros: 99 becomes "1:39".
        e.time = std::to_string(n / 60) + ":" + std::to_string(n % 60);
        e.duration = 0;
        text += entryText(e);
    }
    importText(text);
    EXPECT_FALSE(QOR_EPGRegistNewProgram(1, "200304052100", "200304052200", 2, 0, nullptr));
    EXPECT_EQ(lastError(), 3);
}

// Lets the first write fail, then the second and so on, until a registration no longer reaches the
// failing one. With 12 writes that is the 13th round; each round before it must end with error 4
// and no trace of the entry.
TEST_F(Store, AFailedWriteAnywhereLeavesNothingOfTheEntry) {
    for (int nth = 1;; ++nth) {
        platform::RegistryFaults::failWrite(nth);
        const int ok = QOR_EPGRegistNewProgram(6, "200304052100", "200304060000", 1, 4, nullptr);
        // The count has to be read before reset(), and the fault has to be gone before the store
        // is examined.
        const int seen = platform::RegistryFaults::writesSeen();
        platform::RegistryFaults::reset();
        if (ok) {
            // Success is right only if the failing write was never reached: 12 seen, the 13th set
            // to fail.
            EXPECT_LT(seen, nth) << "succeeded although write " << nth << " failed";
            EXPECT_EQ(nth, 13) << "12 writes: 11 entry values and the stamp";
            break;
        }
        EXPECT_EQ(lastError(), 4) << nth;
        EXPECT_EQ(exportKey(scheduleKey), "") << "write " << nth << " failed";
        // Ends the loop if the registration keeps failing for some other reason.
        ASSERT_LT(nth, 20);
    }
}

TEST_F(Store, CancellingDeletesTheOwnEntryAndRewritesTheStamp) {
    int number = -1;
    ASSERT_TRUE(QOR_EPGRegistNewProgram(1, "200304052100", "200304052200", 1, 4, &number));
    // Registration and cancel write the same stamp under the fixture's time, so it is replaced by
    // "old" to make the rewriting visible.
    pellixReg({"set", scheduleKey, "Last Change", "sz", "old"});
    EXPECT_TRUE(QOR_EPGCancelNewProgram(2, number));
    EXPECT_EQ(lastError(), 0);
    // The entry and its subkeys are gone; the key itself stays, holding only the new stamp.
    EXPECT_EQ(exportKey(scheduleKey),
              "[HKEY_LOCAL_MACHINE\\Software\\Vantrelle\\Pellix\\1.0\\Schedule]\n"
              "\"Last Change\"=sz:\"01/04/2003,09:08:07\"\n");
    // A number that does not exist is cancelled already.
    pellixReg({"set", scheduleKey, "Last Change", "sz", "old"});
    // Returns success although there was nothing to delete, and still renews the stamp.
    EXPECT_TRUE(QOR_EPGCancelNewProgram(2, 42));
    EXPECT_EQ(pellixReg({"get", scheduleKey, "Last Change"}), "sz:\"01/04/2003,09:08:07\"\n");
    // The guide's entries are the guide's; other sources are none.
    EntrySpec guide;
    guide.key = guideKey;
    importText(entryText(guide));
    // Source 1 is refused with 7 although entry 0 exists there, so the refusal is about the source
    // and not a missing entry.
    EXPECT_FALSE(QOR_EPGCancelNewProgram(1, 0));
    EXPECT_EQ(lastError(), 7);
    EXPECT_FALSE(QOR_EPGCancelNewProgram(3, 0));
    EXPECT_EQ(lastError(), 7);
    EXPECT_NE(exportKey(guideKey), "");
}

TEST_F(Store, ACancelWhoseStampFailsKeepsTheEntry) {
    ASSERT_TRUE(QOR_EPGRegistNewProgram(1, "200304052100", "200304052200", 1, 4, nullptr));
    const std::string before = exportKey(scheduleKey);
    platform::RegistryFaults::failWrite(1);  // the stamp is the cancel's only value write
    EXPECT_FALSE(QOR_EPGCancelNewProgram(2, 0));
    platform::RegistryFaults::reset();
    EXPECT_EQ(lastError(), 5);
    // The whole text is compared, so the old stamp must have survived along with the entry.
    EXPECT_EQ(exportKey(scheduleKey), before);
}

// Sizes 0, -1 and 300 all act as 32, which leaves 31 bytes and the NUL. Size 10 gives 9 bytes.
// Size 5 would give "NHK" and half a character, so only "NHK" remains.
TEST_F(Store, PositionsGiveAtMost31BytesOfTheirNameCutOnACharacter) {
    struct Case {
        uint16_t position;
        int size;
        std::string name;
        short tuneCh, dispCh;
    } cases[] = {
        {1, 32, "NHK\x91\x8d\x8d\x87", 1, 1},
        {6, 0, "\x83P\x81[\x83u\x83\x8b\x82P\x82R", 113, 13},
        {7, 32, "A station name of forty charact", 8, 8},
        {7, 300, "A station name of forty charact", 8, 8},  // a size above 32 is no larger buffer
        {7, 10, "A station", 8, 8},
        {8, 32, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 10, 10},  // not half of the last character
        {9, -1, "0123456789012345678901234567890", 12, 12},
        {1, 5, "NHK", 1, 1},  // 4 bytes would split the first two-byte character
    };
    for (const auto& c : cases) {
        char name[64];
        // A known fill shows which bytes were written: from byte 32 on nothing may change,
        // whatever size was passed.
        std::memset(name, 0x55, sizeof name);
        short tuneCh = -1, dispCh = -1;
        ASSERT_TRUE(QOR_PosToChInfo(c.position, name, c.size, &tuneCh, &dispCh)) << c.position;
        EXPECT_EQ(lastError(), 0);
        EXPECT_EQ(std::string(name), c.name) << c.position << " size " << c.size;
        for (size_t i = 32; i < sizeof name; ++i)
            ASSERT_EQ(name[i], 0x55) << "byte " << i << " of position " << c.position;
        EXPECT_EQ(tuneCh, c.tuneCh);
        EXPECT_EQ(dispCh, c.dispCh);
    }
    // All the outputs may be null; the call then only tells whether the position can be read.
    EXPECT_TRUE(QOR_PosToChInfo(1, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(QOR_PosToChInfo(10, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(lastError(), 5);
    // One missing value makes the whole position unreadable: it fails with 5, just like position
    // 10, which is not in the table.
    pellixReg({"delete", "HKLM\\Software\\Vantrelle\\Pellix\\1.0\\postable\\4", "tuneCh"});
    short tuneCh = 0;
    EXPECT_FALSE(QOR_PosToChInfo(4, nullptr, 0, &tuneCh, nullptr));
    EXPECT_EQ(lastError(), 5);

    EXPECT_TRUE(QOR_EPGIsValidPosition(1));
    EXPECT_EQ(lastError(), 0);
    // False has two meanings, told apart by the last error: 0 for a position that was read but has
    // tuneCh 0, 5 for one that could not be read.
    EXPECT_FALSE(QOR_EPGIsValidPosition(5));  // tuneCh 0
    EXPECT_EQ(lastError(), 0);
    EXPECT_FALSE(QOR_EPGIsValidPosition(4));
    EXPECT_EQ(lastError(), 5);

    // The lookup from display channel back to position reports a miss as 0xFFFF and not through
    // the last error, which still holds the 5 from position 4.
    EXPECT_EQ(QOR_DispToPosCh(13), 6);
    EXPECT_EQ(QOR_DispToPosCh(12), 9);
    EXPECT_EQ(QOR_DispToPosCh(99), 0xFFFF);
    EXPECT_EQ(lastError(), 5) << "left as it was";
}

// One delivered reservation. Position starts at -1 so that a call which does not set it can be
// recognised.
struct Listed {
    char source = 0;
    short position = -1;
    std::string name;
    std::string start;
    uint32_t duration = 0;
    short type = 0;
    uint16_t quality = 0;
    int number = -1;
};

// Walks the enumeration to its end: the first call starts it, the others go on from the place the
// library keeps. `nameSize` is passed on as given, even when it differs from the real size of the
// buffer.
std::vector<Listed> listAll(int nameSize = 64) {
    std::vector<Listed> all;
    for (bool first = true;; first = false) {
        Listed l;
        char name[300], start[16];
        std::memset(name, 0x55, sizeof name);
        const auto call = first ? QOR_EPGGetFirstReservation : QOR_EPGGetNextReservation;
        if (!call(&l.source, &l.position, name, nameSize, start, &l.duration, &l.type, &l.quality, 0,
                  &l.number))
            break;
        l.name = name;
        l.start = start;
        all.push_back(l);
    }
    return all;
}

TEST_F(Store, TheEnumerationListsTheGuidesEntriesThenTheOwnOnes) {
    EXPECT_FALSE(QOR_EPGGetFirstReservation(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                            0, nullptr));
    EXPECT_EQ(lastError(), 5) << "neither key";
    EntrySpec own;
    own.subkey = "007";
    own.channel = 13;
    own.quality = 7;
    own.duration = 5400;
    importText(entryText(own));
    EntrySpec view = own;
    view.subkey = "008";
    view.feature = "DSTVUI";
    view.quality = -1;
    view.channel = 77;  // no position has it
    view.time = "9:05";
    importText(entryText(view));
    EntrySpec noName = own;
    noName.subkey = "009";
    std::string text = entryText(noName);
    // Cuts the whole line, from the opening quote of "Name" through its line end; the + 1 takes
    // the newline along.
    text.erase(text.find("\"Name\""), text.find('\n', text.find("\"Name\"")) - text.find("\"Name\"") + 1);
    importText(text);

    auto all = listAll();
    ASSERT_EQ(all.size(), 2u) << "an entry without Name is skipped";
    EXPECT_EQ(lastError(), 5) << "the end";
    EXPECT_EQ(all[0].source, 2);
    EXPECT_EQ(all[0].number, 7);
    EXPECT_EQ(all[0].position, 6);
    EXPECT_EQ(all[0].start, "200304052100");
    EXPECT_EQ(all[0].duration, 5400u);
    EXPECT_EQ(all[0].type, 1);
    EXPECT_EQ(all[0].quality, 7);
    EXPECT_EQ(all[0].name, "a programme");
    EXPECT_EQ(all[1].number, 8);
    // Channel 77 has no position, but the entry is delivered all the same and the caller's value
    // stays.
    EXPECT_EQ(all[1].position, -1) << "left unchanged";
    EXPECT_EQ(all[1].start, "200304050905");
    EXPECT_EQ(all[1].type, 2);

    EntrySpec guide = own;
    guide.key = guideKey;
    guide.subkey = "003";
    guide.name = "\x83\x65\x83\x8c\x83\x72 long enough to be cut here";
    importText(entryText(guide));
    // 0x106 keeps 6 in its low 8 bits: 5 bytes and the NUL. Two two-byte characters take 4, and
    // the fifth byte would be half of the third, so it is left out.
    all = listAll(0x100 + 6);  // only the low 8 bits count: 6 bytes
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].source, 1);
    EXPECT_EQ(all[0].number, 3);
    EXPECT_EQ(all[0].name, "\x83\x65\x83\x8c") << "cut before the third character, not dropped";
    EXPECT_EQ(all[1].source, 2);

    // The quality is read only when the type is asked for.
    short type = 0;
    // Both entries read here have quality 7, so 0xAAAA after the first call can only mean that the
    // output was not written.
    uint16_t quality = 0xAAAA;
    ASSERT_TRUE(QOR_EPGGetFirstReservation(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, &quality,
                                           0, nullptr));
    EXPECT_EQ(quality, 0xAAAA);
    ASSERT_TRUE(QOR_EPGGetNextReservation(nullptr, nullptr, nullptr, 0, nullptr, nullptr, &type, &quality, 0,
                                          nullptr));
    EXPECT_EQ(quality, 7);
}

}  // namespace
