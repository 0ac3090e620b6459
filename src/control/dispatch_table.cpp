/*
 * Carries a script call from a name or id to a handler on the control and brings the result back.
 * One fixed table drives it all: a name is looked up to get an id, the id selects a row, the row's
 * parameter types steer the coercion of the arguments, and its result type shapes what the page
 * receives. Problems are reported in two ways: a dispatch status when the call does not fit its
 * row or an exception is caught, and DISPATCH_OK with the method's failure value when a text
 * argument is refused. The table is built once and only read afterwards.
 */
#include "control/dispatch_table.h"

#include "config/last_error.h"
#include "control/method_handlers.h"
#include "control/zelvane_ctrl.h"
#include "platform/codepage.h"

#include <exception>
#include <strings.h>

namespace {

using P = ParamType;
using R = ResultType;
namespace h = handlers;

// Ids follow table order from 1; AboutBox keeps its fixed id.
const std::vector<DispatchMember>& table() {
    // Built on the first call and kept until the program ends, so pointers and spans into it stay
    // valid. Several names may share one handler: ZVA_Pasue (29) and ZVA_Pause (62) both run
    // h::Pause, and three capture names run h::JPEGCapturePicture. A row's parameter list must
    // agree with the indexes its handler reads, because MethodArgs holds one entry per listed
    // parameter and throws for an index beyond them.
    static const std::vector<DispatchMember> members = {
        {1, "m_iSelWnd", {}, R::I4, nullptr},
        {2, "GetLocalConfig", {}, R::BstrFromUtf8, h::GetLocalConfig},
        {3, "SetLocalConfig", {P::Utf8String}, R::Bool, h::SetLocalConfig},
        {4, "StartRealPlay", {P::I4, P::I4}, R::I4, h::StartRealPlay},
        {5, "SetServerInfo", {P::Utf8String}, R::None, h::SetServerInfo},
        {6, "StopRealPlay", {P::I4}, R::I4, h::StopRealPlay},
        {7, "StartRealPlayAll", {}, R::None, h::StartRealPlayAll},
        {8, "StartRecord", {P::I4, P::String}, R::I4, h::StartRecord},
        {9, "StopRecord", {P::I4}, R::I4, h::StopRecord},
        {10, "StopRealPlayAll", {}, R::None, h::StopRealPlayAll},
        {11, "JPEGCapturePicture", {P::I4, P::String}, R::I4, h::JPEGCapturePicture},
        {12, "StartRecordAll", {}, R::None, h::StartRecordAll},
        {13, "StopRecordAll", {}, R::None, h::StopRecordAll},
        {14, "ArrangeWindow", {P::I4}, R::None, h::ArrangeWindow},
        {15, "Frontpage", {}, R::None, h::Frontpage},
        {16, "Nextpage", {}, R::None, h::Nextpage},
        {17, "OpenSound", {P::I4}, R::I4, h::OpenSound},
        {18, "CloseSound", {}, R::I4, h::CloseSound},
        {19, "SetVolume", {P::I4, P::I4}, R::I4, h::SetVolume},
        {20, "GetFileVersion", {P::String, P::String}, R::Bstr, h::GetFileVersion},
        {21, "SetActivexType", {P::I4}, R::None, h::SetActivexType},
        {22, "ZVA_ArrangeWindow", {P::I4}, R::None, h::ArrangeWindow},
        {23, "ZVA_GetLocalConfig", {}, R::BstrFromUtf8, h::GetLocalConfig},
        {24, "ZVA_SetLocalConfig", {P::Utf8String}, R::Bool, h::SetLocalConfig},
        {25, "ZVA_CheckPluginUpdate", {P::Utf8String}, R::Bool, h::CheckPluginUpdate},
        {26, "ZVA_CapturePicture", {P::I4, P::String}, R::I4, h::JPEGCapturePicture},
        {27, "ZVA_Play", {P::String, P::String, P::I4, P::String, P::String}, R::I4, h::Play},
        {28, "ZVA_Stop", {P::I4}, R::I4, h::Stop},
        {29, "ZVA_Pasue", {P::I4}, R::I4, h::Pause},
        {30, "ZVA_Resume", {P::I4}, R::I4, h::Resume},
        {31, "ZVA_Fast", {P::I4}, R::I4, h::Fast},
        {32, "ZVA_Slow", {P::I4}, R::I4, h::Slow},
        {33, "ZVA_FrameForward", {P::I4}, R::I4, h::FrameForward},
        {34, "ZVA_GetPlayedTime", {P::I4}, R::I4, h::GetPlayedTime},
        {35, "ZVA_GetOSDTime", {P::I4}, R::I4, h::GetOSDTime},
        {36, "ZVA_ChangeRange", {P::I4, P::String, P::String}, R::I4, h::ChangeRange},
        {37, "ZVA_JPEGCapture", {P::I4, P::String}, R::I4, h::JPEGCapturePicture},
        {38, "ZVA_StartSave", {P::I4, P::String}, R::I4, h::StartSave},
        {39, "ZVA_StopSave", {P::I4}, R::I4, h::StopSave},
        {40, "ZVA_OpenSound", {P::I4}, R::I4, h::PaneOpenSound},
        {41, "ZVA_CloseSound", {}, R::I4, h::CloseSound},
        {42, "ZVA_GetVolume", {P::I4}, R::I4, h::PaneGetVolume},
        {43, "ZVA_SetVolume", {P::I4, P::I4}, R::I4, h::PaneSetVolume},
        {44, "ZVA_StartDownload", {P::String, P::String, P::String, P::String}, R::I4, h::StartDownload},
        {45, "ZVA_StartDownloadEx", {P::String, P::String, P::String, P::String, P::String}, R::I4,
         h::StartDownloadEx},
        {46, "ZVA_StopDownload", {P::I4}, R::I4, h::StopDownload},
        {47, "ZVA_GetDownloadProgress", {P::I4}, R::I4, h::GetDownloadProgress},
        {48, "ZVA_GetDownloadStatus", {P::I4}, R::I4, h::GetDownloadStatus},
        {49, "ZVA_ChangeSaveFilePath", {P::I4}, R::Bstr, h::ChangeSaveFilePath},
        {50, "ZVA_OpenFileBrowser", {P::I4, P::String}, R::Bstr, h::OpenFileBrowser},
        {51, "ZVA_GetRegionInfo", {}, R::BstrFromUtf8, h::GetRegionInfo},
        {52, "ZVA_SetRegionInfo", {P::Utf8String}, R::I4, h::SetRegionInfo},
        {53, "ZVA_SetDrawStatus", {P::I4}, R::I4, h::SetDrawStatus},
        {54, "ZVA_ClearRegion", {}, R::I4, h::ClearRegion},
        {55, "ZVA_SetPlayModeType", {P::I4}, R::I4, h::SetPlayModeType},
        {56, "ZVA_StartUpgrade", {P::String, P::String, P::String, P::String}, R::I4, h::StartUpgrade},
        {57, "ZVA_StartUpgradeEx", {P::String, P::String, P::String, P::String, P::String, P::I4}, R::I4,
         h::StartUpgradeEx},
        {58, "ZVA_StopUpgrade", {}, R::I4, h::StopUpgrade},
        {59, "ZVA_UpgradeStatus", {}, R::I4, h::UpgradeStatus},
        {60, "ZVA_UpgradeProgress", {}, R::I4, h::UpgradeProgress},
        {61, "ZVA_GetLastError", {}, R::I4, h::GetLastError},
        {62, "ZVA_Pause", {P::I4}, R::I4, h::Pause},
        {63, "ZVA_ExportDeviceLog", {P::Utf8String, P::String, P::I4}, R::I4, h::ExportDeviceLog},
        {64, "ZVA_ExportDeviceConfig", {P::String, P::String, P::String, P::I4}, R::I4, h::ExportDeviceConfig},
        {65, "ZVA_ImportDeviceConfig", {P::String, P::String, P::String, P::I4}, R::I4, h::ImportDeviceConfig},
        {66, "ZVA_SetTextOverlay", {P::Utf8String}, R::I4, h::SetTextOverlay},
        {67, "ZVA_GetTextOverlay", {}, R::BstrFromUtf8, h::GetTextOverlay},
        {68, "ZVA_StartVoiceTalk", {P::String, P::String, P::String, P::String, P::I4}, R::I4, h::StartVoiceTalk},
        {69, "ZVA_StopVoiceTalk", {}, R::I4, h::StopVoiceTalk},
        {70, "ZVA_UploadFile", {P::String, P::String, P::String, P::String, P::I4}, R::I4, h::UploadFile},
        {71, "ZVA_SetSpecialInfo", {P::Utf8String, P::I4}, R::I4, h::SetSpecialInfo},
        {72, "ZVA_GetSpecialInfo", {P::I4}, R::BstrFromUtf8, h::GetSpecialInfo},
        {73, "ZVA_FullScreenDisplay", {P::Bool}, R::I4, h::FullScreenDisplay},
        {74, "ZVA_GetIpcImportErrorInfo", {}, R::Bstr, h::GetIpcImportErrorInfo},
        {75, "ZVA_ArrangeFECWindow", {P::I4, P::String}, R::None, h::ArrangeFECWindow},
        {76, "ZVA_StartFECScan", {P::I4}, R::I4, h::StartFECScan},
        {77, "ZVA_StopFECScan", {}, R::I4, h::StopFECScan},
        {78, "ZVA_SetCorrectionType", {P::I4}, R::None, h::SetCorrectionType},
        {79, "ZVA_SetPlaceType", {P::I4}, R::None, h::SetPlaceType},
        {80, "ZVA_FECZoomIn", {P::I4}, R::I4, h::FECZoomIn},
        {81, "ZVA_FECZoomOut", {P::I4}, R::I4, h::FECZoomOut},
        {82, "ZVA_FECPTZ", {P::I4, P::I4}, R::I4, h::FECPTZ},
        {83, "ZVA_FECGetPreset", {}, R::BstrFromUtf8, h::FECGetPreset},
        {84, "ZVA_FECSetPreset", {P::Utf8String}, R::Bool, h::FECSetPreset},
        {85, "ZVA_StartFECCruise", {P::Utf8String}, R::I4, h::StartFECCruise},
        {86, "ZVA_StopFECCruise", {}, R::I4, h::StopFECCruise},
        {87, "ZVA_FECGetBoxPosList", {}, R::BstrFromUtf8, h::FECGetBoxPosList},
        {88, "AddFileList", {P::String, P::I4}, R::Bool, h::AddFileList},
        {89, "repaint", {}, R::None, h::Repaint},
        {90, "clearWndFileList", {P::I4}, R::None, h::ClearWndFileList},
        {91, "setMidLineTime", {P::String}, R::None, h::SetMidLineTime},
        {92, "GetPlayBackTime", {}, R::Bstr, h::GetPlayBackTime},
        {93, "GetMouseDown", {}, R::Bool, h::GetMouseDown},
        {94, "SetSpantype", {P::I4}, R::None, h::SetSpantype},
        {95, "ZVA_EnableZoom", {P::I4, P::I4}, R::I4, h::EnableZoom},
        {96, "ZVA_DisableZoom", {P::I4}, R::None, h::DisableZoom},
        {97, "ZVA_SetZeroChanInfo", {P::I4, P::I4, P::I4}, R::I4, h::SetZeroChanInfo},
        {98, "ZVA_ReversePlay", {P::String, P::String, P::I4, P::String, P::String}, R::I4, h::ReversePlay},
        {99, "ZVA_GetInfo", {P::I4}, R::Bstr, h::GetInfo},
        {100, "ZVA_SetOriginalString", {P::String, P::Bool, P::String}, R::I4, h::SetOriginalString},
        {101, "ZVA_GetEncryptString", {}, R::Bstr, h::GetEncryptString},
        {102, "ZVA_SetSnapLineInfo", {P::Utf8String}, R::I4, h::SetSnapLineInfo},
        {103, "ZVA_GetSnapLineInfo", {}, R::BstrFromUtf8, h::GetSnapLineInfo},
        {104, "ZVA_SetSnapPolygonInfo", {P::Utf8String}, R::I4, h::SetSnapPolygonInfo},
        {105, "ZVA_SetSnapDrawMode", {P::I4, P::I4}, R::I4, h::SetSnapDrawMode},
        {106, "ZVA_GetSnapPolygonInfo", {}, R::BstrFromUtf8, h::GetSnapPolygonInfo},
        {107, "ZVA_ClearSnapInfo", {P::I4}, R::I4, h::ClearSnapInfo},
        {108, "ZVA_StartSnapPicDownLoad", {P::String, P::String, P::String, P::String, P::String}, R::I4,
         h::StartSnapPicDownLoad},
        {109, "ZVA_SnapLoadImage", {P::String}, R::I4, h::SnapLoadImage},
        {110, "ZVA_OpenDirectory", {P::String}, R::I4, h::OpenDirectory},
        {111, "ZVA_DelSnapTestPic", {}, R::I4, h::DelSnapTestPic},
        {112, "ZVA_SetCanFullScreen", {P::I4}, R::I4, h::SetCanFullScreen},
        {DISPID_ABOUTBOX, "AboutBox", {}, R::None, h::AboutBox},
    };
    return members;
}

// One argument, coerced to its parameter and converted to what the handler reads.
std::int32_t convertArgument(const Variant& value, ParamType type, MethodArgs& out) {
    // Each successful case pushes exactly one entry, with a neutral value in the half it does not
    // use. That keeps index i of both the integers and the texts on parameter i, which handlers
    // and the NUL check in InvokeMember rely on. A failed coercion returns before pushing.
    switch (type) {
        case ParamType::I4: {
            std::int32_t number = 0;
            if (const std::int32_t status = CoerceToInt32(value, number); status != DISPATCH_OK) return status;
            out.push(number, {});
            return DISPATCH_OK;
        }
        case ParamType::Bool: {
            std::int32_t flag = 0;
            if (const std::int32_t status = CoerceToBool(value, flag); status != DISPATCH_OK) return status;
            out.push(flag, {});
            return DISPATCH_OK;
        }
        case ParamType::String:
        case ParamType::Utf8String: {
            std::string text;
            if (const std::int32_t status = CoerceToString(value, text); status != DISPATCH_OK) return status;
            // The page's text becomes a text of the system code page, as the method receives it ...
            std::string local = plat::utf8ToLocal(text);
            // ... and a method that parses XML turns it into UTF-8 again.
            if (type == ParamType::Utf8String) local = plat::localToUtf8(local);
            out.push(0, std::move(local));
            return DISPATCH_OK;
        }
    }
    return DISPATCH_E_TYPE_MISMATCH;
}

// The handler's result as the page receives it.
Variant convertResult(const Variant& value, ResultType type) {
    switch (type) {
        case ResultType::None: return {};
        case ResultType::I4: {
            // The coercion status is ignored on purpose of the preset: on failure CoerceToInt32
            // leaves number alone, so a handler result of "abc" reaches the page as -1. An Empty
            // result is no failure and becomes 0, so a handler that wants to signal an error has
            // to return -1 itself.
            std::int32_t number = -1;
            CoerceToInt32(value, number);
            return Variant(number);
        }
        case ResultType::Bool: {
            // Works like the integer case: a result that cannot be read as a boolean leaves the
            // preset 0, and the page gets false.
            std::int32_t flag = 0;
            CoerceToBool(value, flag);
            return Variant(flag != 0);
        }
        case ResultType::Bstr:
        case ResultType::BstrFromUtf8: {
            std::string text;
            CoerceToString(value, text);  // an empty value gives the empty string, never nothing
            // This step brings a UTF-8 result to the same starting point as a Bstr result, a text
            // in the system code page, so that the one conversion below serves both.
            if (type == ResultType::BstrFromUtf8) text = plat::utf8ToLocal(text);
            return Variant(plat::localToUtf8(text));
        }
    }
    return {};
}

}  // namespace

