#include "errors.hpp"

#include <exception>
#include <string>

#include "olvex/errors.hpp"
#include "text.hpp"

namespace py = pybind11;

namespace olvex_python {

namespace {

// The classes, held for the life of the process (the translator may run until its end).
struct Classes {
    PyObject* error;
    PyObject* type;
    PyObject* key;
    PyObject* assertion;
    PyObject* parse;
    PyObject* encoding;
    PyObject* layout;
    PyObject* system;
};

const Classes* classes = nullptr;

// Raises an instance of `cls` made from the message and, when given, the keyword argument
// `name` (the argument, key or version the error names).
void raise(PyObject* cls, const olvex::Error& error, const char* name = nullptr, const std::string* value = nullptr) {
    const py::handle type(cls);
    py::object instance = name == nullptr ? type(message_of(error.what()))
                                          : type(message_of(error.what()), py::arg(name) = str_of(*value));
    PyErr_SetObject(cls, instance.ptr());
}

void translate(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const olvex::TypeError& e) {
        raise(classes->type, e, "argument", &e.argument());
    } catch (const olvex::KeyError& e) {
        raise(classes->key, e, "key", &e.key());
    } catch (const olvex::LayoutError& e) {
        raise(classes->layout, e, "version", &e.version());
    } catch (const olvex::AssertionError& e) {
        raise(classes->assertion, e);
    } catch (const olvex::ParseError& e) {
        raise(classes->parse, e);
    } catch (const olvex::EncodingError& e) {
        raise(classes->encoding, e);
    } catch (const olvex::SystemError& e) {
        raise(classes->system, e);
    } catch (const olvex::Error& e) {
        raise(classes->error, e);
    }
}

}  // namespace

void register_errors() {
    const py::module_ errors = py::module_::import("olvex._errors");
    auto get = [&errors](const char* name) { return py::object(errors.attr(name)).release().ptr(); };
    classes = new Classes{get("Error"),      get("TypeError"),     get("KeyError"),    get("AssertionError"),
                          get("ParseError"), get("EncodingError"), get("LayoutError"), get("SystemError")};
    py::register_exception_translator(translate);
}

}  // namespace olvex_python
