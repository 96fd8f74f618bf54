/*
 * Builds a key from a scalar JSON value and computes its hash once, in the constructor. Numbers
 * that are equal under JSON equality get the same hash, so 1 and 1.0 agree.
 */
#include "key.hpp"

#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json {

namespace {

// Equal numbers hash alike whatever their kind: integral doubles hash as the integer they are.
std::size_t hash_number(const Value& v) {
    std::hash<std::int64_t> int_hash;
    if (v.fits_int64()) return int_hash(v.as_int64());
    if (v.is_integer()) return std::hash<std::string>{}(v.integer_text());
    const double d = v.as_double();
    // NaN equals NaN in JSON equality, so all NaNs need one hash.
    if (std::isnan(d)) return 0x7ff8;
    if (std::isfinite(d) && std::trunc(d) == d) {
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return int_hash(static_cast<std::int64_t>(d));
        }
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
        // These are the digits integer_text() gives for an equal big integer, and the standard
        // makes string and string_view hashes of equal text agree.
        return std::hash<std::string_view>{}(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    }
    return std::hash<double>{}(d);
}

}  // namespace

Key::Key(Value value, const char* what) : value_(std::move(value)), hash_(0) {
    // Reads value_, since the parameter has been moved from and is null.
    switch (value_.kind()) {
        case Kind::Null: hash_ = 0x6e756c6c; break;
        case Kind::Bool: hash_ = value_.as_bool() ? 0x74727565 : 0x66616c73; break;
        case Kind::Integer:
        case Kind::Double: hash_ = hash_number(value_); break;
        case Kind::String: hash_ = std::hash<std::string_view>{}(value_.as_string()) ^ 0x5bd1e995; break;
        case Kind::Array:
        case Kind::Object:
            // An array or object could change through another handle after its hash was taken.
            throw TypeError(what, std::string("cannot serve as a key: it is ") + kind_name(value_.kind()));
    }
}

}  // namespace json
OLVEX_END_NAMESPACE
