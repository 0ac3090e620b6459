/*
 * Checks the table that gives each scriptable member its name, id, parameter types and result
 * type, first as plain data and then through a live control. The table tests walk DispatchMembers
 * and compare it with the two lookups, FindDispatchId by name and FindDispatchMember by id. The
 * fixture tests build a HostedControl and go through Invoke with an id, or through hosted.call
 * with a name, so conversion, refusal and result types are exercised along the path a page uses.
 * The plugin's last error outlives a call, so tests that read it set a known value first.
 */
#include "config/last_error.h"
#include "control/about_box.h"
#include "control/dispatch_table.h"
#include "control_test_support.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// Works on its own copy of the text. The lambda takes unsigned char because std::tolower is
// undefined for negative values, which a plain char above 0x7F can be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

TEST(DispatchTable, NumbersMembersInTableOrder) {
    const auto members = DispatchMembers();
    // An assertion rather than an expectation, since the fixed indexes up to 112 below would run
    // past the end of a shorter table.
    ASSERT_EQ(members.size(), 113u);
    // Ids are the table position plus one: index 0 has id 1 and index 111 has id 112. Inserting a
    // member anywhere but directly before AboutBox therefore shifts the ids of those behind it.
    // The entry at index 112 is left out because it carries the fixed DISPID_ABOUTBOX.
    for (std::size_t i = 0; i < 112; ++i) EXPECT_EQ(members[i].id, std::int32_t(i + 1)) << members[i].name;
    EXPECT_EQ(members[0].name, std::string("m_iSelWnd"));
    EXPECT_EQ(members[111].name, std::string("ZVA_SetCanFullScreen"));
    EXPECT_EQ(members[112].id, DISPID_ABOUTBOX);
    EXPECT_EQ(members[112].name, std::string("AboutBox"));
    // Only the property has no handler.
    for (const DispatchMember& member : members) EXPECT_EQ(member.handler == nullptr, member.id == DISPID_SELWND);
}

TEST(DispatchTable, FindsEveryNameWhateverItsCase) {
    std::set<std::string> seen;
    for (const DispatchMember& member : DispatchMembers()) {
        const std::string name = member.name;
        // Lookup ignores case, so two names that differ only in case would be ambiguous. Lowering
        // them before the insert turns such a pair into a duplicate that the set reports.
        EXPECT_TRUE(seen.insert(lower(name)).second) << "two members named " << name;
        // A failed lookup is an empty optional, which equals no id, so a miss fails here without a
        // separate check.
        EXPECT_EQ(FindDispatchId(name), member.id);
        EXPECT_EQ(FindDispatchId(lower(name)), member.id);
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        EXPECT_EQ(FindDispatchId(upper), member.id);
        // Compares addresses, not contents: the lookup must hand out the table's own entry, and
        // DispatchMembers must expose that same storage on every call.
        EXPECT_EQ(FindDispatchMember(member.id), &member);
    }
    EXPECT_FALSE(FindDispatchId("ZVA_NoSuchMethod"));
    EXPECT_FALSE(FindDispatchId(""));
    // The trailing blank is part of the name; lookup folds case but does not trim.
    EXPECT_FALSE(FindDispatchId("ZVA_Pause "));
    EXPECT_EQ(FindDispatchMember(0), nullptr);
    // 113 would be the next running number, but the entry at that position is AboutBox with its
    // own id, so the number stays unassigned.
    EXPECT_EQ(FindDispatchMember(113), nullptr);
}

