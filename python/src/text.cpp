// A str with surrogates is encoded by hand, code point by code point: CPython's codecs either
// refuse every surrogate (strict) or pass each one alone (surrogatepass), and a surrogate pair
// in a str must become the character it encodes, as the JSON reader makes of "\ud83d\ude00".
#include "text.hpp"

#include <cstdio>

#include "olvex/errors.hpp"

namespace py = pybind11;

namespace olvex_python {

namespace {

// The two halves never overlap, and each carries ten bits of a code point above 0xFFFF, which is
// why the order high then low can be recognised from the values alone.
bool is_high_surrogate(Py_UCS4 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(Py_UCS4 c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The lead byte tells the length and holds the top bits, and each byte after it holds six more. A
// lone surrogate takes the three-byte branch unchecked: 0xD83D becomes ED A0 BD.
void append_utf8(std::string& out, Py_UCS4 c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string code_point_name(Py_UCS4 c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

}  // namespace

std::string utf8(py::handle str, Surrogates surrogates, const char* argument) {
    PyObject* s = str.ptr();
    if (PyUnicode_READY(s) < 0) throw py::error_already_set();
    const Py_ssize_t length = PyUnicode_GET_LENGTH(s);
    // An ASCII str is its own UTF-8 with one byte per character, so its length is also the byte
    // count.
    if (PyUnicode_IS_ASCII(s)) return std::string(static_cast<const char*>(PyUnicode_DATA(s)), length);

    // CPython's own encoder is fast; it refuses every surrogate, which the loop below handles.
    if (PyObject* bytes = PyUnicode_AsUTF8String(s)) {
        // Owns the new reference, so the bytes object is released even if building the string
        // throws.
        const py::bytes held = py::reinterpret_steal<py::bytes>(bytes);
        return std::string(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    }
    // Only an encoding error leads on to the loop; another one, such as a MemoryError, goes to the
    // caller. The handled error must be cleared, or it would stay pending in the interpreter.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
    PyErr_Clear();

    const int kind = PyUnicode_KIND(s);
    const void* data = PyUnicode_DATA(s);
    std::string out;
    // A first guess, not a limit: characters of three or four bytes can make the string grow
    // further.
    out.reserve(static_cast<std::size_t>(length) * 2);
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (is_high_surrogate(c) || is_low_surrogate(c)) {
            if (surrogates == Surrogates::Refuse) {
                throw olvex::EncodingError("'" + std::string(argument) + "' holds the surrogate code point " +
                                           code_point_name(c) + " at index " + std::to_string(i) +
                                           ", which UTF-8 cannot encode");
            }
            if (is_high_surrogate(c) && i + 1 < length) {
                const Py_UCS4 next = PyUnicode_READ(kind, data, i + 1);
                if (is_low_surrogate(next)) {
                    // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                    // step of i keeps the low half from being written a second time.
                    c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                }
            }
        }
        append_utf8(out, c);
    }
    return out;
}

py::str str_of(std::string_view text) {
    // Malformed bytes other than encoded surrogates still raise a UnicodeDecodeError, passed on as
    // the C++ exception.
    PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

py::str message_of(std::string_view text) {
    // Malformed input does not raise here, so an error text can be shown whatever bytes it quotes:
    // a stray byte FF becomes the four characters \xff.
    PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

}  // namespace olvex_python