std::span<const DispatchMember> DispatchMembers() { return table(); }

// Scans the rows by their id field, not by position, so the negative AboutBox id needs no special
// case. The pointer refers to the static table and must not be freed; ids without a row, such as 0
// or 113, give null.
const DispatchMember* FindDispatchMember(std::int32_t id) {
    for (const DispatchMember& member : table()) {
        if (member.id == id) return &member;
    }
    return nullptr;
}

std::optional<std::int32_t> FindDispatchId(std::string_view name) {
    for (const DispatchMember& member : table()) {
        const std::string_view candidate(member.name);
        // The view need not end in a NUL, so the lengths are compared first and the comparison is
        // bounded by them. This also rules out prefix matches: "ZVA_Play" does not hit "ZVA_PlayX"
        // or the reverse, while "aboutbox" finds AboutBox and gives -552.
        if (candidate.size() == name.size() && strncasecmp(candidate.data(), name.data(), name.size()) == 0) {
            return member.id;
        }
    }
    return std::nullopt;
}

// Gives a value of the type the page expects from the method, so a refused call looks to the
// script like an operation that failed. This differs from sending an Empty value through
// convertResult, which gives 0 for an I4 method where this gives -1.
Variant FailureValueOf(ResultType type) {
    switch (type) {
        case ResultType::None: return {};
        case ResultType::I4: return Variant(std::int32_t(-1));
        case ResultType::Bool: return Variant(false);
        case ResultType::Bstr:
        case ResultType::BstrFromUtf8: return Variant(std::string());
    }
    return {};
}

