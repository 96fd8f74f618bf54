#include "convert.hpp"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "text.hpp"

namespace py = pybind11;
namespace json = olvex::json;

namespace olvex_python {

namespace {

// decimal.Decimal converts between int and decimal digits at any size; int() and str() on an
// int refuse beyond sys.get_int_max_str_digits().
py::object decimal_class() {
    static PyObject* decimal = py::object(py::module_::import("decimal").attr("Decimal")).release().ptr();
    return py::reinterpret_borrow<py::object>(decimal);
}

json::Value integer_value(PyObject* number) {
    int overflow = 0;
    const long long small = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (overflow == 0) {
        if (small == -1 && PyErr_Occurred()) throw py::error_already_set();
        return json::Value(small);
    }
    const py::str digits(decimal_class()(py::handle(number)));
    return json::Value::integer(std::string_view(digits.cast<std::string>()));
}

py::object integer_object(const json::Value& value) {
    PyObject* number = value.fits_int64() ? PyLong_FromLongLong(value.as_int64())
                                          : PyNumber_Long(decimal_class()(py::str(value.integer_text())).ptr());
    if (number == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(number);
}

// One dict, list or tuple being converted, and where its next member or item is.
struct Frame {
    py::object container;
    json::Value target;
    Py_ssize_t next = 0;
    std::string key;  // a dict's member being converted
};

// Where the value being converted lies (in the outermost `depth` frames), as a JSON path of
// the first and last few steps.
std::string path_of(const std::vector<Frame>& frames, std::size_t depth) {
    std::string path;
    constexpr std::size_t kShown = 6;
    for (std::size_t i = 0; i < depth; ++i) {
        if (depth > 2 * kShown && i == kShown) {
            path += "...";
            i = depth - kShown;
        }
        const Frame& f = frames[i];
        if (PyDict_Check(f.container.ptr())) {
            path += "[" + json::to_text(json::Value(std::string_view(f.key))) + "]";
        } else {
            path += "[" + std::to_string(f.next - 1) + "]";
        }
    }
    return path.empty() ? std::string("the top") : path;
}

std::string type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

class ToValue {
public:
    explicit ToValue(const char* argument) : argument_(argument) {}

    json::Value convert(py::handle root) {
        json::Value result = open(root.ptr());
        while (!frames_.empty()) step();
        return result;
    }

private:
    // The value of `object`; a container comes back empty and is filled as its frame is walked.
    json::Value open(PyObject* object) {
        if (object == Py_None) return json::Value();
        if (PyBool_Check(object)) return json::Value(object == Py_True);
        if (PyLong_Check(object)) return integer_value(object);
        if (PyFloat_Check(object)) return json::Value(PyFloat_AS_DOUBLE(object));
        if (PyUnicode_Check(object)) return text_value(object);
        const bool is_dict = PyDict_Check(object);
        if (!is_dict && !PyList_Check(object) && !PyTuple_Check(object)) {
            fail("holds a value of type " + type_name(object) + " at " + path_of(frames_, frames_.size()) +
                 ": JSON holds only dict, list, tuple, str, int, float, bool and None");
        }
        if (frames_.size() >= json::kMaxDepth) {
            throw olvex::ParseError("'" + std::string(argument_) + "' nests deeper than " +
                                    std::to_string(json::kMaxDepth) + " levels");
        }
        if (!on_path_.insert(object).second) {
            fail("holds itself at " + path_of(frames_, frames_.size()) + ": a circular reference has no JSON form");
        }
        json::Value target = is_dict ? json::Value::object() : json::Value(json::Array{});
        if (is_dict) {
            target.as_object().reserve(static_cast<std::size_t>(PyDict_GET_SIZE(object)));
        } else {
            target.as_array().reserve(static_cast<std::size_t>(Py_SIZE(object)));
        }
        frames_.push_back({py::reinterpret_borrow<py::object>(object), target, 0, {}});
        return target;
    }

    // Converts the next member or item of the innermost container, or closes it.
    void step() {
        Frame& frame = frames_.back();
        PyObject* container = frame.container.ptr();
        const json::Value target = frame.target;
        if (PyDict_Check(container)) {
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            if (!PyDict_Next(container, &frame.next, &key, &value)) return close();
            if (!PyUnicode_Check(key)) {
                fail("holds a key of type " + type_name(key) + " in the object at " +
                     path_of(frames_, frames_.size() - 1) + ": JSON keys are texts");
            }
            // Keep both alive while converting: converting may run Python code that changes the dict.
            const py::object held_key = py::reinterpret_borrow<py::object>(key);
            const py::object held_value = py::reinterpret_borrow<py::object>(value);
            frame.key = utf8(key, Surrogates::Keep, argument_);
            const std::string member = frame.key;
            json::Value converted = open(held_value.ptr());
            target.as_object().set(member, std::move(converted));
        } else {
            const Py_ssize_t size = PyList_Check(container) ? PyList_GET_SIZE(container) : PyTuple_GET_SIZE(container);
            if (frame.next >= size) return close();
            PyObject* item = PyList_Check(container) ? PyList_GET_ITEM(container, frame.next)
                                                     : PyTuple_GET_ITEM(container, frame.next);
            ++frame.next;
            const py::object held_item = py::reinterpret_borrow<py::object>(item);
            json::Value converted = open(held_item.ptr());
            target.as_array().push_back(std::move(converted));
        }
    }

    void close() {
        on_path_.erase(frames_.back().container.ptr());
        frames_.pop_back();
    }

    // An ASCII str is already its UTF-8: no copy on the way to the value's own.
    json::Value text_value(PyObject* str) const {
        if (PyUnicode_READY(str) < 0) throw py::error_already_set();
        if (PyUnicode_IS_ASCII(str)) {
            return json::Value(std::string_view(static_cast<const char*>(PyUnicode_DATA(str)),
                                                static_cast<std::size_t>(PyUnicode_GET_LENGTH(str))));
        }
        return json::Value(utf8(str, Surrogates::Keep, argument_));
    }

    [[noreturn]] void fail(const std::string& problem) const { throw olvex::TypeError(argument_, problem); }

    const char* argument_;
    std::vector<Frame> frames_;
    std::unordered_set<PyObject*> on_path_;
};

// Keeps Python's cyclic garbage collector from running while a tree is made: it would walk
// the growing tree again and again, and a new tree holds no cycle to collect.
class CollectorPaused {
public:
    CollectorPaused() : was_enabled_(PyGC_Disable()) {}
    ~CollectorPaused() {
        if (was_enabled_) PyGC_Enable();
    }
    CollectorPaused(const CollectorPaused&) = delete;
    CollectorPaused& operator=(const CollectorPaused&) = delete;

private:
    int was_enabled_;
};

class ToPython {
public:
    py::object convert(const json::Value& root) {
        const CollectorPaused paused;
        py::object result = open(root);
        while (!frames_.empty()) step();
        return result;
    }

private:
    struct Frame {
        json::Value source;
        PyObject* target;  // borrowed: the list or dict is held by its parent, or by the result
        std::size_t next = 0;
    };

    py::object open(const json::Value& value) {
        switch (value.kind()) {
        case json::Kind::Null:
            return py::none();
        case json::Kind::Bool:
            return py::bool_(value.as_bool());
        case json::Kind::Integer:
            return integer_object(value);
        case json::Kind::Double:
            return py::float_(value.as_double());
        case json::Kind::String:
            return str_of(value.as_string_view());
        case json::Kind::Array: {
            py::object list = py::reinterpret_steal<py::object>(
                PyList_New(static_cast<Py_ssize_t>(value.as_array().size())));
            if (!list) throw py::error_already_set();
            frames_.push_back({value, list.ptr()});
            return list;
        }
        case json::Kind::Object: {
            py::object dict = py::reinterpret_steal<py::object>(PyDict_New());
            if (!dict) throw py::error_already_set();
            frames_.push_back({value, dict.ptr()});
            return dict;
        }
        }
        throw olvex::AssertionError("a JSON value of an unknown kind");
    }

    void step() {
        Frame& frame = frames_.back();
        const json::Value source = frame.source;
        PyObject* target = frame.target;
        const std::size_t at = frame.next++;
        if (source.is_array()) {
            const json::Array& items = source.as_array();
            if (at >= items.size()) return frames_.pop_back();
            py::object item = open(items[at]);
            PyList_SET_ITEM(target, static_cast<Py_ssize_t>(at), item.release().ptr());
        } else {
            const json::Object& members = source.as_object();
            if (at >= members.size()) return frames_.pop_back();
            const json::Object::Member& member = *(members.begin() + static_cast<std::ptrdiff_t>(at));
            py::object key = key_of(member.key);
            py::object value = open(member.value);
            if (PyDict_SetItem(target, key.ptr(), value.ptr()) != 0) throw py::error_already_set();
        }
    }

    // Keys repeat (every cell has "metadata", "canvas", "id", ...): one str each. The views
    // are into the tree being converted, which is not changed meanwhile.
    py::object key_of(std::string_view key) {
        auto [it, added] = keys_.try_emplace(key);
        if (added) it->second = str_of(key);
        return it->second;
    }

    std::vector<Frame> frames_;
    std::unordered_map<std::string_view, py::object> keys_;
};

}  // namespace

json::Value to_value(py::handle object, const char* argument) { return ToValue(argument).convert(object); }

py::object to_python(const json::Value& value) { return ToPython().convert(value); }

}  // namespace olvex_python
