/*
 * Feeds numbered pictures to CRealtimeGOP and checks the coding order, picture types, temporal
 * references, distances and GOP flags that come out, and the dummies that fill skipped numbers.
 * run() wires the stage to a CollectorStage, pushes the numbers and an end mark, and returns
 * records, state, error and message boxes as an Outcome. describe() and trace() turn records into
 * short strings, so a table can hold whole expected sequences, while the random test derives its
 * expectations from the pushed numbers. Other cases build the chain by hand, to stop the stage
 * while it holds frames or to put CInputVideo in front of it.
 */
#include "CRealtimeGOP/CRealtimeGOP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CInputVideo/CInputVideo.h"
#include "CInputVideo/convertFrame.h"
#include "dataFormat/PictureFlags.h"
#include "encoder/CInputVideo/CollectorStage.h"
#include "messagebox/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "support/Waits.h"

using namespace quenmark;

namespace {

// The members stand in the argument order of SetConfiguration, and the tables fill them by
// position, so {3, 15, 15, 0} means m 3, n 15, size 15, period 0. Reordering them would change the
// meaning of every table row without a compile error.
struct Config {
    uint32_t m = 3, n = 15, size = 15, period = 0;
};

// State and error are taken once the stage has stopped running but before StopAndWait, so they
// show how the run ended by itself.
struct Outcome {
    std::vector<PictureRecord> pictures;
    uint32_t state = 0;
    int32_t error = 0;
    std::vector<std::string> boxes;
};

// A small picture as the input stage makes them: flags 0x900 on the first.
VideoFrameBuffer* frame(uint32_t number, bool first) {
    VideoFrameBuffer* b = videoFrameCreate(16, 16, 16);
    // Number and flags are what the expected strings and flags are worked out from, so the picture
    // content is left alone.
    b->picture()->frameNumber = number;
    b->picture()->flags = first ? PICTURE_FIRST_FRAME | PICTURE_NEW_GOP : 0;
    return b;
}

// Pushes the numbers through a fresh stage and waits for the result. The collector starts before
// the stage that feeds it, and the records are copied only after both have been joined.
Outcome run(const Config& c, const std::vector<uint32_t>& numbers) {
    platform::MessageRecorder boxes;
    CollectorStage collector(false);
    CRealtimeGOP gop;
    gop.SetNextStage(&collector, 0);
    EXPECT_EQ(collector.StartLoop(), 1u);
    EXPECT_EQ(gop.SetConfiguration(c.m, c.n, c.size, c.period), 1u);
    EXPECT_EQ(gop.StartLoop(), 1u);
    bool first = true;
    for (uint32_t n : numbers) {
        VideoFrameBuffer* b = frame(n, first);
        first = false;
        // A stage that has ended with an error may refuse further blocks, and the rest of the
        // numbers would then be pointless.
        if (!gop.PushInputData(b, b->totalSize, 0)) break;
    }
    gop.PushInputData(nullptr, 0, 0);
    // The state is final only once the loop has ended. Without this wait the check below could see
    // a stage that is still busy and send the collector an end of its own too early.
    testsupport::pollFor([&] { return !gop.IsRunning(); });
    // Everything the stage sent is queued before its end: let the collector drain it.
    if (gop.State() != STATE_FINISHED) collector.PushInputData(nullptr, 0, 0);
    EXPECT_TRUE(collector.waitEnded());
    Outcome o;
    o.state = gop.State();
    o.error = gop.Error();
    gop.StopAndWait();
    collector.Stop();
    collector.StopAndWait();
    o.pictures = collector.records();
    o.boxes = boxes.texts();
    return o;
}

// I0 P3 B1 ...: kind, number, then "/tr f b" and the extra flags.
std::string describe(const PictureRecord& r) {
    std::ostringstream s;
    // The dummy flags are tested before the picture types, so a record with a dummy flag is shown
    // as D8 or D10 whatever type bits it may carry. A record with none of the known kinds shows as
    // "?", which matches no expected string.
    if (r.flags & PICTURE_DUMMY_NEXT)
        s << "D8-";
    else if (r.flags & PICTURE_DUMMY_PREV)
        s << "D10-";
    else if (r.flags & PICTURE_I)
        s << "I";
    else if (r.flags & PICTURE_P)
        s << "P";
    else if (r.flags & PICTURE_B)
        s << "B";
    else
        s << "?";
    s << r.frameNumber << "/" << r.temporalReference << " " << r.forwardDistance << " " << r.backwardDistance;
    // Pictures without a GOP header get neither word, so "open" says that a header is there and is
    // not closed.
    if (r.flags & PICTURE_GOP_HEADER) s << (r.flags & PICTURE_CLOSED_GOP ? " closed" : " open");
    if (r.flags & PICTURE_SEQUENCE_HEADER) s << " seq";
    return s.str();
}

std::vector<std::string> trace(const Outcome& o) {
    std::vector<std::string> t;
    for (const auto& r : o.pictures)
        t.push_back(describe(r));
    return t;
}

// The upper bound is excluded: range(0, 18) gives 0 to 17.
std::vector<uint32_t> range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

struct TraceCase {
    const char* name;
    Config config;
    std::vector<uint32_t> frames;
    std::vector<std::string> expected;
};

TEST(CRealtimeGOP, TraceTable) {
    // Numbers 0 to 12, 14 and 15: 13 is missing directly after P12, and 14 is a real frame that
    // the expected output nevertheless shows as a dummy.
    std::vector<uint32_t> skip13 = range(0, 13);
    skip13.push_back(14);
    skip13.push_back(15);
    const TraceCase cases[] = {
        {"M3 N15, frames 0..17: open GOPs after the first",
         {3, 15, 15, 0},
         range(0, 18),
         {"I0/0 0 0 closed seq", "P3/3 3 0", "B1/1 1 2", "B2/2 2 1", "P6/6 3 0", "B4/4 1 2", "B5/5 2 1",
          "P9/9 3 0", "B7/7 1 2", "B8/8 2 1", "P12/12 3 0", "B10/10 1 2", "B11/11 2 1", "I15/2 0 0 open",
          "B13/0 1 2", "B14/1 2 1", "P17/4 2 0", "B16/3 1 1"}},
        {"period 1: every GOP closed with a sequence header",
         {3, 15, 15, 1},
         range(0, 16),
         {"I0/0 0 0 closed seq", "P3/3 3 0", "B1/1 1 2", "B2/2 2 1", "P6/6 3 0", "B4/4 1 2", "B5/5 2 1",
          "P9/9 3 0", "B7/7 1 2", "B8/8 2 1", "P12/12 3 0", "B10/10 1 2", "B11/11 2 1",
          "I15/2 0 0 closed seq", "B13/0 0 2", "B14/1 0 1"}},
        {"0 1 3: a skip after a real B repeats the following anchor",
         {3, 15, 15, 0},
         {0, 1, 3},
         {"I0/0 0 0 closed seq", "P3/3 3 0", "B1/1 1 2", "D8-2/2 2 1"}},
        {"0 2 3: a skip before any B repeats the preceding anchor",
         {3, 15, 15, 0},
         {0, 2, 3},
         {"I0/0 0 0 closed seq", "P3/3 3 0", "D10-1/1 1 2", "B2/2 2 1"}},
        {"0 1 2 end: the last held B becomes the closing P",
         {3, 15, 15, 0},
         {0, 1, 2},
         {"I0/0 0 0 closed seq", "P2/2 2 0", "B1/1 1 1"}},
        {"0 2 end: a skip before the held B repeats the preceding anchor",
         {3, 15, 15, 0},
         {0, 2},
         {"I0/0 0 0 closed seq", "P2/2 2 0", "D10-1/1 1 1"}},
        {"15 16 end after a new GOP: references follow the GOP",
         {3, 15, 15, 0},
         range(0, 17),
         {"I0/0 0 0 closed seq", "P3/3 3 0", "B1/1 1 2", "B2/2 2 1", "P6/6 3 0", "B4/4 1 2", "B5/5 2 1",
          "P9/9 3 0", "B7/7 1 2", "B8/8 2 1", "P12/12 3 0", "B10/10 1 2", "B11/11 2 1", "I15/2 0 0 open",
          "B13/0 1 2", "B14/1 2 1", "P16/3 1 0"}},
        {"0 5: a long gap gives four dummies",
         {3, 15, 15, 0},
         {0, 5},
         {"I0/0 0 0 closed seq", "P5/5 5 0", "D10-1/1 1 4", "D10-2/2 2 3", "D10-3/3 3 2", "D10-4/4 4 1"}},
        {"0 1 3 with M 5: a gap after a B makes the next frame a P",
         {5, 15, 15, 0},
         {0, 1, 3},
         {"I0/0 0 0 closed seq", "P3/3 3 0", "B1/1 1 2", "D8-2/2 2 1"}},
        {"skip right after the last P of a closed GOP: the stored B goes out as a dummy",
         {3, 15, 15, 1},
         skip13,
         {"I0/0 0 0 closed seq", "P3/3 3 0", "B1/1 1 2", "B2/2 2 1", "P6/6 3 0", "B4/4 1 2", "B5/5 2 1",
          "P9/9 3 0", "B7/7 1 2", "B8/8 2 1", "P12/12 3 0", "B10/10 1 2", "B11/11 2 1",
          "I15/2 0 0 closed seq", "D8-13/0 0 2", "D8-14/1 0 1"}},
        {"M1: every frame an anchor",
         {1, 4, 4, 1},
         {0, 1, 2, 4, 5},
         {"I0/0 0 0 closed seq", "P1/1 1 0", "P2/2 1 0", "I4/1 0 0 closed seq", "D8-3/0 0 1", "P5/2 1 0"}},
        {"first number far from 0",
         {3, 15, 15, 0},
         {0x90000000u, 0x90000001u, 0x90000002u, 0x90000003u},
         {"I2415919104/0 0 0 closed seq", "P2415919107/3 3 0", "B2415919105/1 1 2", "B2415919106/2 2 1"}},
    };
    // Each case gets a new stage through run(), so no GOP position or held frame carries over from
    // the case before.
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(c.config, c.frames);
        EXPECT_EQ(trace(o), c.expected);
        EXPECT_EQ(o.state, STATE_FINISHED);
        EXPECT_TRUE(o.boxes.empty());
    }
}

