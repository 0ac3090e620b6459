// The control's scripting surface: the table of its 113 members (the property m_iSelWnd, 111
// numbered methods and AboutBox), each with its dispatch id, name, parameter types, result type and
// handler, and the invocation that coerces the page's arguments and converts texts at the boundary.
//
// Texts. The page's strings arrive in UTF-8. A String parameter reaches its handler in the system
// code page; a Utf8String parameter is converted to the system code page and from there to UTF-8
// (what every XML parser of the control reads). A Bstr result is a text in the system code page,
// converted to UTF-8 for the page; a BstrFromUtf8 result is a UTF-8 text that is first converted to
// the system code page and from there for the page.
#pragma once

#include "control/automation_variant.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CZelvaneCtrl;

enum class ParamType : std::uint8_t { I4, Bool, String, Utf8String };
enum class ResultType : std::uint8_t { None, I4, Bool, Bstr, BstrFromUtf8 };
enum class InvokeKind : std::uint8_t { Method, PropertyGet, PropertyPut };

inline constexpr std::int32_t DISPID_SELWND = 1;
inline constexpr std::int32_t DISPID_ABOUTBOX = -552;

// The coerced arguments a handler sees, in parameter order: integers (I4 and Bool parameters) and
// texts (String and Utf8String parameters, already converted as described above).
class MethodArgs {
public:
    std::int32_t i4(std::size_t index) const { return integers_.at(index); }
    const std::string& text(std::size_t index) const { return texts_.at(index); }
    const char* cstr(std::size_t index) const { return texts_.at(index).c_str(); }

    // Built by the dispatch layer, one entry per parameter; the unused one of each pair is neutral.
    void push(std::int32_t integer, std::string text) {
        integers_.push_back(integer);
        texts_.push_back(std::move(text));
    }

private:
    std::vector<std::int32_t> integers_;
    std::vector<std::string> texts_;
};

// A handler runs the method on the control: it returns the result as the method's result type
// gives it (empty, an Int32, a Boolean, or a String in the encoding the result type names).
using MethodHandler = Variant (*)(CZelvaneCtrl& ctrl, const MethodArgs& args);

struct DispatchMember {
    std::int32_t id;
    const char* name;
    std::vector<ParamType> params;
    ResultType result;
    MethodHandler handler;  // null for the property
};

// All members in id order: the property first, then methods 2..112, then AboutBox.
std::span<const DispatchMember> DispatchMembers();
// The member of a dispatch id, or null.
const DispatchMember* FindDispatchMember(std::int32_t id);
// The dispatch id of a name, compared without regard to letter case, or nothing.
std::optional<std::int32_t> FindDispatchId(std::string_view name);

// Runs one call on the control. For a method: args are its arguments (missing trailing ones count
// as empty, extra ones are refused). For the property: no arguments to read it, one to write it.
// Returns DISPATCH_OK and the result, or a dispatch status; never throws.
std::int32_t InvokeMember(CZelvaneCtrl& ctrl, std::int32_t id, InvokeKind kind, std::span<const Variant> args,
                          Variant& result);

// The result a method gives when its operation cannot run: -1, false, the empty string or nothing.
Variant FailureValueOf(ResultType type);
