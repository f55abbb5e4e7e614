#pragma once

#include <string_view>

// Numbers at the start of text from outside the plug-in (a saved state, a settings file, a typed
// value), read as the framework's String::getDoubleValue and String::getIntValue read them, but
// safe for any text: this framework version's readers overflow an int on long exponents and on
// long digit strings.
namespace kestrune
{
// The leading decimal number: ASCII whitespace, a sign, then "nan", "inf", or digits with at most
// one decimal point and an optional exponent; 0 when the text starts with none. Like the framework,
// keeps the first 18 significant digits (the rest are dropped, not rounded) and reads the result in
// the "C" locale. Exponents beyond a double's range give infinity or zero, at any length.
double leadingNumber (std::string_view text) noexcept;

// The leading whole number: ASCII whitespace, a sign, then digits; 0 when there are none. Values
// beyond an int's range saturate (the framework's reader, C's atoi, leaves them undefined).
int leadingInteger (std::string_view text) noexcept;
}   // namespace kestrune