// With period 5 and size 15 the header returns every 75 frames: I60 is still open and I75 is
// closed with a header. The input runs to 300 inclusive, so that the fifth header, on I300, is
// covered as well.
TEST(CRealtimeGOP, SequenceHeaderEveryFifthGop) {
    const Outcome o = run({3, 15, 15, 5}, range(0, 301));
    std::vector<std::string> iFrames;
    for (const auto& r : o.pictures)
        if (r.flags & PICTURE_I) iFrames.push_back(describe(r));
    const std::vector<std::string> expected = {
        "I0/0 0 0 closed seq",   "I15/2 0 0 open",  "I30/2 0 0 open",  "I45/2 0 0 open",  "I60/2 0 0 open",
        "I75/2 0 0 closed seq",  "I90/2 0 0 open",  "I105/2 0 0 open", "I120/2 0 0 open", "I135/2 0 0 open",
        "I150/2 0 0 closed seq", "I165/2 0 0 open", "I180/2 0 0 open", "I195/2 0 0 open", "I210/2 0 0 open",
        "I225/2 0 0 closed seq", "I240/2 0 0 open", "I255/2 0 0 open", "I270/2 0 0 open", "I285/2 0 0 open",
        "I300/2 0 0 closed seq"};
    EXPECT_EQ(iFrames, expected);
    // Without gaps in the input no dummy flag may appear, so the mask leaves both dummy kinds out
    // and any such bit fails here.
    for (const auto& r : o.pictures)
        EXPECT_EQ(r.flags & ~(PICTURE_TYPE_MASK | PICTURE_GOP_HEADER | PICTURE_CLOSED_GOP |
                              PICTURE_SEQUENCE_HEADER | PICTURE_FIRST_FRAME | PICTURE_NEW_GOP),
                  0u);
}