TEST(DispatchTable, ConvertsXmlTextsAtTheBoundary) {
    // The methods whose text input is an XML document read UTF-8; those that give one out give ANSI.
    const std::set<std::string> utf8In = {
        "SetLocalConfig",     "SetServerInfo",    "ZVA_SetLocalConfig", "ZVA_CheckPluginUpdate",
        "ZVA_SetRegionInfo",  "ZVA_ExportDeviceLog", "ZVA_SetTextOverlay", "ZVA_SetSpecialInfo",
        "ZVA_FECSetPreset",   "ZVA_StartFECCruise", "ZVA_SetSnapLineInfo", "ZVA_SetSnapPolygonInfo"};
    const std::set<std::string> ansiOut = {
        "GetLocalConfig",     "ZVA_GetLocalConfig",   "ZVA_GetRegionInfo",    "ZVA_GetTextOverlay",
        "ZVA_GetSpecialInfo", "ZVA_FECGetPreset",     "ZVA_FECGetBoxPosList", "ZVA_GetSnapLineInfo",
        "ZVA_GetSnapPolygonInfo"};
    for (const DispatchMember& member : DispatchMembers()) {
        // One marked parameter is enough, and the others may stay plain: ZVA_ExportDeviceLog takes
        // a Utf8String followed by a String and an I4.
        const bool marked = std::count(member.params.begin(), member.params.end(), ParamType::Utf8String) > 0;
        // Comparing two truth values checks both directions: a listed method without the mark
        // fails, and so does a marked method that is not listed. A new XML method has to be added
        // to the set as well as to the table.
        EXPECT_EQ(marked, utf8In.count(member.name) == 1) << member.name;
        EXPECT_EQ(member.result == ResultType::BstrFromUtf8, ansiOut.count(member.name) == 1) << member.name;
    }
}

TEST(DispatchTable, KeepsTheParametersOfTheWiderMethods) {
    const struct {
        const char* name;
        std::vector<ParamType> params;
        ResultType result;
    } rows[] = {
        {"ZVA_Play", {ParamType::String, ParamType::String, ParamType::I4, ParamType::String, ParamType::String},
         ResultType::I4},
        {"ZVA_StartUpgradeEx",
         {ParamType::String, ParamType::String, ParamType::String, ParamType::String, ParamType::String, ParamType::I4},
         ResultType::I4},
        {"ZVA_ExportDeviceLog", {ParamType::Utf8String, ParamType::String, ParamType::I4}, ResultType::I4},
        {"ZVA_SetOriginalString", {ParamType::String, ParamType::Bool, ParamType::String}, ResultType::I4},
        {"ZVA_FullScreenDisplay", {ParamType::Bool}, ResultType::I4},
        {"ZVA_SetZeroChanInfo", {ParamType::I4, ParamType::I4, ParamType::I4}, ResultType::I4},
        {"AddFileList", {ParamType::String, ParamType::I4}, ResultType::Bool},
        {"GetFileVersion", {ParamType::String, ParamType::String}, ResultType::Bstr},
        {"ZVA_DisableZoom", {ParamType::I4}, ResultType::None},
    };
    for (const auto& row : rows) {
        // The id is dereferenced at once, so a name in the rows must exist in the table; the
        // assertion below covers only the second lookup.
        const DispatchMember* member = FindDispatchMember(*FindDispatchId(row.name));
        ASSERT_NE(member, nullptr) << row.name;
        // Compares the whole list, so the number, order and kind of the parameters all count.
        EXPECT_EQ(member->params, row.params) << row.name;
        EXPECT_EQ(member->result, row.result) << row.name;
    }
}

using DispatchTest = ControlTest;

// Runs each method in turn on one control, so a method also has to cope with the state left by
// those before it. No arguments are passed, which shows that a short argument list is not an error
// for methods.
TEST_F(DispatchTest, EveryMethodAnswersWithItsResultTypeWhenCalledWithoutArguments) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    for (const DispatchMember& member : DispatchMembers()) {
        // The property has no handler to call; it is reached through PropertyGet and PropertyPut
        // instead.
        if (member.id == DISPID_SELWND) continue;
        Variant result;
        ASSERT_EQ(hosted.control().Invoke(member.id, InvokeKind::Method, {}, result), DISPATCH_OK) << member.name;
        switch (member.result) {
            case ResultType::None: EXPECT_TRUE(result.isEmpty()) << member.name; break;
            case ResultType::I4: EXPECT_EQ(result.type(), Variant::Type::Int32) << member.name; break;
            case ResultType::Bool: EXPECT_EQ(result.type(), Variant::Type::Boolean) << member.name; break;
            // Both text results arrive as a String variant. The code page conversion changes only
            // the bytes, so the type cannot tell the two apart.
            case ResultType::Bstr:
            case ResultType::BstrFromUtf8: EXPECT_EQ(result.type(), Variant::Type::String) << member.name; break;
        }
    }
    // The loop has also invoked AboutBox. Its window is destroyed here so that it does not stay
    // open for the tests that follow.
    if (AboutBoxWindow()) plat::destroyWindow(AboutBoxWindow());
}

