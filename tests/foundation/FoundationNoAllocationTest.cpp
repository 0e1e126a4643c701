/*
 * Checks that symbol lookups, signal copies, ring-buffer reads and writes, change-list rendering
 * and scale lookups make no heap allocation. Everything that may allocate while being set up is
 * built before the AllocationCounter exists, so only the operations themselves are counted.
 */
#include "foundation/TWChangeList.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWElementRing.h"
#include "foundation/TWScale.h"
#include "foundation/TWSignal.h"
#include "foundation/TWSymbol.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
// What procs do on the audio thread must not allocate.
TEST(Realtime, AudioThreadOperationsAllocateNothing)
{
    const TWSymbol known("realtime_gain#2");
    TWSignal a(128), b(128);
    int32_t storage[256];
    TWElementRing ring;
    ASSERT_EQ(ring.init(4, 256, storage), 0);
    TWChangeList list;
    list.setDims(128);
    list.setSampleRate(44100);
    list.setGlideTime(0.01f);
    TWScale scale;
    float host[64];

    // From here on any allocation fails the test; rebuilding a symbol whose name already exists
    // must find it, compare equal and compare not-less without allocating.
    twtest::AllocationCounter counter;
    const TWSymbol again("realtime_gain#2");
    EXPECT_EQ(again, known);
    EXPECT_FALSE(known < again);
    EXPECT_EQ(TWSymbol::findExisting("realtime_gain"), known.withFinalNumber(0));

    for (int i = 0; i < 128; ++i)
        a.data[i] = randBipolar();
    b.add(a);
    b.copy(a);
    b.copyTo(host, 0, 64);
    b.copyFrom(host, 0, 64);
    b.clear();

    EXPECT_EQ(ring.write(a.data, 64), 64);
    EXPECT_EQ(ring.writeConstant(0.5f, 16), 16);
    EXPECT_EQ(ring.read(b.data, 80), 80);

    list.addChange(1.0f, 10);
    list.addChange(0.5f, 20);
    list.writeToSignal(a, 0, 128, false);
    // The second render runs with the queue already emptied by the first, so both the busy and the
    // idle paths are counted.
    list.writeToSignal(a, 0, 128, false);

    EXPECT_EQ(scale.noteToRatio(81), 2.0);
    EXPECT_EQ(counter.count(), 0u);
}
} // namespace