// A repeated number must end the run with an error instead of producing two pictures for it. The
// frames 1, 1 and 2 lie between the anchors 0 and 3, where the numbering has room for two, which
// gives the 3 available in the message.
TEST(CRealtimeGOP, NumbersThatDoNotIncreaseEndTheRun) {
    const Outcome o = run({3, 15, 15, 0}, {0, 1, 1, 2, 3});
    EXPECT_EQ(o.state, STATE_ERROR);
    EXPECT_EQ(o.error, ERROR_PROCESSING);
    ASSERT_EQ(o.boxes.size(), 1u);
    EXPECT_EQ(o.boxes[0], "Not all B-frames could be sent (3 available, 1 sent).");

    // Falling numbers do not bring a new anchor that would release the held frames, so they pile
    // up after 10 until the local buffer is full.
    const Outcome overflow = run({3, 15, 15, 0}, {10, 9, 8, 7, 6});
    EXPECT_EQ(overflow.state, STATE_ERROR);
    EXPECT_EQ(overflow.boxes, std::vector<std::string>{"Overflow of local buffer for B-frames."});
}

// One stage object takes all the calls in turn, so this also shows that a refused configuration
// does not prevent a later valid one. The stage is never started here.
TEST(CRealtimeGOP, ConfigurationChecks) {
    platform::MessageRecorder boxes;
    CRealtimeGOP gop;
    struct Case {
        uint32_t m, n, size;
        const char* text;
    };
    // The M of 0 has to be caught before N is tested, because a remainder by zero is undefined. In
    // the third row 16 is within 1 to 60 but not a multiple of 3. In the fourth, 63 is a multiple
    // of 3 but above 60.
    const Case cases[] = {
        {0, 15, 15, "Invalid GOP_M value 0 (allowed range is 1 ... 15)."},
        {16, 16, 16, "Invalid GOP_M value 16 (allowed range is 1 ... 15)."},
        {3, 16, 16, "Invalid GOP_N value 16 (allowed range is 1 ... 60, must be divisible by GOP_M (3))."},
        {3, 63, 63, "Invalid GOP_N value 63 (allowed range is 1 ... 60, must be divisible by GOP_M (3))."},
        {3, 15, 20,
         "Invalid GOP_SIZE value 20 (allowed range is 1 ... 60, must be divisible by GOP_N (15))."},
        {3, 15, 0, "Invalid GOP_SIZE value 0 (allowed range is 1 ... 60, must be divisible by GOP_N (15))."},
    };
    for (const Case& c : cases) {
        // Clearing first makes the comparison below cover exactly the boxes of this case, so a
        // second message for the same mistake would fail too.
        boxes.clear();
        EXPECT_EQ(gop.SetConfiguration(c.m, c.n, c.size, 0), 0u);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.text});
    }
    // The second call uses the upper limits of M, N and size, which must still be accepted.
    EXPECT_EQ(gop.SetConfiguration(3, 12, 12, 1), 1u);
    EXPECT_EQ(gop.SetConfiguration(15, 60, 60, 7), 1u);
}

