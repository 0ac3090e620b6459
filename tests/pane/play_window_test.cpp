/*
 * Exercises a play pane from the outside: the fixture creates it in a host window, sizes it and
 * pumps messages, then the tests compare rectangles, handles and pixels with expected values.
 * Geometry flows from MoveWindow through the size change to the video rectangle, and colours flow
 * from Create to the class brush and the border. Pending messages must be pumped before painted
 * pixels are read, except where a call draws at once. Settings that affect geometry are set before
 * the size change that is to use them.
 */
#include "pane/play_window.h"

#include "config/plugin_env.h"
#include "pane_test_support.h"
#include "platform/compose.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_paint.h"
#include "platform/window_tree.h"
#include "window/plugin_window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using panetest::PaneTest;
using panetest::SetLocalPlayWndType;
using panetest::pixelOf;

// The three colours differ from one another, so one pixel tells whether the background, the plain
// border or the selection border was drawn last.
constexpr plat::COLORREF kBackground = 0x102030;
constexpr plat::COLORREF kBorder = 0x405060;
constexpr plat::COLORREF kSelect = 0x00CCFF;

class PlayWindowTest : public PaneTest {
protected:
    // A pane of the given size at (0, 0) in a host window, shown and painted.
    plat::HWND makePane(std::int32_t width, std::int32_t height, bool needBorder = true) {
        // The host is 400 wide and at least 700 high whatever the pane's width, so an 800 wide
        // pane reaches past it. FillParent is later expected to give 400 x 700 because of this
        // line.
        parent = host(400, 700 > height ? 700 : height);
        // Created at 11 x 12 and resized below, so the final geometry comes from a size change and
        // not from creation. The index 7 is what the creation and zoom tests expect back.
        EXPECT_EQ(pane.Create("", plat::WS_CHILD, 0, 0, 11, 12, parent, 7, kBackground, kBorder, kSelect), 1);
        pane.SetNeedBorder(needBorder);
        pane.MoveWindow(0, 0, width, height, 1);
        pane.ShowWindow();
        plat::pumpPending();
        return pane.GetHwnd();
    }

    // Reads where the video window really is and subtracts the screen position of the pane's
    // client origin. The result is in the same coordinates as GetVideoRect, so comparing both
    // shows that the computed rectangle was also applied to the window.
    plat::Rect videoWindowRect() {
        plat::Rect rect;
        plat::Point origin{0, 0};
        plat::getWindowRect(pane.GetVideoHwnd(), &rect);
        plat::clientToScreen(pane.GetHwnd(), &origin);
        return {rect.left - origin.x, rect.top - origin.y, rect.right - origin.x, rect.bottom - origin.y};
    }

    plat::HWND parent = nullptr;
    CPlayWindow pane;
};

TEST_F(PlayWindowTest, CreationMakesAShownStaticVideoWindowAndTheClassBrush) {
    const plat::HWND window = makePane(40, 30);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(pane.IsCreated());
    EXPECT_EQ(pane.GetWndIndex(), 7);
    EXPECT_EQ(plat::getParent(window), parent);
    ASSERT_NE(pane.GetVideoHwnd(), nullptr);
    EXPECT_EQ(plat::getClassName(pane.GetVideoHwnd()), "STATIC");
    EXPECT_EQ(plat::getParent(pane.GetVideoHwnd()), window);
    EXPECT_TRUE(plat::isWindowVisible(pane.GetVideoHwnd()));
    EXPECT_EQ(plat::getWindowStyle(pane.GetVideoHwnd()) & plat::WS_CHILD, plat::WS_CHILD);
    // The pane answers its child's colour request with the brush held by the window class, so the
    // static control is erased in the pane background.
    EXPECT_EQ(pane.OnCtlColor(), plat::getClassBackground(window));
    // A pane that has not played anything reports -1 for its handle, channel, click point and
    // fisheye box.
    EXPECT_EQ(pane.GetPlayHandle(), -1);
    EXPECT_EQ(pane.GetChannel(), -1);
    EXPECT_EQ(pane.GetZeroClick(), (plat::Point{-1, -1}));
    EXPECT_EQ(pane.Fisheye().boxId, -1);
}

TEST_F(PlayWindowTest, CreationFailsWithoutAUsableParent) {
    // The handle is not null but its window is gone, so Create has to notice a dead parent. It
    // returns 0 and leaves the pane without a window.
    const plat::HWND gone = host(10, 10);
    plat::destroyWindow(gone);
    EXPECT_EQ(pane.Create("", plat::WS_CHILD, 0, 0, 11, 12, gone, 3, kBackground, kBorder, kSelect), 0);
    EXPECT_FALSE(pane.IsCreated());
    EXPECT_EQ(pane.GetHwnd(), nullptr);
}

