// Fuzz target of the Python package's conversions, in an embedded interpreter. The input is a
// small program that builds Python objects — texts with any code points (lone and paired
// surrogates too), integers of any size, doubles of any bits, bytes, sets, tuples, dicts with
// keys of any kind, shared and circular references, deep nesting — and the object it leaves
// is converted to a JSON value. The conversion either refuses it with olvex::TypeError or
// ParseError, or gives a value whose text reads back, converts back to Python and again to the
// same text, and equals what Python's json.dumps writes whenever json.dumps can write it.
#include <pybind11/embed.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../python/src/convert.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace py = pybind11;

namespace {

[[noreturn]] void broken(const char* what, const std::string& a, const std::string& b = "") {
    std::fprintf(stderr, "property broken: %s\n  first:  %.400s\n  second: %.400s\n", what, a.c_str(), b.c_str());
    std::abort();
}

// Reads the program's bytes; past the end every read is 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const noexcept { return at_ >= size_; }
    std::uint8_t byte() noexcept { return at_ < size_ ? data_[at_++] : 0; }
    std::uint64_t word() noexcept {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = (w << 8) | byte();
        return w;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The code points a text is made of: ASCII, escapes, non-ASCII, surrogates, the extremes.
Py_UCS4 code_point(Bytes& in) {
    const std::uint8_t kind = in.byte();
    const std::uint16_t low = static_cast<std::uint16_t>(in.byte() << 8 | in.byte());
    switch (kind % 6) {
    case 0: return 0x20 + low % 0x5F;
    case 1: return low % 0x20;  // control characters
    case 2: return 0xD800 + low % 0x800;  // surrogates, high and low
    case 3: return 0x10000 + (static_cast<Py_UCS4>(low) << 4) % 0x100000;
    case 4: return low;
    default: return (kind & 1) ? 0x10FFFF : 0x7F;
    }
}

py::object build(Bytes& in) {
    std::vector<py::object> stack;
    auto pop = [&stack]() {
        py::object top = std::move(stack.back());
        stack.pop_back();
        return top;
    };
    while (!in.done() && stack.size() < 4096) {
        const std::uint8_t op = in.byte();
        try {
            switch (op % 14) {
            case 0: stack.push_back(py::none()); break;
            case 1: stack.push_back(py::bool_(in.byte() & 1)); break;
            case 2: stack.push_back(py::int_(static_cast<long long>(in.word()))); break;
            case 3: {  // an integer of up to 2040 bytes, beyond Python's own decimal conversion limit
                std::string bytes(static_cast<std::size_t>(in.byte()) * 8, '\0');
                for (char& b : bytes) b = static_cast<char>(in.byte());
                stack.push_back(py::module_::import("builtins").attr("int").attr("from_bytes")(
                    py::bytes(bytes), "big", py::arg("signed") = true));
                break;
            }
            case 4: {
                const std::uint64_t bits = in.word();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                stack.push_back(py::float_(d));
                break;
            }
            case 5: {
                std::vector<Py_UCS4> text(in.byte() % 24);
                for (Py_UCS4& c : text) c = code_point(in);
                stack.push_back(py::reinterpret_steal<py::object>(
                    PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, text.data(), static_cast<Py_ssize_t>(text.size()))));
                if (!stack.back()) throw py::error_already_set();
                break;
            }
            case 6: stack.push_back(py::bytes("x")); break;
            case 7: stack.push_back(py::set()); break;
            case 8:
            case 9: {  // a list or a tuple of the top items
                const std::size_t n = std::min<std::size_t>(in.byte() % 8, stack.size());
                py::list items;
                for (std::size_t i = stack.size() - n; i < stack.size(); ++i) items.append(stack[i]);
                stack.resize(stack.size() - n);
                stack.push_back(op % 14 == 8 ? py::object(items) : py::object(py::tuple(items)));
                break;
            }
            case 10: {  // a dict of the top pairs: keys of any (hashable) kind
                const std::size_t n = std::min<std::size_t>(in.byte() % 6, stack.size() / 2);
                py::dict dict;
                for (std::size_t i = stack.size() - 2 * n; i < stack.size(); i += 2) dict[stack[i]] = stack[i + 1];
                stack.resize(stack.size() - 2 * n);
                stack.push_back(dict);
                break;
            }
            case 11:
                if (!stack.empty()) stack.push_back(stack.back());  // shared, not circular
                break;
            case 12:  // a list that holds itself, somewhere below
                if (!stack.empty() && PyList_Check(stack.back().ptr())) {
                    py::list list = py::reinterpret_borrow<py::list>(stack.back());
                    list.append(py::list(py::make_tuple(list)));
                }
                break;
            default: {  // nesting around the top, to near and past the depth the reader takes
                if (stack.empty()) break;
                // Mostly shallow; the last few values reach just short of the limit and past it.
                const std::size_t n = in.byte();
                const std::size_t depth = n < 250 ? n : 16380 + (n - 250) * 2;
                py::object v = pop();
                for (std::size_t i = 0; i < depth; ++i) v = (i & 1) ? py::object(py::list(py::make_tuple(v))) : [&v] {
                    py::dict d;
                    d["k"] = v;
                    return py::object(d);
                }();
                stack.push_back(v);
            }
            }
        } catch (py::error_already_set&) {
            // an unhashable key, say: the step makes nothing
        }
    }
    py::list root;
    for (py::object& v : stack) root.append(v);
    return std::move(root);
}

// How many values `object` stands for as a tree, up to `limit`: an object shared in several
// places counts in each (a list of two handles of one list of two ... doubles at each level);
// one that holds itself counts once, as the conversion stops there.
std::size_t tree_size(PyObject* object, std::size_t limit) {
    auto is_container = [](PyObject* o) { return PyList_Check(o) || PyTuple_Check(o) || PyDict_Check(o); };
    if (!is_container(object)) return 1;
    struct Item {
        PyObject* container;
        Py_ssize_t next = 0;
        std::size_t total = 1;
    };
    std::unordered_map<PyObject*, std::size_t> sizes;
    std::unordered_set<PyObject*> open{object};
    std::vector<Item> stack{{object}};
    for (;;) {
        Item& top = stack.back();
        PyObject* child = nullptr;
        if (top.total <= limit) {
            PyObject* key;
            if (PyDict_Check(top.container)) {
                if (!PyDict_Next(top.container, &top.next, &key, &child)) child = nullptr;
            } else {
                const bool list = PyList_Check(top.container);
                const Py_ssize_t n = list ? PyList_GET_SIZE(top.container) : PyTuple_GET_SIZE(top.container);
                if (top.next < n) {
                    child = list ? PyList_GET_ITEM(top.container, top.next) : PyTuple_GET_ITEM(top.container, top.next);
                    ++top.next;
                }
            }
        }
        if (child != nullptr) {
            if (!is_container(child) || open.count(child) != 0) {
                top.total += 1;
            } else if (auto known = sizes.find(child); known != sizes.end()) {
                top.total += known->second;
            } else {
                open.insert(child);
                stack.push_back({child});
            }
            continue;
        }
        const std::size_t size = std::min(top.total, limit + 1);
        sizes[top.container] = size;
        open.erase(top.container);
        stack.pop_back();
        if (stack.empty()) return size;
        stack.back().total += size;
    }
}

// What Python's json module writes, or nothing where it refuses.
bool python_text(const py::object& value, std::string& text) {
    static py::object dumps = py::module_::import("json").attr("dumps");
    try {
        text = py::str(dumps(value)).cast<std::string>();
        return true;
    } catch (py::error_already_set&) {
        return false;
    }
}

}  // namespace