// Ten thousand frames with random gaps: every number from the first frame to the last anchor
// comes out exactly once, real or dummy, in coding order, with the type, temporal reference,
// distances and flags that its place in display order calls for.
TEST(CRealtimeGOP, RandomGapsKeepOnePicturePerNumber) {
    for (const Config c : {Config{3, 15, 15, 1}, Config{3, 15, 15, 5}, Config{3, 12, 12, 0},
                           Config{2, 6, 6, 1}, Config{5, 15, 15, 1}}) {
        SCOPED_TRACE(testing::Message() << "M " << c.m << " size " << c.size << " period " << c.period);
        // The seed depends on the configuration alone, for example 3 * 100 + 5 = 305, so a failing
        // run can be repeated with the same gaps.
        std::mt19937 rng(c.m * 100 + c.period);
        std::vector<uint32_t> frames;
        uint32_t n = 1000;
        for (int i = 0; i < 10000; ++i) {
            frames.push_back(n);
            const uint32_t roll = rng() % 100;
            // Eighty rolls in a hundred step by 1, fifteen by 2 or 3, four by 4 to 9 and one by 10
            // to 49. The step is at least 1, so the numbers rise strictly and the run has no
            // reason to end with an error.
            n += roll < 80 ? 1 : roll < 95 ? 2 + rng() % 2 : roll < 99 ? 4 + rng() % 6 : 10 + rng() % 40;
        }
        const Outcome o = run(c, frames);
        ASSERT_EQ(o.state, STATE_FINISHED);
        ASSERT_TRUE(o.boxes.empty());
        // Membership in this set tells a skipped number from a real frame in the checks below.
        const std::set<uint32_t> pushed(frames.begin(), frames.end());

        // Coding order: an anchor, then every number between it and the previous anchor.
        std::vector<const PictureRecord*> anchors;
        // The map and the anchor list point into o.pictures, which is const and outlives both.
        std::map<uint32_t, const PictureRecord*> byNumber;
        uint32_t prevAnchor = 0;
        uint32_t expectNext = 0, pendingUntil = 0;
        bool first = true;
        for (const auto& r : o.pictures) {
            ASSERT_TRUE(byNumber.emplace(r.frameNumber, &r).second) << "twice: " << r.frameNumber;
            const bool anchor = (r.flags & (PICTURE_I | PICTURE_P)) != 0;
            if (anchor) {
                // The run opened by the previous anchor must be complete before a new anchor
                // comes. After the anchors 1000 and 1003, expectNext is 1001 and pendingUntil
                // 1003; the pictures 1001 and 1002 raise expectNext to 1003, and the two agree.
                ASSERT_EQ(expectNext, pendingUntil) << "frames missing before anchor " << r.frameNumber;
                ASSERT_FALSE(r.dummy);
                ASSERT_TRUE(first || r.frameNumber > prevAnchor);
                // The first anchor has nothing before it, so both values become its own number and
                // the run is empty at once.
                expectNext = first ? r.frameNumber : prevAnchor + 1;
                pendingUntil = r.frameNumber;
                prevAnchor = r.frameNumber;
                anchors.push_back(&r);
                first = false;
            } else {
                ASSERT_EQ(r.frameNumber, expectNext);
                ++expectNext;
            }
        }
        ASSERT_EQ(expectNext, pendingUntil);
        EXPECT_EQ(byNumber.begin()->first, frames.front());
        EXPECT_EQ(byNumber.rbegin()->first, anchors.back()->frameNumber);
        EXPECT_EQ(byNumber.rbegin()->first, frames.back());  // nothing pushed is lost at the end
        // The keys are distinct, so a count equal to the span of numbers proves that there is no
        // hole.
        EXPECT_EQ(byNumber.size(), anchors.back()->frameNumber - frames.front() + 1);

        // Display order: GOPs, references, distances, flags, dummy kinds.
        uint32_t gopStart = frames.front(), gopDisplayStart = frames.front(), lastSeq = frames.front();
        bool gopClosed = true;
        // For period 5 and size 15 this is 75 - 7 = 68, so an I 60 frames after the last header
        // gets none and one at 75 does. The sum is signed because period 0 makes it negative; that
        // case is switched off by testing the period itself where the threshold is used.
        const int64_t threshold = int64_t{c.period} * c.size - c.size / 2;
        uint32_t previousAnchor = frames.front();
        for (size_t i = 0; i < anchors.size(); ++i) {
            const PictureRecord& an = *anchors[i];
            const uint32_t d = an.frameNumber;
            if (i > 0) {
                const bool isI = (an.flags & PICTURE_I) != 0;
                // The distance counts from the number of the last I, not from the first picture
                // shown in its GOP. With size 15, the anchor after I15 that is first to reach 30
                // is the next I, or a later number if a gap jumps over 30.
                ASSERT_EQ(isI, d - gopStart >= c.size) << d;
                const uint32_t runStart = previousAnchor + 1;
                if (isI) {
                    const bool seq = c.period && int64_t{d - lastSeq} > threshold;
                    EXPECT_EQ(an.flags, PICTURE_I | PICTURE_GOP_HEADER | (seq ? 0xC0u : 0u)) << d;
                    EXPECT_EQ(an.temporalReference, d - runStart);
                    gopStart = d;
                    // This must change before the loop over the pictures in between, since they
                    // count their temporal references from the new GOP.
                    gopDisplayStart = runStart;
                    gopClosed = seq;
                    if (seq) lastSeq = d;
                    EXPECT_EQ(an.forwardDistance, 0);
                } else {
                    EXPECT_EQ(an.flags, PICTURE_P);
                    EXPECT_EQ(an.temporalReference, d - gopDisplayStart);
                    // The distance can exceed M: after a gap from 0 to 5 the P has a forward
                    // distance of 5 even with M 3.
                    EXPECT_EQ(an.forwardDistance, d - previousAnchor);
                }
                EXPECT_EQ(an.backwardDistance, 0);
                // The frames between the anchors (those pushed were all held as B) belong to the
                // anchor's GOP when it is an I. A skip repeats the preceding anchor until a real B
                // has gone out (at once in a closed GOP), then the following one, and from then on
                // every frame up to the anchor does too.
                const bool closed = isI && gopClosed;
                // In a closed GOP switchKind starts as true. With anchors 12 and 15 and 13
                // missing, 13 sets repeatNext at once, and 14 then has to be a dummy although it
                // was pushed. In an open GOP the same gap gives a dummy that repeats 12, and 14
                // stays a B.
                bool switchKind = closed, repeatNext = false;
                for (uint32_t x = runStart; x < d; ++x) {
                    const PictureRecord& r = *byNumber.at(x);
                    SCOPED_TRACE(testing::Message() << "frame " << x << " before anchor " << d);
                    EXPECT_EQ(r.temporalReference, x - gopDisplayStart);
                    // Pictures at the head of a closed GOP may not refer to the anchor before it,
                    // so their forward distance is 0. Before a closed I15, 13 has distances 0 and
                    // 2.
                    EXPECT_EQ(r.forwardDistance, closed ? 0u : x - previousAnchor);
                    EXPECT_EQ(r.backwardDistance, d - x);
                    if (pushed.count(x) && !repeatNext) {
                        EXPECT_FALSE(r.dummy);
                        EXPECT_EQ(r.flags, PICTURE_B);
                        switchKind = true;
                    } else {
                        if (!pushed.count(x) && switchKind) repeatNext = true;
                        EXPECT_TRUE(r.dummy);
                        EXPECT_EQ(r.flags, repeatNext ? PICTURE_DUMMY_NEXT : PICTURE_DUMMY_PREV);
                    }
                }
            }
            previousAnchor = d;
        }
        // Every pushed frame up to the last anchor is in the output.
        for (uint32_t f : frames)
            if (f <= anchors.back()->frameNumber) {
                EXPECT_TRUE(byNumber.count(f)) << f;
            }
    }
}