TEST_F(PlayWindowTest, VideoWindowFollowsAspectPlayModeAndSizeMode) {
    struct Case {
        int aspect;
        std::int32_t playMode;
        std::int32_t width, height;
        plat::Rect video;
    };
    // The picture is fitted to the whole pane first and then loses one pixel on each side. For 4:3
    // in 800 x 450 the width is 450 * 4 / 3 = 600, centred from 100 to 700, which becomes 101 to
    // 699. In 400 x 600 the height is 300, from 150 to 450, which becomes 151 to 449. Aspect 0
    // fills the pane inside the inset, and modes 1 and 6 take the full area whatever the aspect.
    const Case cases[] = {
        {1, 0, 800, 450, {101, 1, 699, 449}},
        {1, 0, 400, 600, {1, 151, 399, 449}},
        {1, 7, 800, 450, {101, 1, 699, 449}},
        {0, 0, 800, 450, {1, 1, 799, 449}},
        {1, 1, 800, 450, {0, 0, 800, 450}},
        {2, 6, 400, 600, {0, 0, 400, 600}},
    };
    makePane(20, 20);
    // One pane serves all rows, and neighbouring rows can share 800 x 450, so without the detour
    // through 1 x 1 a new aspect or mode would not reach the rectangle.
    for (const Case& c : cases) {
        SetLocalPlayWndType(c.aspect);
        pane.SetPlayMode(c.playMode);
        pane.MoveWindow(0, 0, 1, 1, 1);  // the video window is placed on size changes
        pane.MoveWindow(0, 0, c.width, c.height, 1);
        EXPECT_EQ(pane.GetVideoRect(), c.video) << "aspect " << c.aspect << " mode " << c.playMode;
        EXPECT_EQ(videoWindowRect(), c.video) << "aspect " << c.aspect << " mode " << c.playMode;
    }
}

TEST_F(PlayWindowTest, EnlargedPanesUseTheWholeAreaAndGetTheInsetBack) {
    SetLocalPlayWndType(1);
    makePane(800, 450);
    ASSERT_EQ(pane.GetVideoRect(), (plat::Rect{101, 1, 699, 449}));

    ASSERT_EQ(pane.EnterFullScreen(), 1);
    // Full screen drops both the 4:3 fit and the one pixel inset; the expected size is that of the
    // 1920 x 1080 test screen.
    EXPECT_EQ(pane.GetVideoRect(), (plat::Rect{0, 0, 1920, 1080}));
    // A second request while already enlarged is refused with 0, so the placement saved for
    // RestoreWindow stays that of the normal pane.
    EXPECT_EQ(pane.EnterFullScreen(), 0);
    ASSERT_EQ(pane.RestoreWindow(), 1);
    EXPECT_EQ(plat::getParent(pane.GetHwnd()), parent);
    EXPECT_EQ(pane.GetVideoRect(), (plat::Rect{101, 1, 699, 449}));

    ASSERT_EQ(pane.FillParent(), 1);
    EXPECT_EQ(pane.GetVideoRect(), (plat::Rect{0, 0, 400, 700}));
    ASSERT_EQ(pane.RestoreWindow(), 1);
    EXPECT_EQ(pane.GetVideoRect(), (plat::Rect{101, 1, 699, 449}));
}

