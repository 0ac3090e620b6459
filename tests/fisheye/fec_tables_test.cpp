// The fisheye step table and the default boxes of the arrangements.
#include "fake_boxes.h"
#include "fisheye/fec_default_boxes.h"
#include "fisheye/fec_step.h"

#include <gtest/gtest.h>

TEST(FecStepTable, EachKindStepsByLevelAndOtherLevelsGiveNothing) {
    // Levels 1 to 7 give a step. Kind 1 has 0.025 at both ends, while kind 3 grows from 0.25 to
    // 1.45. Levels 0, 8 and -3, and the kind 4, give 0.
    struct Case {
        std::int32_t kind, level;
        float step;
    } cases[] = {
        {0, 1, 0.005f}, {0, 7, 0.011f}, {1, 1, 0.025f}, {1, 7, 0.025f}, {2, 3, 0.02f},  {2, 7, 0.04f},
        {3, 1, 0.25f},  {3, 7, 1.45f},  {0, 0, 0.0f},   {1, 8, 0.0f},   {2, -3, 0.0f}, {4, 3, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(FecStep(c.kind, c.level), c.step) << "kind " << c.kind << " level " << c.level;
    }
}

TEST(FecDefaultBoxes, ArrangementsStartWithTheirBoxesHiddenAndWithoutZoom) {
    // Each row checks the number of boxes and one probe box. Arrangements 0 and 11 give ten boxes
    // with ids from 0 to 9 probed at both ends, one more than the nine of arrangement 10.
    struct Case {
        std::int32_t arrangement;
        std::size_t count;
        FecDefaultBox probe;
    } cases[] = {
        {4, 2, {2, 0.75f, 0.5f}},          {5, 3, {1, 0.5f, 1.0f / 3}},   {6, 3, {3, 2.0f / 3, 2.0f / 3}},
        {7, 4, {4, 2.0f / 3, 2.0f / 3}},   {8, 8, {4, 0.2625f, 0.5f}},    {9, 8, {8, 0.6625f, 0.6875f}},
        {10, 9, {5, 0.6f, 0.6f}},          {0, 10, {0, 0.6f, 0.6f}},      {11, 10, {9, 0.6f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "arrangement " << c.arrangement);
        // A new store per arrangement keeps boxes of the previous one out of the count.
        FakeBoxes boxes;
        StoreFecDefaultBoxes(c.arrangement, boxes, 320, 240);
        ASSERT_EQ(boxes.boxes.size(), c.count);
        const FakeBox* box = boxes.find(c.probe.id);
        // This stops the test before a missing probe box is dereferenced.
        ASSERT_NE(box, nullptr);
        EXPECT_FLOAT_EQ(box->x, c.probe.x);
        EXPECT_FLOAT_EQ(box->y, c.probe.y);
        EXPECT_FLOAT_EQ(box->zoom, kFecNoBoxZoom);
        EXPECT_FALSE(box->show);
    }
}
