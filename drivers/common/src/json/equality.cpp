// JSON equality of two values (see value.hpp), without recursion.
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "node.hpp"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json {

namespace {

// The exact decimal digits of an integral, finite double ("-0" for negative zero).
std::string integral_double_text(double d) {
    // The largest doubles have 309 digits before the point, so with a sign they still fit.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
    return std::string(buf, ec == std::errc() ? end : buf);
}

bool integer_equals_double(const Value& i, double d) {
    // The finite test is needed because an infinity equals its own trunc().
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    if (i.fits_int64()) {
        constexpr double two63 = 9223372036854775808.0;
        // Casting a double outside the 64-bit range is undefined, so it is ruled out first; -2^63
        // itself fits. The comparison is then made between integers, because converting the
        // integer to double would round: 9007199254740993 would become 9007199254740992 and match
        // that double.
        if (d >= two63 || d < -two63) return false;
        return static_cast<std::int64_t>(d) == i.as_int64();
    }
    // A big integer lies beyond the 64-bit range, so zero can never match it.
    return integral_double_text(d) == i.integer_text();
}

bool numbers_equal(const Value& a, const Value& b) {
    if (a.is_integer() && b.is_integer()) {
        if (a.fits_int64() && b.fits_int64()) return a.as_int64() == b.as_int64();
        if (a.fits_int64() != b.fits_int64()) return false;
        return a.integer_text() == b.integer_text();
    }
    if (a.is_double() && b.is_double()) {
        const double x = a.as_double(), y = b.as_double();
        // 0.0 and -0.0 are equal here, while NaN needs its own test since it never equals itself
        // under ==.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.is_integer() ? integer_equals_double(a, b.as_double())
                          : integer_equals_double(b, a.as_double());
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
    // Two texts, the most common comparison (lines of source), without the stack below.
    if (a.is_string() && b.is_string()) return detail::Access::view(a) == detail::Access::view(b);
    std::vector<std::pair<const Value*, const Value*>> pending{{&a, &b}};
    while (!pending.empty()) {
        // The pair is copied out, since pop_back() ends the stored one and later pushes may move
        // the stack's storage.
        auto [x, y] = pending.back();
        pending.pop_back();
        // A node shared by both sides is equal to itself, so its whole subtree is skipped.
        if (x->same(*y)) continue;
        // Numbers go before the kind test, which would tell integer 1 from double 1.0.
        if (x->is_number() && y->is_number()) {
            if (!numbers_equal(*x, *y)) return false;
            continue;
        }
        if (x->kind() != y->kind()) return false;
        switch (x->kind()) {
            case Kind::Null:
                break;
            case Kind::Bool:
                if (x->as_bool() != y->as_bool()) return false;
                break;
            case Kind::String:
                if (detail::Access::view(*x) != detail::Access::view(*y)) return false;
                break;
            case Kind::Array: {
                const Array& xs = x->as_array();
                const Array& ys = y->as_array();
                if (xs.size() != ys.size()) return false;
                // Items are only queued here; the last one queued is compared first, which does
                // not affect the result.
                for (std::size_t i = 0; i < xs.size(); ++i) pending.emplace_back(&xs[i], &ys[i]);
                break;
            }
            case Kind::Object: {
                const Object& xs = x->as_object();
                const Object& ys = y->as_object();
                // With equal sizes and no repeated keys, finding each key of one object in the
                // other proves the key sets the same, whatever their order.
                if (xs.size() != ys.size()) return false;
                for (const auto& m : xs) {
                    const Value* other = ys.find(m.key);
                    if (other == nullptr) return false;
                    pending.emplace_back(&m.value, other);
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

}  // namespace json
OLVEX_END_NAMESPACE