TEST_F(DispatchTest, RefusesCallsThatDoNotFitTheMember) {
    HostedControl hosted;
    CZelvaneCtrl& control = hosted.control();
    // Starts with a value no refused call would produce, so the isEmpty check below proves that
    // Invoke clears the result even when it refuses.
    Variant result = Variant(std::int32_t(99));
    const Variant tooMany[] = {Variant(std::int32_t(1)), Variant(std::int32_t(2))};
    EXPECT_EQ(control.Invoke(*FindDispatchId("ArrangeWindow"), InvokeKind::Method, tooMany, result),
              DISPATCH_E_BAD_PARAM_COUNT);
    EXPECT_TRUE(result.isEmpty());
    // One argument passes the count check, so this call gets as far as the conversion, where
    // "four" is not a number.
    const Variant text[] = {Variant("four")};
    EXPECT_EQ(control.Invoke(*FindDispatchId("ArrangeWindow"), InvokeKind::Method, text, result),
              DISPATCH_E_TYPE_MISMATCH);
    // 1e12 is a number but lies far above the 32-bit maximum of 2147483647, so the answer is
    // overflow and not a type mismatch.
    const Variant huge[] = {Variant(1e12)};
    EXPECT_EQ(control.Invoke(*FindDispatchId("ZVA_Stop"), InvokeKind::Method, huge, result), DISPATCH_E_OVERFLOW);
    EXPECT_EQ(control.Invoke(4711, InvokeKind::Method, {}, result), DISPATCH_E_MEMBER_NOT_FOUND);
    // The id is known here but the kind of access is wrong. The answer is the same as for the
    // unknown id 4711.
    EXPECT_EQ(control.Invoke(*FindDispatchId("ZVA_Stop"), InvokeKind::PropertyGet, {}, result),
              DISPATCH_E_MEMBER_NOT_FOUND);
    EXPECT_EQ(control.Invoke(*FindDispatchId("ZVA_Stop"), InvokeKind::PropertyPut, text, result),
              DISPATCH_E_MEMBER_NOT_FOUND);
    // A refused call never reaches the method: the layout stays.
    EXPECT_EQ(control.m_lWndType, 1);
}

TEST_F(DispatchTest, MissingArgumentsCountAsEmpty) {
    HostedControl hosted;
    SetPluginLastError(0);
    EXPECT_EQ(hosted.call("ZVA_SetSnapLineInfo"), Variant(std::int32_t(-1)));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    SetPluginLastError(0);
    // An argument that is passed but empty gives the same refusal as one left out altogether.
    EXPECT_EQ(hosted.call("ZVA_SetTextOverlay", {Variant()}), Variant(std::int32_t(-1)));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    // The second of the two text parameters is missing; the call still runs and answers with an
    // empty text.
    EXPECT_EQ(hosted.call("GetFileVersion", {Variant("libzelvane.so")}), Variant(""));
}

