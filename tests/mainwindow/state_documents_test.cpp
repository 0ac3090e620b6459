/*
 * Fills pane rows or passes plain values to three document builders and compares the complete
 * strings, so element order, spelling and the absence of whitespace all matter. A change to any of
 * these in a builder must be repeated here.
 */
#include "mainwindow/state_documents.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StateDocuments, RealPlayInfoWithAndWithoutFisheyeFlags) {
    PaneStateRow pane;
    pane.index = 2;
    pane.channel = 3;
    pane.realPlaying = true;
    // Set for both calls: Omit drops the fisheye elements even though this flag is true, while
    // Include writes both, between ChannelNumber and RealPlaying.
    pane.fecCruise = true;
    EXPECT_EQ(buildRealPlayInfo(pane, FisheyeFlags::Omit),
              "<?xml version=\"1.0\"?><RealPlayInfo><SelectWnd>2</SelectWnd><ChannelNumber>3</ChannelNumber>"
              "<RealPlaying>1</RealPlaying><Recording>0</Recording></RealPlayInfo>");
    EXPECT_EQ(buildRealPlayInfo(pane, FisheyeFlags::Include),
              "<?xml version=\"1.0\"?><RealPlayInfo><SelectWnd>2</SelectWnd><ChannelNumber>3</ChannelNumber>"
              "<IsFECScan>0</IsFECScan><IsFECCruise>1</IsFECCruise>"
              "<RealPlaying>1</RealPlaying><Recording>0</Recording></RealPlayInfo>");
}

TEST(StateDocuments, RealPlayAllInfoListsEveryPaneInOrder) {
    std::vector<PaneStateRow> panes(2);
    // Only the index is set, so this row shows the defaults: channel -1, not playing, not
    // recording.
    panes[0].index = 0;
    panes[1].index = 1;
    panes[1].channel = 12;
    panes[1].realPlaying = true;
    panes[1].recording = true;
    EXPECT_EQ(buildRealPlayAllInfo(panes),
              "<?xml version=\"1.0\"?><RealPlayAllInfo>"
              "<PlayWndInfo><PlayWndIndex>0</PlayWndIndex><ChannelNumber>-1</ChannelNumber>"
              "<RealPlaying>0</RealPlaying><Recording>0</Recording></PlayWndInfo>"
              "<PlayWndInfo><PlayWndIndex>1</PlayWndIndex><ChannelNumber>12</ChannelNumber>"
              "<RealPlaying>1</RealPlaying><Recording>1</Recording></PlayWndInfo>"
              "</RealPlayAllInfo>");
}

TEST(StateDocuments, ZeroChanInfo) {
    EXPECT_EQ(buildZeroChanInfo(true, 250, 750),
              "<?xml version=\"1.0\"?><ZeroChanInfo><BeState>1</BeState><MCP_x>250</MCP_x>"
              "<MCP_y>750</MCP_y></ZeroChanInfo>");
    // A false state does not drop the coordinates; -1 is written out as it is.
    EXPECT_EQ(buildZeroChanInfo(false, -1, -1),
              "<?xml version=\"1.0\"?><ZeroChanInfo><BeState>0</BeState><MCP_x>-1</MCP_x>"
              "<MCP_y>-1</MCP_y></ZeroChanInfo>");
}

}  // namespace
