// The IVS rule methods reach pane 0's rule editor: the empty-document refusal of the methods,
// documents in and out, the sub-mode of any pane, and the page event of a picked line.
#include "config/last_error.h"
#include "control_test_support.h"
#include "mainwindow/main_window.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class IvsMethodsTest : public ControlTest {};

// One line with id 4 and type 2, running from (0.2, 0.5) to (0.8, 0.5), so its middle is the
// centre of the pane. The text is laid out exactly as the control writes it, because the round
// trip compares whole strings.
const char* kLines =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SnapLineList><SnapLine><id>4</id><LineType>2</LineType><tips>"
    "gate</tips><StartPos><x>0.200000</x><y>0.500000</y></StartPos><EndPos><x>0.800000</x><y>0.500000</y>"
    "</EndPos></SnapLine></SnapLineList>";

TEST_F(IvsMethodsTest, ResultsAndLastErrors) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    const struct {
        const char* name;
        std::vector<Variant> args;
        Variant result;
        // Checked besides the result because -1 alone is ambiguous: ZVA_SnapLoadImage gives -1 for
        // "../outside.jpg" with a bad argument error, and -1 for an empty name with no error at
        // all.
        std::int32_t lastError;
    } cases[] = {
        {"ZVA_SetSnapLineInfo", {Variant("")}, Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_SetSnapPolygonInfo", {Variant("")}, Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_SetSnapLineInfo", {Variant("<SnapLineList")}, Variant(std::int32_t(-1)), PLUGIN_ERROR_XML_PARSE},
        {"ZVA_SetSnapDrawMode", {Variant(std::int32_t(64)), Variant(std::int32_t(1))}, Variant(std::int32_t(-1)),
         PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_SetSnapDrawMode", {Variant(std::int32_t(5)), Variant(std::int32_t(9))}, Variant(std::int32_t(0)), 0},
        {"ZVA_ClearSnapInfo", {Variant(std::int32_t(5))}, Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_ClearSnapInfo", {Variant(std::int32_t(4))}, Variant(std::int32_t(0)), 0},
        {"ZVA_SnapLoadImage", {Variant("../outside.jpg")}, Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
        {"ZVA_SnapLoadImage", {Variant("")}, Variant(std::int32_t(-1)), 0},  // no test picture
        {"ZVA_DelSnapTestPic", {}, Variant(std::int32_t(0)), 0},
        {"ZVA_StartSnapPicDownLoad",
         {Variant("http://192.0.2.1/x"), Variant(""), Variant("/tmp/x.jpg"), Variant(""), Variant("snappic")},
         Variant(std::int32_t(-1)), PLUGIN_ERROR_BAD_ARGUMENT},
    };
    for (const auto& item : cases) {
        SetPluginLastError(0);
        EXPECT_EQ(hosted.call(item.name, item.args), item.result) << item.name;
        EXPECT_EQ(GetPluginLastError(), item.lastError) << item.name;
    }
    // The mode 9 given to pane 5 in the cases was answered with 0, yet it reads back as -1. A mode
    // outside the known ones is accepted and stored as none.
    EXPECT_EQ(hosted.control().MainWindow().GetPlayWindow(5)->GetSnapDrawMode(), -1);
}

TEST_F(IvsMethodsTest, DocumentsRoundTripOnPaneZero) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    EXPECT_EQ(hosted.call("ZVA_SetSnapLineInfo", {Variant(kLines)}), Variant(std::int32_t(0)));
    EXPECT_EQ(hosted.call("ZVA_GetSnapLineInfo"), Variant(kLines));
    // Asks the pane directly, which shows that the method wrote to pane 0 and did not just echo
    // its own input.
    EXPECT_EQ(hosted.control().MainWindow().GetPlayWindow(0)->GetSnapLineInfo(), kLines);
    // Lines and polygons are separate lists: setting the lines leaves the polygon document empty.
    EXPECT_EQ(hosted.call("ZVA_GetSnapPolygonInfo"),
              Variant("<?xml version=\"1.0\" encoding=\"utf-8\"?><SnapPolygonList/>"));
}

TEST_F(IvsMethodsTest, APickedLineIsReportedToThePage) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    ASSERT_EQ(hosted.call("ZVA_SetPlayModeType", {Variant(std::int32_t(6))}), Variant(std::int32_t(0)));
    hosted.call("ZVA_ArrangeWindow", {Variant(std::int32_t(1))});
    ASSERT_EQ(hosted.call("ZVA_SetSnapLineInfo", {Variant(kLines)}), Variant(std::int32_t(0)));
    // The first argument is the pane and the second the mode.
    ASSERT_EQ(hosted.call("ZVA_SetSnapDrawMode", {Variant(std::int32_t(0)), Variant(std::int32_t(0))}),
              Variant(std::int32_t(0)));
    // Handles the window messages queued by the calls above before the pane's rectangle is
    // measured, since the click position is computed from it.
    plat::pumpPending();
    plat::Rect pane;
    ASSERT_TRUE(plat::getWindowRect(hosted.control().MainWindow().GetPlayWindow(0)->GetHwnd(), &pane));
    // Drops the events of the setup, because the comparison at the end is against the complete
    // list.
    hosted.sink().events.clear();
    // The centre of the pane is (0.5, 0.5) in the document's coordinates, which lies on the line
    // from x 0.2 to 0.8 at y 0.5.
    const plat::Point middle{(pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2};
    plat::injectMouseDown(plat::MouseButton::Left, middle);
    plat::injectMouseUp(plat::MouseButton::Left, middle);
    // Handling one message can queue another, so pumping goes on until a pass finds nothing left.
    while (plat::pumpPending() > 0) {
    }
    // Exactly one event is expected. Its last two arguments are the id 4 and the type 2 of the
    // line in kLines.
    const std::vector<RecordedEvent> expected = {
        {3, {Variant(std::int32_t(67)), Variant(std::int32_t(4)), Variant(std::int32_t(2))}}};
    EXPECT_EQ(hosted.sink().events, expected);
}

}  // namespace
