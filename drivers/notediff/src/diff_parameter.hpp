// DiffParameter: the view that the diff puts on one pipeline parameter object (an element of
// "metadata" -> "canvas" -> "parameters"). It keeps the object itself, reads its "name",
// "type" and "value", and records "diff_status", "prev_type" and "prev_value" in it. Getters
// return the stored values themselves; a member holding null reads as null.
#pragma once

#include <string_view>

#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE

/// Data structure to represent a parameter that undergoes diff process.
class DiffParameter {
public:
    static constexpr std::string_view UNCHANGED = "unchanged";
    static constexpr std::string_view ADDED = "added";
    static constexpr std::string_view REMOVED = "removed";
    static constexpr std::string_view MODIFIED = "modified";

    /// `data` must be a JSON object (TypeError naming "data"). Writes "diff_status":
    /// "unchanged" into it, replacing what was there.
    explicit DiffParameter(json::Value data);

    /// Raw parameter data
    const json::Value& data() const noexcept { return _data; }

    /// The parameter's diff status
    json::Value status() const;
    /// `value` must be a text (TypeError naming "value") equal to one of the four statuses
    /// (AssertionError otherwise); nothing is stored on failure.
    void set_status(json::Value value);

    // The getters below fail with KeyError when their member is absent and with TypeError
    // when it holds neither a text nor null.

    /// The parameter's name
    json::Value name() const;
    /// The parameter's type
    json::Value type() const;
    /// The parameter's value
    json::Value value() const;

    /// The parameter's previous type before modification
    /// ("prev_type" when present, else `type()`; `type()` is read and checked either way).
    json::Value prev_type() const;
    /// `value` must be a text (TypeError naming "value").
    void set_prev_type(json::Value value);

    /// The parameter's previous value before modification
    /// ("prev_value" when present, else `value()`; `value()` is read and checked either way).
    json::Value prev_value() const;
    /// `value` must be a text (TypeError naming "value").
    void set_prev_value(json::Value value);

protected:
    json::Value _data;
};

OLVEX_END_NAMESPACE
