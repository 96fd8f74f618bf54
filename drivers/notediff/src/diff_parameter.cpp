/*
 * Wraps one parameter object and records the outcome of the diff inside that same object.
 * Construction marks it unchanged, and the parameter diff then sets another status where needed
 * and, for a changed value, the previous type and value. Reads of the previous members fall back
 * to the current ones, so they need storing only for modified parameters.
 */
#include "diff_parameter.hpp"

#include "view_members.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;
using namespace notediff_detail;

namespace {

// A member that must be present and hold a text or null.
Value required_text(const json::Object& object, const char* key) {
    // An empty optional means the member is absent; a stored null passes and is returned as null.
    auto v = text_member(object, key);
    if (!v) throw KeyError(key);
    return *v;
}

}  // namespace

DiffParameter::DiffParameter(Value data) : _data(std::move(data)) {
    // Must come before set_status, which uses _data as an object.
    if (!_data.is_object()) throw TypeError("data", kind_problem("a JSON object", _data));
    set_status(Value(UNCHANGED));
}

Value DiffParameter::status() const {
    return text_member(_data.as_object(), "diff_status").value_or(Value(UNCHANGED));
}

void DiffParameter::set_status(Value value) {
    _data.as_object().set("diff_status", checked_status<DiffParameter>(std::move(value)));
}

Value DiffParameter::name() const { return required_text(_data.as_object(), "name"); }

Value DiffParameter::type() const { return required_text(_data.as_object(), "type"); }

Value DiffParameter::value() const { return required_text(_data.as_object(), "value"); }

Value DiffParameter::prev_type() const {
    Value current = type();
    return text_member(_data.as_object(), "prev_type").value_or(std::move(current));
}

void DiffParameter::set_prev_type(Value value) { _data.as_object().set("prev_type", checked_text(std::move(value))); }

Value DiffParameter::prev_value() const {
    // With "value" holding "5" and no "prev_value" the result is "5"; after set_prev_value with
    // "3" it is "3".
    Value current = value();
    return text_member(_data.as_object(), "prev_value").value_or(std::move(current));
}

void DiffParameter::set_prev_value(Value value) {
    _data.as_object().set("prev_value", checked_text(std::move(value)));
}

OLVEX_END_NAMESPACE
