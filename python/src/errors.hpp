// The Python classes of the error kinds (olvex._errors), and the translation of every
// olvex::Error that reaches Python into an instance of its class.
#pragma once

#include <pybind11/pybind11.h>

namespace olvex_python {

/// Loads the classes from olvex._errors and registers the translator. Called once, when the
/// module is imported (olvex/__init__.py imports olvex._errors first).
void register_errors();

}  // namespace olvex_python
