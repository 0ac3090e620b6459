/*
 * Checks the roles the panes have in each of the fisheye arrangements 0 to 10, and that the
 * numbers just outside that range are refused. A table gives the special panes, with -1 for none,
 * and the loop over the panes derives from it what each pane's boxes and highlighting have to be.
 */
#include "mainwindow/fec_roles.h"
#include "mainwindow/grid_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(FisheyeRoles, EveryArrangementNamesItsPanes) {
    struct Case {
        std::int32_t arrangement;
        std::int32_t source, fisheye, wide, panorama;
        std::int32_t boxPane;  // the pane that takes and paints the boxes, -1 for none
        bool highlight;        // whether the PTZ views highlight
    };
    const Case cases[] = {
        {0, 0, -1, -1, -1, -1, false}, {1, 1, -1, -1, 0, -1, false}, {2, 1, -1, -1, -1, -1, false},
        {3, 1, -1, 0, -1, -1, false},  {4, 3, -1, -1, 0, 0, true},    {5, 1, 1, -1, -1, 1, true},
        {6, 4, -1, -1, 1, 1, true},    {7, 4, -1, -1, -1, -1, false}, {8, 4, 4, -1, -1, 4, true},
        {9, 9, -1, -1, 4, 4, true},    {10, 9, -1, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "arrangement " << c.arrangement);
        FecRoles roles;
        ASSERT_TRUE(fecRolesOf(c.arrangement, &roles));
        EXPECT_EQ(roles.sourcePane, c.source);
        EXPECT_EQ(roles.fisheyePane, c.fisheye);
        EXPECT_EQ(roles.widePane, c.wide);
        EXPECT_EQ(roles.panoramaPane, c.panorama);
        // Boxes are numbered from 1 over the panes with view type 0, in pane order. A pane of
        // another type uses up no number and has -1.
        std::int32_t nextBox = 1;
        for (std::int32_t i = 0; i < fecPaneCount(c.arrangement); ++i) {
            const FecPaneRole& role = roles.panes[i];
            EXPECT_EQ(role.boxInteractive, i == c.boxPane) << "pane " << i;
            EXPECT_EQ(role.boxesVisible, i == c.boxPane) << "pane " << i;
            if (role.viewType == 0) {
                EXPECT_EQ(role.boxId, nextBox++) << "pane " << i;
                EXPECT_EQ(role.highlightEnabled, c.highlight) << "pane " << i;
            } else {
                EXPECT_EQ(role.boxId, -1) << "pane " << i;
                EXPECT_FALSE(role.highlightEnabled) << "pane " << i;
            }
        }
    }
    // Boxes of arrangement 8 skip the source pane in the middle: pane 5 shows box 5.
    FecRoles eight;
    ASSERT_TRUE(fecRolesOf(8, &eight));
    EXPECT_EQ(eight.panes[3].boxId, 4);
    EXPECT_EQ(eight.panes[4].viewType, 3);
    EXPECT_EQ(eight.panes[5].boxId, 5);

    FecRoles untouched;
    // A marker value: for an unknown arrangement the function returns false and leaves the
    // caller's roles as they were. 11 is refused here although fecPaneCount gives 1 for it.
    untouched.sourcePane = 6;
    EXPECT_FALSE(fecRolesOf(11, &untouched));
    EXPECT_FALSE(fecRolesOf(-1, &untouched));
    EXPECT_EQ(untouched.sourcePane, 6);
}

}  // namespace