// Checks run from the outside in: the member, the kind of call, the number of arguments, then each
// argument's type and content. The handler is reached only after all of them pass, so a refused
// call has no effect on the control through its handler.
std::int32_t InvokeMember(CZelvaneCtrl& ctrl, std::int32_t id, InvokeKind kind, std::span<const Variant> args,
                          Variant& result) {
    // Cleared before anything can return, so a caller that reuses its Variant does not see the
    // previous call's value beside an error status.
    result = Variant();
    const DispatchMember* member = FindDispatchMember(id);
    if (!member) return DISPATCH_E_MEMBER_NOT_FOUND;
    try {
        // The property must be dealt with before the general path, since its row has a null
        // handler that would otherwise be called.
        if (member->id == DISPID_SELWND) {
            // Reading the property is also allowed as a call without arguments.
            if (kind == InvokeKind::PropertyGet || kind == InvokeKind::Method) {
                if (!args.empty()) return DISPATCH_E_BAD_PARAM_COUNT;
                result = Variant(ctrl.GetSelWnd());
                return DISPATCH_OK;
            }
            // What is left here is a property write, which takes exactly one value. It is coerced
            // like a method argument: "3" selects 3, while "abc" returns a type mismatch and
            // leaves the selection as it was. The result stays empty.
            if (args.size() != 1) return DISPATCH_E_BAD_PARAM_COUNT;
            std::int32_t value = 0;
            if (const std::int32_t status = CoerceToInt32(args[0], value); status != DISPATCH_OK) return status;
            ctrl.SetSelWnd(value);
            return DISPATCH_OK;
        }
        // Methods cannot be read or written as properties; such an attempt is answered as if the
        // member did not exist.
        if (kind != InvokeKind::Method) return DISPATCH_E_MEMBER_NOT_FOUND;
        // Only surplus arguments are an error. StartRealPlay has two parameters: three arguments
        // are refused here, while a single one is accepted and the loop below supplies the second.
        if (args.size() > member->params.size()) return DISPATCH_E_BAD_PARAM_COUNT;
        MethodArgs converted;
        bool holdsNul = false;
        // Runs over the parameters, not the arguments, so that the handler finds an entry for
        // every parameter in its row even when the script passed fewer.
        for (std::size_t i = 0; i < member->params.size(); ++i) {
            // An empty value stands in for an omitted argument and coerces to 0, false or the
            // empty string. A handler therefore cannot tell an omitted argument from one passed as
            // Empty.
            const Variant missing;
            const Variant& value = i < args.size() ? args[i] : missing;
            if (const std::int32_t status = convertArgument(value, member->params[i], converted);
                status != DISPATCH_OK) {
                return status;
            }
            const bool text = member->params[i] == ParamType::String || member->params[i] == ParamType::Utf8String;
            // Looks at the converted text, which is what the handler would read. The finding is
            // only remembered here, so a later argument that cannot be coerced still ends the call
            // with its own status.
            holdsNul = holdsNul || (text && converted.text(i).find('\0') != std::string::npos);
        }
        // The methods read their texts up to the first NUL: a file name or document holding one
        // would be cut silently and the cut one used. Such a call is refused as a bad argument.
        if (holdsNul) {
            // The call itself counts as answered: the reason goes into the plugin's last error and
            // the page receives the failure value, for example -1 from StartRecord or false from
            // SetLocalConfig. The handler is not run.
            SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
            result = FailureValueOf(member->result);
            return DISPATCH_OK;
        }
        // The result conversion sits inside the try block along with the handler, so an allocation
        // failure while converting a long text is also turned into a status.
        result = convertResult(member->handler(ctrl, converted), member->result);
        return DISPATCH_OK;
    } catch (const std::exception&) {
        // Out of memory for a huge text and the like: the page gets an error, the control lives on.
        result = Variant();
        // Only the result is reset. Whatever the handler had already changed on the control before
        // it threw stays changed, so this status does not mean that nothing happened.
        return DISPATCH_E_EXCEPTION;
    }
}