// The interpreter lives as long as the process and is never finalized: what it holds at the
// end is no leak of the conversions.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython3\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Python objects come from malloc, so that AddressSanitizer sees each one's life.
    setenv("PYTHONMALLOC", "malloc", 1);
    new py::scoped_interpreter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace olvex;
    Bytes in(data, size);
    const py::object object = build(in);
    // Shared references can make a tree of any size from a few bytes of program: it is
    // converted (and written by json.dumps) whole, in time and memory that grow with it.
    if (tree_size(object.ptr(), 200000) > 200000) return 0;
    std::string expected;
    const bool python_writes = python_text(object, expected);

    json::Value value;
    try {
        value = olvex_python::to_value(object, "value");
    } catch (const TypeError& e) {
        // Python's json module writes keys that are numbers, booleans or None as texts; olvex refuses them.
        if (python_writes && std::string(e.what()).find("holds a key of type") == std::string::npos) {
            broken("refused what json.dumps writes", e.what(), expected);
        }
        return 0;
    } catch (const ParseError& e) {
        if (python_writes) broken("refused as too deep what json.dumps writes", e.what(), expected);
        return 0;
    }

    std::string text;
    try {
        text = json::to_text(value);
    } catch (const Error& e) {
        broken("a converted value cannot be written", e.what());
    }
    if (python_writes && text != expected) broken("the text differs from json.dumps", text, expected);
    json::Value again;
    try {
        again = json::parse(text);
    } catch (const Error& e) {
        broken("the written text does not read back", text, e.what());
    }
    if (json::to_text(again) != text) broken("the text read back is written otherwise", text, json::to_text(again));
    const py::object back = olvex_python::to_python(again);
    const std::string round = json::to_text(olvex_python::to_value(back, "back"));
    if (round != text) broken("the value converted to Python and back is written otherwise", text, round);
    return 0;
}
