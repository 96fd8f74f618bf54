// Python str objects and the UTF-8 texts of json::Value, both ways.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace olvex_python {

/// How a str with surrogate code points is taken.
enum class Surrogates {
    /// As json::Value keeps texts: a high and a low surrogate in a row become the character
    /// they encode, a lone surrogate its three-byte form, written back as its \u escape.
    Keep,
    /// Refused with olvex::EncodingError naming `argument`: the UTF-8 of a JSON text to read
    /// or of a name handed to git has no place for them.
    Refuse,
};

/// The UTF-8 of `str` (a Python str).
std::string utf8(pybind11::handle str, Surrogates surrogates, const char* argument);

/// A new Python str from the UTF-8 of a json::Value text; lone surrogates, kept in their
/// three-byte form, come back as the same surrogate code points.
pybind11::str str_of(std::string_view text);

/// A new Python str for a message: bytes that are not UTF-8 are shown as \x escapes.
pybind11::str message_of(std::string_view text);

}  // namespace olvex_python