TEST_F(DispatchTest, PropertyIsClampedAndMarksTheControlModified) {
    HostedControl hosted;
    CZelvaneCtrl& control = hosted.control();
    // Has to come before the first write, since the puts below are what set the flag.
    EXPECT_FALSE(control.IsModified());
    // The stored value is held within 0 to 15: -3 becomes 0, while 16 and 20 become 15. Conversion
    // to an integer comes before the clamp, so the text "7" is stored as 7 and true as 1.
    const struct {
        Variant written;
        std::int32_t stored;
    } cases[] = {{Variant(std::int32_t(-3)), 0}, {Variant(std::int32_t(20)), 15}, {Variant(std::int32_t(16)), 15},
                 {Variant(std::int32_t(15)), 15}, {Variant("7"), 7},            {Variant(true), 1}};
    for (const auto& item : cases) {
        Variant result;
        const Variant args[] = {item.written};
        ASSERT_EQ(control.Invoke(DISPID_SELWND, InvokeKind::PropertyPut, args, result), DISPATCH_OK);
        ASSERT_EQ(control.Invoke(DISPID_SELWND, InvokeKind::PropertyGet, {}, result), DISPATCH_OK);
        EXPECT_EQ(result, Variant(item.stored));
    }
    EXPECT_TRUE(control.IsModified());
    Variant result;
    // A put without a value is refused, whereas a method treats a missing argument as empty.
    EXPECT_EQ(control.Invoke(DISPID_SELWND, InvokeKind::PropertyPut, {}, result), DISPATCH_E_BAD_PARAM_COUNT);
    const Variant bad[] = {Variant("x")};
    EXPECT_EQ(control.Invoke(DISPID_SELWND, InvokeKind::PropertyPut, bad, result), DISPATCH_E_TYPE_MISMATCH);
    // The last accepted write was true, stored as 1. Reading 1 here shows that neither refused put
    // changed the property.
    EXPECT_EQ(control.GetSelWnd(), 1);
}

TEST_F(DispatchTest, FisheyeMethodsReachTheMainWindowsFisheyeHandling) {
    HostedControl hosted;
    // Fisheye handling is off: the commands refuse without touching the last error.
    const struct {
        const char* name;
        std::vector<Variant> args;
        // The failure value follows the result type: false for a Bool, -1 for an I4 and an empty
        // text for a string.
        Variant failure;
    } cases[] = {
        {"ZVA_FECSetPreset", {Variant("<a/>")}, Variant(false)},
        {"ZVA_FECPTZ", {Variant(std::int32_t(2)), Variant(std::int32_t(3))}, Variant(std::int32_t(-1))},
        {"ZVA_FECZoomOut", {Variant(std::int32_t(1))}, Variant(std::int32_t(-1))},
        {"ZVA_StartFECScan", {Variant(std::int32_t(1))}, Variant(std::int32_t(-1))},
        {"ZVA_StopFECCruise", {}, Variant(std::int32_t(-1))},
        {"ZVA_FECGetPreset", {}, Variant("")},
    };
    for (const auto& item : cases) {
        SetPluginLastError(0);
        EXPECT_EQ(hosted.call(item.name, item.args), item.failure) << item.name;
        EXPECT_EQ(GetPluginLastError(), 0) << item.name;
    }
    // The box list always lists boxes 1 to 9.
    const Variant list = hosted.call("ZVA_FECGetBoxPosList");
    // Box 9 is looked for with a zero position, so the list is complete even while fisheye
    // handling is off.
    EXPECT_NE(list.string().find("<id>9</id><xPoint>0.000000</xPoint>"), std::string::npos) << list.string();
    hosted.call("ZVA_SetCorrectionType", {Variant(std::int32_t(0))});
    hosted.call("ZVA_SetPlaceType", {Variant(std::int32_t(2))});
    // The place type goes in as 2 and reads back as 3 after correction type 0, so the stored
    // number is not simply the argument.
    EXPECT_EQ(hosted.control().MainWindow().GetPlaceType(), 3);
}

