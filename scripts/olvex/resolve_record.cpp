/*
 * Turns the record of a conflicted file into JSON text and back. Writing encodes the path as hex
 * and the decisions as words; reading checks the format text and the kind of each field, and gives
 * nullopt at the first thing that does not fit, so a caller never receives a half-filled record.
 * Both directions must stay in step: a key or word changed in one has to change in the other.
 */
#include "resolve_record.hpp"

#include "decisions.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::front {

namespace {

// parse_record compares this text exactly, so changing it makes it turn down the records already
// stored.
constexpr std::string_view kFormat = "olvex resolve record 1";
constexpr char kHex[] = "0123456789abcdef";

// Writes two lowercase digits for each byte, the high half first: '/' is byte 47, that is 2 * 16 +
// 15, and becomes "2f".
std::string hex_of(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        // A plain char may be negative for bytes above 127, and the shift would then give an index
        // outside the digit table.
        const auto c = static_cast<unsigned char>(ch);
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

// The reverse of hex_of: "2f" gives 2, then 2 * 16 + 15 = 47, the byte '/'. An odd length or a
// character outside kHex, capital letters included, gives nullopt; an empty text gives an empty
// string.
std::optional<std::string> bytes_of(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (const char c : hex.substr(i, 2)) {
            // The search covers 16 characters and not the array's closing NUL, so a NUL in the
            // input is refused and does not count as digit 16.
            const char* at = std::char_traits<char>::find(kHex, 16, c);
            if (at == nullptr) return std::nullopt;
            value = value * 16 + static_cast<int>(at - kHex);
        }
        out.push_back(static_cast<char>(value));
    }
    return out;
}

// These words are what parse_record reads back: "mark" by its own test, the other two through
// side_of.
const char* policy_name(Policy p) noexcept {
    switch (p) {
        case Policy::TakeCurrent: return "current";
        case Policy::TakeIncoming: return "incoming";
        case Policy::Mark: break;
    }
    return "mark";
}

json::Value sides_value(const NamedSides& sides) {
    json::Array out;
    for (const auto& [name, side] : sides) out.push_back(json::Value::object({{"name", name}, {"take", side_name(side)}}));
    return json::Value(std::move(out));
}

// Gives null both for a missing key and for a value of another kind, so one null test at the
// caller covers both. The result is valid only while the object lives.
const json::Value* member(const json::Object& o, std::string_view key, json::Kind kind) {
    const json::Value* v = o.find(key);
    return v != nullptr && v->kind() == kind ? v : nullptr;
}

// A null list, from a missing key or a wrong kind, gives nullopt, while an empty array gives an
// empty list. One bad item rejects the whole list, so no decision is silently dropped.
std::optional<NamedSides> sides_from(const json::Value* list) {
    if (list == nullptr) return std::nullopt;
    NamedSides out;
    for (const json::Value& item : list->as_array()) {
        if (!item.is_object()) return std::nullopt;
        const json::Value* name = member(item.as_object(), "name", json::Kind::String);
        const json::Value* take = member(item.as_object(), "take", json::Kind::String);
        if (name == nullptr || take == nullptr) return std::nullopt;
        const std::optional<Side> side = side_of(take->as_string_view());
        if (!side) return std::nullopt;
        decide(out, std::string(name->as_string_view()), *side);
    }
    return out;
}

}  // namespace

std::string record_text(const ResolveRecord& r) {
    json::Array versions;
    for (const std::string& v : r.versions) versions.emplace_back(v);
    json::Value record = json::Value::object({
        {"format", kFormat},
        {"path_hex", hex_of(r.path)},
        {"versions", json::Value(std::move(versions))},
        {"written", r.written},
        {"put_back", r.put_back},
        {"others", policy_name(r.decisions.others)},
        {"cells", sides_value(r.decisions.cells)},
        {"parameters", sides_value(r.decisions.parameters)},
    });
    return json::to_text(record) + "\n";
}

std::optional<ResolveRecord> parse_record(std::string_view text) {
    json::Value v;
    // A text that is not JSON is treated like any other unusable record. Exceptions that are not
    // an olvex Error still reach the caller.
    try {
        v = json::parse(text);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!v.is_object()) return std::nullopt;
    const json::Object& o = v.as_object();
    const json::Value* format = member(o, "format", json::Kind::String);
    const json::Value* path = member(o, "path_hex", json::Kind::String);
    const json::Value* versions = member(o, "versions", json::Kind::Array);
    const json::Value* written = member(o, "written", json::Kind::String);
    const json::Value* others = member(o, "others", json::Kind::String);
    const json::Value* put_back = member(o, "put_back", json::Kind::String);
    // The size must be exactly 3, because the loop below indexes the array without a further
    // check.
    if (put_back == nullptr || format == nullptr || format->as_string_view() != kFormat || path == nullptr || versions == nullptr ||
        written == nullptr || others == nullptr || versions->as_array().size() != 3) {
        return std::nullopt;
    }
    ResolveRecord r;
    std::optional<std::string> decoded = bytes_of(path->as_string_view());
    if (!decoded) return std::nullopt;
    r.path = std::move(*decoded);
    for (std::size_t i = 0; i < 3; ++i) {
        const json::Value& id = versions->as_array()[i];
        // member() checked only that the list is an array, so the kind of each element is tested
        // here.
        if (!id.is_string()) return std::nullopt;
        r.versions[i] = std::string(id.as_string_view());
    }
    r.written = std::string(written->as_string_view());
    r.put_back = std::string(put_back->as_string_view());
    // "mark" is not a side, so it is tested before side_of. The word "incoming" goes through
    // side_of and take to the matching policy, and an unknown word rejects the record.
    if (others->as_string_view() == "mark") {
        r.decisions.others = Policy::Mark;
    } else if (const std::optional<Side> side = side_of(others->as_string_view())) {
        r.decisions.others = take(*side);
    } else {
        return std::nullopt;
    }
    // member() may pass null on here; sides_from turns that into nullopt, so the one test below
    // covers missing and malformed lists alike.
    std::optional<NamedSides> cells = sides_from(member(o, "cells", json::Kind::Array));
    std::optional<NamedSides> parameters = sides_from(member(o, "parameters", json::Kind::Array));
    if (!cells || !parameters) return std::nullopt;
    r.decisions.cells = std::move(*cells);
    r.decisions.parameters = std::move(*parameters);
    return r;
}

}  // namespace olvex::front
