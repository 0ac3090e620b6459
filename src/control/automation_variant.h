// The values that cross the scripting boundary: empty, 32-bit integer, boolean, string (UTF-8, the
// page's text) and double, and their coercion to a parameter type the way automation coerces:
// numbers from numeric text, booleans as 0 and 1, an empty value as 0, false or the empty string.
#pragma once

#include <cstdint>
#include <string>

// The automation status codes the dispatch layer answers with (HRESULT values).
enum DispatchStatus : std::int32_t {
    DISPATCH_OK = 0,
    DISPATCH_E_MEMBER_NOT_FOUND = std::int32_t(0x80020003u),  // no such member, or not for this kind of call
    DISPATCH_E_TYPE_MISMATCH = std::int32_t(0x80020005u),     // an argument cannot become its parameter's type
    DISPATCH_E_UNKNOWN_NAME = std::int32_t(0x80020006u),      // the name names no member
    DISPATCH_E_OVERFLOW = std::int32_t(0x8002000Au),          // a number does not fit a 32-bit integer
    DISPATCH_E_BAD_PARAM_COUNT = std::int32_t(0x8002000Eu),   // more arguments than parameters
    DISPATCH_E_EXCEPTION = std::int32_t(0x80020009u),         // the member failed without a result
};

// A short English text for a status, for error answers.
const char* DispatchStatusText(std::int32_t status);

class Variant {
public:
    enum class Type { Empty, Int32, Boolean, String, Double };

    Variant() = default;
    Variant(std::int32_t value) : type_(Type::Int32), integer_(value) {}
    Variant(bool value) : type_(Type::Boolean), integer_(value ? 1 : 0) {}
    Variant(std::string value) : type_(Type::String), text_(std::move(value)) {}
    Variant(const char* value) : type_(Type::String), text_(value ? value : "") {}
    Variant(double value) : type_(Type::Double), real_(value) {}

    Type type() const { return type_; }
    bool isEmpty() const { return type_ == Type::Empty; }

    // The stored value; meaningful for the matching type() only (the others read as 0, false, "").
    std::int32_t int32() const { return type_ == Type::Int32 ? integer_ : 0; }
    bool boolean() const { return type_ == Type::Boolean && integer_ != 0; }
    const std::string& string() const { return text_; }
    double real() const { return type_ == Type::Double ? real_ : 0.0; }

    friend bool operator==(const Variant& a, const Variant& b) {
        if (a.type_ != b.type_) return false;
        switch (a.type_) {
            case Type::Empty: return true;
            case Type::Int32:
            case Type::Boolean: return a.integer_ == b.integer_;
            case Type::String: return a.text_ == b.text_;
            case Type::Double: return a.real_ == b.real_;
        }
        return false;
    }

private:
    Type type_ = Type::Empty;
    std::int32_t integer_ = 0;
    double real_ = 0.0;
    std::string text_;
};

// Coercions. Each returns DISPATCH_OK and writes the value, or a mismatch or overflow status.
// To an integer: a double is rounded half to even; text must hold one decimal number (leading and
// trailing blanks allowed, a fraction rounded as a double); true is 1.
std::int32_t CoerceToInt32(const Variant& value, std::int32_t& out);
// To a boolean 0 or 1: numbers are true when not zero; text is "true"/"false" in any letter case or
// a number.
std::int32_t CoerceToBool(const Variant& value, std::int32_t& out);
// To text: numbers in decimal (doubles with up to 15 significant digits), booleans as "1" or "0".
std::int32_t CoerceToString(const Variant& value, std::string& out);