TEST_F(DispatchTest, ReturnsTheLastError) {
    HostedControl hosted;
    SetPluginLastError(603);
    // Read twice, with another call between: neither reading the error nor GetFileVersion resets
    // it, so 603 is still there the second time.
    EXPECT_EQ(hosted.call("ZVA_GetLastError"), Variant(std::int32_t(603)));
    EXPECT_EQ(hosted.call("GetFileVersion", {Variant("a"), Variant("b")}), Variant(""));
    EXPECT_EQ(hosted.call("ZVA_GetLastError"), Variant(std::int32_t(603)));
}

TEST_F(DispatchTest, EngineCallsWithoutAnEngineFailWith600) {
    // The test program's folder holds no engine: the module started in the "no engine" state.
    HostedControl hosted;
    const struct {
        const char* name;
        std::vector<Variant> args;
        Variant expected;
    } cases[] = {
        {"CloseSound", {}, Variant(std::int32_t(-1))},
        {"ZVA_CloseSound", {}, Variant(std::int32_t(-1))},
        // An empty file name goes to the engine as it stands (a named file must be a local one).
        {"ZVA_UploadFile", {Variant("a"), Variant("b"), Variant(""), Variant("d"), Variant(std::int32_t(1))},
         Variant(std::int32_t(-1))},
        {"ZVA_GetInfo", {Variant(std::int32_t(0))}, Variant("")},
        {"ZVA_GetIpcImportErrorInfo", {}, Variant("")},
    };
    for (const auto& item : cases) {
        // Reset for each case, so that the error found afterwards comes from this call and not
        // from the one before.
        SetPluginLastError(0);
        EXPECT_EQ(hosted.call(item.name, item.args), item.expected) << item.name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_NO_ENGINE) << item.name;
    }
    // Any other information type asks nobody.
    SetPluginLastError(0);
    // Type 0 and type 1 both answer with an empty text. The last error tells them apart: 600 for
    // type 0, untouched for type 1.
    EXPECT_EQ(hosted.call("ZVA_GetInfo", {Variant(std::int32_t(1))}), Variant(""));
    EXPECT_EQ(GetPluginLastError(), 0);
}

// Texts reach the methods as C strings: a name holding a NUL was once cut there and the call
// reported success for the cut name. Such calls are refused with last error 5 and never run.
TEST_F(DispatchTest, TextsHoldingANulAreRefusedWithLastError5) {
    HostedControl hosted;
    // The length has to be given. Built from the literal alone, the string would end at the NUL
    // and be empty, and the cases would test nothing.
    const std::string nul("\0", 1);
    const std::string settings = "<?xml version=\"1.0\"?><LocalConfigInfo><StreamType>2</StreamType></LocalConfigInfo>";
    const struct {
        const char* name;
        std::vector<Variant> args;
        // SetServerInfo has no result, so its refusal is an empty variant and shows only in the
        // last error.
        Variant failure;
    } cases[] = {
        {"ZVA_SetLocalConfig", {Variant(settings + nul + "junk")}, Variant(false)},
        {"ZVA_OpenDirectory", {Variant(TestHome() + nul + "/elsewhere")}, Variant(std::int32_t(-1))},
        {"ZVA_StartSave", {Variant(std::int32_t(0)), Variant("clip" + nul + ".sh")}, Variant(std::int32_t(-1))},
        {"ZVA_ImportDeviceConfig", {Variant("http://device/config"), Variant(""), Variant("a" + nul + "b")},
         Variant(std::int32_t(-1))},
        {"GetFileVersion", {Variant("a" + nul), Variant("b")}, Variant("")},
        {"SetServerInfo", {Variant(nul)}, Variant()},
    };
    for (const auto& item : cases) {
        SetPluginLastError(0);
        EXPECT_EQ(hosted.call(item.name, item.args), item.failure) << item.name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << item.name;
    }
    // The settings were not applied.
    EXPECT_EQ(hosted.call("ZVA_GetLocalConfig").string().find("<StreamType>2<"), std::string::npos);
    // Without the NUL the same call goes through.
    EXPECT_EQ(hosted.call("ZVA_SetLocalConfig", {Variant(settings)}), Variant(true));
}

}  // namespace
