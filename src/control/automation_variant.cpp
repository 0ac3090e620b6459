/*
 * Turns a dynamically typed script value into an integer, a 0 or 1 flag, or text, and reports by
 * status whether that worked. Text meant as a number passes through one strict decimal parser, and
 * doubles and parsed text then share one rounding and range check, so 2.5 and "2.5" give the same
 * integer. On a mismatch or overflow the output is left as the caller set it, which lets a caller
 * preload a fallback. The functions keep no state between calls.
 */
#include "control/automation_variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>

const char* DispatchStatusText(std::int32_t status) {
    switch (status) {
        case DISPATCH_OK: return "ok";
        case DISPATCH_E_MEMBER_NOT_FOUND: return "member not found";
        case DISPATCH_E_TYPE_MISMATCH: return "type mismatch";
        case DISPATCH_E_UNKNOWN_NAME: return "unknown name";
        case DISPATCH_E_OVERFLOW: return "overflow";
        case DISPATCH_E_BAD_PARAM_COUNT: return "bad parameter count";
        case DISPATCH_E_EXCEPTION: return "the member failed";
        default: return "error";
    }
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the whole text as one number. False when anything but blanks surrounds it.
bool parseNumber(const std::string& text, double& out) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    // Blank text is not a number: "" is a type mismatch for an integer, while an Empty value
    // coerces to 0.
    if (begin == end) return false;
    const std::string trimmed = text.substr(begin, end - begin);
    // Only plain decimal forms: no hexadecimal, no infinity or NaN words.
    for (char c : trimmed) {
        const bool allowed = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
        if (!allowed) return false;
    }
    errno = 0;
    char* stop = nullptr;
    const double value = std::strtod(trimmed.c_str(), &stop);
    // The character filter lets malformed forms such as "1-2", "1.2.3" or "+" through; strtod
    // stops early on them, so the parse must end exactly at the last character.
    if (stop != trimmed.c_str() + trimmed.size()) return false;
    // A number too large for a double, such as "1e999", still counts as parsed. As infinity it
    // then fails the range check in doubleToInt32, so the caller gets overflow instead of type
    // mismatch.
    if (errno == ERANGE && std::isinf(value)) {
        out = value;
        return true;
    }
    out = value;
    return true;
}

std::int32_t doubleToInt32(double value, std::int32_t& out) {
    // NaN compares false with both limits below, so without this test it would pass them and reach
    // the integer cast.
    if (std::isnan(value)) return DISPATCH_E_TYPE_MISMATCH;
    const double rounded = std::nearbyint(value);  // the default rounding mode: half to even
    // The range is tested after rounding: 2147483647.4 becomes 2147483647 and fits, 2147483647.5
    // becomes 2147483648 and overflows. The test must precede the cast, which is undefined for
    // values out of range.
    if (rounded < double(std::numeric_limits<std::int32_t>::min()) ||
        rounded > double(std::numeric_limits<std::int32_t>::max())) {
        return DISPATCH_E_OVERFLOW;
    }
    out = std::int32_t(rounded);
    return DISPATCH_OK;
}

}  // namespace

std::int32_t CoerceToInt32(const Variant& value, std::int32_t& out) {
    switch (value.type()) {
        case Variant::Type::Empty: out = 0; return DISPATCH_OK;
        case Variant::Type::Int32: out = value.int32(); return DISPATCH_OK;
        case Variant::Type::Boolean: out = value.boolean() ? 1 : 0; return DISPATCH_OK;
        case Variant::Type::Double: return doubleToInt32(value.real(), out);
        case Variant::Type::String: {
            double number = 0;
            if (!parseNumber(value.string(), number)) return DISPATCH_E_TYPE_MISMATCH;
            return doubleToInt32(number, out);
        }
    }
    return DISPATCH_E_TYPE_MISMATCH;
}

std::int32_t CoerceToBool(const Variant& value, std::int32_t& out) {
    switch (value.type()) {
        case Variant::Type::Empty: out = 0; return DISPATCH_OK;
        case Variant::Type::Int32: out = value.int32() != 0 ? 1 : 0; return DISPATCH_OK;
        case Variant::Type::Boolean: out = value.boolean() ? 1 : 0; return DISPATCH_OK;
        case Variant::Type::Double:
            // NaN is unequal to 0.0 and would otherwise read as true.
            if (std::isnan(value.real())) return DISPATCH_E_TYPE_MISMATCH;
            out = value.real() != 0.0 ? 1 : 0;
            return DISPATCH_OK;
        case Variant::Type::String: {
            std::string text = value.string();
            while (!text.empty() && isBlank(text.back())) text.pop_back();
            std::size_t begin = 0;
            while (begin < text.size() && isBlank(text[begin])) ++begin;
            text.erase(0, begin);
            if (strcasecmp(text.c_str(), "true") == 0) { out = 1; return DISPATCH_OK; }
            if (strcasecmp(text.c_str(), "false") == 0) { out = 0; return DISPATCH_OK; }
            double number = 0;
            if (!parseNumber(text, number) || std::isnan(number)) return DISPATCH_E_TYPE_MISMATCH;
            // No rounding here: "0.4" is true, though CoerceToInt32 makes it 0.
            out = number != 0.0 ? 1 : 0;
            return DISPATCH_OK;
        }
    }
    return DISPATCH_E_TYPE_MISMATCH;
}

std::int32_t CoerceToString(const Variant& value, std::string& out) {
    switch (value.type()) {
        case Variant::Type::Empty: out.clear(); return DISPATCH_OK;
        case Variant::Type::Int32: out = std::to_string(value.int32()); return DISPATCH_OK;
        case Variant::Type::Boolean: out = value.boolean() ? "1" : "0"; return DISPATCH_OK;
        case Variant::Type::String: out = value.string(); return DISPATCH_OK;
        case Variant::Type::Double: {
            char buffer[64];
            // Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". Large values take
            // an exponent, so 1e20 gives "1e+20".
            std::snprintf(buffer, sizeof buffer, "%.15g", value.real());
            out = buffer;
            return DISPATCH_OK;
        }
    }
    return DISPATCH_E_TYPE_MISMATCH;
}
