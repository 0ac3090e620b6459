// The text overlay methods: the document goes to pane 0's overlay editor whatever pane is
// selected, converted from and to the system code page, with the editor's refusals.

#include "config/last_error.h"
#include "control_test_support.h"
#include "mainwindow/main_window.h"
#include "overlay/overlay_editor.h"
#include "pane/play_window.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using MethodsOverlayTest = ControlTest;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

std::string ChannelDocument(const std::string& name, int x) {
    return kDecl + "<OSD><videoResolutionWidth>704</videoResolutionWidth><videoResolutionHeight>576"
                   "</videoResolutionHeight><channelNameOverlay><enabled>true</enabled><ChannelName>" +
           name + "</ChannelName><positionX>" + std::to_string(x) +
           "</positionX><positionY>0</positionY></channelNameOverlay></OSD>";
}

TEST_F(MethodsOverlayTest, DocumentsGoToPaneZeroAndBack) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    const std::string document = ChannelDocument("Gate \xE2\x82\xAC", 48);
    EXPECT_EQ(hosted.call("ZVA_SetTextOverlay", {Variant(document)}), Variant(std::int32_t(0)));
    EXPECT_EQ(hosted.call("ZVA_GetTextOverlay"), Variant(document));
    const OverlayList list =
        hosted.control().MainWindow().GetPlayWindow(0)->GetOverlayEditor().CopyTextOverlays();
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].x, 48);
    EXPECT_TRUE(hosted.control().MainWindow().GetPlayWindow(5)->GetOverlayEditor().CopyTextOverlays().items.empty());
}

TEST_F(MethodsOverlayTest, RefusalsSetTheLastError) {
    HostedControl hosted;
    const std::string kept = ChannelDocument("kept", 16);
    ASSERT_EQ(hosted.call("ZVA_SetTextOverlay", {Variant(kept)}), Variant(std::int32_t(0)));
    const struct {
        std::string text;
        std::int32_t error;
    } cases[] = {
        {"", PLUGIN_ERROR_BAD_ARGUMENT},
        {"<<<", PLUGIN_ERROR_XML_PARSE},
        {"<OSD/>", PLUGIN_ERROR_XML_ELEMENT},
    };
    for (const auto& c : cases) {
        SetPluginLastError(0);
        EXPECT_EQ(hosted.call("ZVA_SetTextOverlay", {Variant(c.text)}), Variant(std::int32_t(-1))) << c.text;
        EXPECT_EQ(GetPluginLastError(), c.error) << c.text;
    }
    EXPECT_EQ(hosted.call("ZVA_GetTextOverlay"), Variant(kept));
}

TEST_F(MethodsOverlayTest, TextsCrossInTheSystemCodePage) {
    HostedControl hosted;
    plat::setSystemCodePage("ISO-8859-1");
    // Under a Latin-1 system code page the editor keeps "Café" with the one byte 0xE9; the page
    // sends and receives UTF-8.
    const std::string page = ChannelDocument("Caf\xC3\xA9", 0);
    EXPECT_EQ(hosted.call("ZVA_SetTextOverlay", {Variant(page)}), Variant(std::int32_t(0)));
    const OverlayItem item =
        hosted.control().MainWindow().GetPlayWindow(0)->GetOverlayEditor().CopyTextOverlays().items.at(0);
    EXPECT_EQ(item.text, "Caf\xE9");  // the editor keeps the system code page
    EXPECT_EQ(OverlayTextLength(item.text), 4);
    EXPECT_EQ(hosted.call("ZVA_GetTextOverlay"), Variant(page));
    plat::setSystemCodePage("");
}

}  // namespace
