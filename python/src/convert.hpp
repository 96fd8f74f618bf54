// Python objects and json::Value, both ways: dict, list and tuple, str, int, float, bool and
// None in; dict, list, str, int, float, bool and None out. Integers of any size are exact,
// dict order is kept, and nesting is walked without recursion.
#pragma once

#include <pybind11/pybind11.h>

#include "olvex/json/value.hpp"

namespace olvex_python {

/// The JSON value of `object`. Anything JSON cannot hold (bytes, a set, a key that is not a
/// str, a circular reference, any other type) is an olvex::TypeError naming `argument` and
/// where it is; nesting deeper than the JSON reader accepts is an olvex::ParseError.
olvex::json::Value to_value(pybind11::handle object, const char* argument);

/// The Python object of `value`: a new tree that shares nothing with it.
pybind11::object to_python(const olvex::json::Value& value);

}  // namespace olvex_python