// Blocks held as B frames when the stage is stopped are freed with it (AddressSanitizer
// reports a leak otherwise).
TEST(CRealtimeGOP, StopFreesHeldFrames) {
    CollectorStage collector(false);
    CRealtimeGOP gop;
    gop.SetNextStage(&collector, 0);
    ASSERT_EQ(collector.StartLoop(), 1u);
    ASSERT_EQ(gop.SetConfiguration(3, 15, 15, 1), 1u);
    ASSERT_EQ(gop.StartLoop(), 1u);
    for (uint32_t n : {0u, 1u, 2u}) {
        VideoFrameBuffer* b = frame(n, n == 0);
        ASSERT_EQ(gop.PushInputData(b, b->totalSize, 0), 1u);
    }
    EXPECT_TRUE(collector.waitFor(1));
    gop.StopAndWait();
    EXPECT_EQ(gop.State(), STATE_STOPPED);
    EXPECT_EQ(collector.records().size(), 1u);
}

// The input stage, the GOP stage and a collector: a frame the input stage refuses is missing
// from the numbering like a skipped one, and is filled by a dummy.
TEST(CRealtimeGOP, FrameRefusedByTheInputStageBecomesADummy) {
    platform::MessageRecorder boxes;
    CollectorStage collector(false);
    CRealtimeGOP gop;
    CInputVideo input;
    input.SetNextStage(&gop, 0);
    gop.SetNextStage(&collector, 0);
    ASSERT_EQ(collector.StartLoop(), 1u);
    ASSERT_EQ(gop.SetConfiguration(3, 15, 15, 1), 1u);
    ASSERT_EQ(gop.StartLoop(), 1u);
    ASSERT_EQ(input.SetConfiguration(32, 16, FOURCC_YUY2, 16), 1u);
    ASSERT_EQ(input.StartLoop(), 1u);
    // YUY2 takes two bytes per pixel, so a 32 by 16 frame has 1024 bytes. The other buffer has 100
    // and cannot be a whole frame.
    std::vector<uint8_t> good(32 * 16 * 2, 128), bad(100, 128);
    for (uint32_t n = 0; n < 7; ++n) {
        std::vector<uint8_t>& f = n == 2 ? bad : good;
        // The push succeeds for the short frame as well: the refusal shows in the message box
        // counted at the end, not in this result.
        EXPECT_EQ(input.PushInputData(f.data(), static_cast<uint32_t>(f.size()), n), 1u);
    }
    input.PushInputData(nullptr, 0, 0);
    ASSERT_TRUE(collector.waitEnded());
    std::vector<std::string> t;
    for (const auto& r : collector.records())
        t.push_back(describe(r));
    // Frame 2 is missing after the real B1, so the dummy repeats the following anchor, P3. Number
    // 6 is the last push and a regular anchor, so no frame has to be turned into a closing P.
    const std::vector<std::string> expected = {
        "I0/0 0 0 closed seq", "P3/3 3 0", "B1/1 1 2", "D8-2/2 2 1", "P6/6 3 0", "B4/4 1 2", "B5/5 2 1"};
    EXPECT_EQ(t, expected);
    EXPECT_EQ(boxes.texts().size(), 1u);
}

}  // namespace