// The local type 1 would give a 4:3 picture, so a 16:9 result proves that the page's value 2 won.
// The height goes from 600 to 601 to cause a size change. Then 800 * 9 / 16 = 450, the top is (601
// - 450) / 2 = 75, and the inset turns 75 to 525 into 76 to 524. Exit code 1 means the document
// was refused, 2 a wrong rectangle.
TEST_F(PlayWindowTest, ThePagesPlayWindowTypeOverridesTheLocalOne) {
    // The page's value stays for the life of the process: check it in a child process, which
    // leaves with _exit so that the shared temporary home is not removed by its static objects.
    EXPECT_EXIT(
        {
            SetLocalPlayWndType(1);
            makePane(800, 600);
            const char* info = "<Information><PlayWndType>2</PlayWndType></Information>";
            if (GetPluginEnv().SetSpecialInfo(info, 0) != 0) ::_exit(1);
            pane.MoveWindow(0, 0, 800, 601, 1);
            // 16:9 in 800 x 601: the picture is 450 high, centred.
            ::_exit(pane.GetVideoRect() == plat::Rect{1, 76, 799, 524} ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// Each dimension is raised to 1 on its own, so 30 x 0 becomes 30 x 1. A pane that was never
// created also answers 1 x 1.
TEST_F(PlayWindowTest, ClientSizeIsAtLeastOneByOne) {
    makePane(0, 0);
    EXPECT_EQ(pane.GetClientSize(), (plat::Size{1, 1}));
    pane.MoveWindow(0, 0, 30, 0, 1);
    EXPECT_EQ(pane.GetClientSize(), (plat::Size{30, 1}));
    CPlayWindow never;
    EXPECT_EQ(never.GetClientSize(), (plat::Size{1, 1}));
}

// Border pixels of a 6 x 5 pane: the four edges in the border colour, the inside untouched.
void expectBorder(plat::HWND window, plat::COLORREF edge, plat::COLORREF inside) {
    // The edge loops meet at the corners, which are therefore checked twice; the inside is the
    // remaining 4 x 3 pixels.
    for (std::int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(pixelOf(window, x, 0), edge) << "top " << x;
        EXPECT_EQ(pixelOf(window, x, 4), edge) << "bottom " << x;
    }
    for (std::int32_t y = 0; y < 5; ++y) {
        EXPECT_EQ(pixelOf(window, 0, y), edge) << "left " << y;
        EXPECT_EQ(pixelOf(window, 5, y), edge) << "right " << y;
    }
    for (std::int32_t y = 1; y < 4; ++y) {
        for (std::int32_t x = 1; x < 5; ++x) {
            EXPECT_EQ(pixelOf(window, x, y), inside) << x << ", " << y;
        }
    }
}

TEST_F(PlayWindowTest, PaintDrawsTheBorderAndSelectionRedrawsItAtOnce) {
    const plat::HWND window = makePane(6, 5);
    expectBorder(window, kBorder, kBackground);

    pane.SetSelected(true);  // no paint needed
    EXPECT_TRUE(pane.IsSelected());
    expectBorder(window, kSelect, kBackground);

    // Forces a full erase and paint, which shows that the paint path also picks the selection
    // colour and not just the direct drawing in SetSelected.
    plat::invalidateRect(window, nullptr, true);
    plat::pumpPending();
    expectBorder(window, kSelect, kBackground);

    pane.SetSelected(false);
    expectBorder(window, kBorder, kBackground);
}

TEST_F(PlayWindowTest, TheComposedPaneShowsItsBackgroundAroundAndBehindTheVideo) {
    SetLocalPlayWndType(1);
    const plat::HWND window = makePane(16, 6);
    pane.SetSelected(true);
    plat::pumpPending();
    auto picture = plat::composeWindowTree(window);
    ASSERT_NE(picture, nullptr);
    // 4:3 in 16 x 6: the video window is 6 x 4 at (5, 1); the static control erases with the
    // pane's brush, so every inner pixel shows the pane background.
    EXPECT_EQ(pane.GetVideoRect(), (plat::Rect{5, 1, 11, 5}));
    // Covers the columns beside the video, 1 to 4 and 11 to 14, as well as the video itself. The
    // width follows from 6 * 4 / 3 = 8, centred from 4 to 12 and then inset to 5 to 11.
    for (std::int32_t y = 1; y < 5; ++y) {
        for (std::int32_t x = 1; x < 15; ++x) {
            EXPECT_EQ(plat::colorrefFromPixel(picture->at(x, y)), kBackground) << x << ", " << y;
        }
    }
    EXPECT_EQ(plat::colorrefFromPixel(picture->at(15, 5)), kSelect);
    EXPECT_EQ(plat::colorrefFromPixel(picture->at(0, 0)), kSelect);
}

TEST_F(PlayWindowTest, NoBorderWhenNotWantedInEditingModesOrEnlarged) {
    struct Case {
        const char* what;
        bool needBorder;
        std::int32_t playMode;
        bool selected;
    };
    // The first row turns the border off in mode 0, and the others keep it wanted so that the play
    // mode alone has to suppress it. Selected rows show that selection does not bring the border
    // back.
    const Case cases[] = {
        {"border off, selected", false, 0, true},
        {"motion detection", true, 1, true},
        {"privacy mask", true, 3, false},
        {"snapshot drawing", true, 6, false},
        {"field detection", true, 9, true},
    };
    for (const Case& c : cases) {
        // A new pane for each row keeps mode and selection from carrying over to the next.
        CPlayWindow p;
        const plat::HWND parentWindow = host(50, 50);
        ASSERT_EQ(p.Create("", plat::WS_CHILD, 0, 0, 6, 5, parentWindow, 0, kBackground, kBorder, kSelect), 1);
        p.SetNeedBorder(c.needBorder);
        p.SetPlayMode(c.playMode);
        p.ShowWindow();
        plat::pumpPending();
        p.SetSelected(c.selected);
        plat::invalidateRect(p.GetHwnd(), nullptr, true);
        plat::pumpPending();
        // The two opposite corners (0, 0) and (5, 4) together touch all four edges of the 6 x 5
        // pane.
        EXPECT_EQ(pixelOf(p.GetHwnd(), 0, 0), kBackground) << c.what;
        EXPECT_EQ(pixelOf(p.GetHwnd(), 5, 4), kBackground) << c.what;
        p.Destroy();
    }

    const plat::HWND window = makePane(6, 5);
    ASSERT_EQ(pane.EnterFullScreen(), 1);
    pane.SetSelected(true);
    plat::pumpPending();
    EXPECT_EQ(pixelOf(window, 0, 0), kBackground);
}

TEST_F(PlayWindowTest, EachPanePutsItsOwnBrushBackOnTheSharedClass) {
    // The host's class brush is the one the panes change, so reading it through the host shows
    // which pane set it last.
    const plat::HWND parentWindow = host(100, 100);
    CPlayWindow a;
    CPlayWindow b;
    ASSERT_EQ(a.Create("", plat::WS_CHILD, 0, 0, 10, 10, parentWindow, 0, 0x0000FF, kBorder, kSelect), 1);
    ASSERT_EQ(b.Create("", plat::WS_CHILD, 20, 0, 10, 10, parentWindow, 1, 0x00FF00, kBorder, kSelect), 1);
    // b was made last, so the class brush is b's; a's paint must still erase with a's colour.
    EXPECT_EQ(plat::getClassBackground(parentWindow), b.OnCtlColor());
    a.ShowWindow();
    plat::pumpPending();
    EXPECT_EQ(pixelOf(a.GetHwnd(), 5, 5), 0x0000FFu);
    // Painting a left its brush on the class, so b has to put its own back before it can erase in
    // 0x00FF00.
    EXPECT_EQ(plat::getClassBackground(parentWindow), a.OnCtlColor());
    b.ShowWindow();
    plat::pumpPending();
    EXPECT_EQ(pixelOf(b.GetHwnd(), 5, 5), 0x00FF00u);
    a.Destroy();
    b.Destroy();
}

TEST_F(PlayWindowTest, DestroyRemovesBothWindowsAndIsSafeTwice) {
    SetLocalPlayWndType(0);
    const plat::HWND window = makePane(20, 20);
    const plat::HWND video = pane.GetVideoHwnd();
    // Changing the mode alone does not recompute the rectangle. After Destroy, a recomputation in
    // mode 6 would give the full 50 x 50, so the old 1 to 19 inset of the 20 x 20 pane proves that
    // the late size change was ignored.
    pane.SetPlayMode(6);
    EXPECT_EQ(pane.Destroy(), 1);
    EXPECT_FALSE(pane.IsCreated());
    EXPECT_FALSE(plat::isWindow(window));
    EXPECT_FALSE(plat::isWindow(video));
    EXPECT_EQ(pane.GetVideoHwnd(), nullptr);
    EXPECT_EQ(pane.Destroy(), 1);
    // Size changes after destruction move nothing.
    pane.OnSize(0, 50, 50);
    EXPECT_EQ(pane.GetVideoRect(), (plat::Rect{1, 1, 19, 19}));
}

TEST_F(PlayWindowTest, OwnerLinksAndZoomNotification) {
    makePane(20, 20);
    // The fixture's address merely stands for a distinct, non-null owner that can be compared
    // afterwards.
    pane.SetOwner(reinterpret_cast<CMainWindow*>(this));
    pane.SetOwner(nullptr);  // ignored
    EXPECT_EQ(pane.GetOwner(), reinterpret_cast<CMainWindow*>(this));

    pane.NotifyZoom(0, "ignored without a receiver");
    // The fields start at -2, which differs from the expected 7 and 0, so a receiver that is not
    // called cannot pass. The pane is given this local's address, so no zoom may be notified after
    // the test body ends.
    struct Heard {
        std::int32_t index = -2, kind = -2;
        std::string text;
    } heard;
    pane.SetZoomNotify(
        [](std::int32_t index, std::int32_t kind, const char* text, void* user) {
            auto* h = static_cast<Heard*>(user);
            h->index = index;
            h->kind = kind;
            h->text = text;
        },
        &heard);
    // The caller supplies kind and text, while the index 7 is added by the pane.
    pane.NotifyZoom(0, "<Set3DZoom/>");
    EXPECT_EQ(heard.index, 7);
    EXPECT_EQ(heard.kind, 0);
    EXPECT_EQ(heard.text, "<Set3DZoom/>");

    pane.SetZeroChan(true, false);
    EXPECT_TRUE(pane.IsZeroChanPlay());
    EXPECT_FALSE(pane.IsZeroEnlarge());
    pane.SetCanFullScreen(1);
    EXPECT_TRUE(pane.GetCanFullScreen());
}

}  // namespace
