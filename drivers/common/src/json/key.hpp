// json::Key: a JSON scalar used as a map key, hashed and compared by JSON equality, so that
// 1 and 1.0 are one key and a text never equals a number.
#pragma once

#include <cstddef>

#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE
namespace json {

class Key {
public:
    /// Throws olvex::TypeError naming `what` when `value` is an array or an object.
    explicit Key(Value value, const char* what = "key");

    const Value& value() const noexcept { return value_; }
    std::size_t hash() const noexcept { return hash_; }
    friend bool operator==(const Key& a, const Key& b) { return a.hash_ == b.hash_ && a.value_ == b.value_; }

    struct Hash {
        std::size_t operator()(const Key& k) const noexcept { return k.hash(); }
    };

private:
    Value value_;
    std::size_t hash_;
};

}  // namespace json
OLVEX_END_NAMESPACE
