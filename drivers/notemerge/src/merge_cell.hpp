// MergeCell: the cell view that the merge works with. It knows which version of the notebook
// it was read from and can mark itself as one side of a conflict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "olvex/cell.hpp"

OLVEX_BEGIN_NAMESPACE

/// Data structure to represent a cell that undergos merge process.
class MergeCell : public Cell {
public:
    static constexpr std::string_view BASE = "base";
    static constexpr std::string_view CURRENT = "current";
    static constexpr std::string_view INCOMING = "incoming";

    /// `cell` must be a JSON object (TypeError naming "cell"); `file_type` must be BASE,
    /// CURRENT or INCOMING (AssertionError otherwise).
    MergeCell(json::Value cell, std::string_view file_type);

    /// CURRENT or INCOMING when built with that kind, BASE otherwise.
    std::string_view file_type() const noexcept;

    /// Takes `canvas` as the cell's canvas object, which the caller found where the canvas
    /// members look for it (in this cell's own data, which the view may change), so that they
    /// need no lookup of their own.
    void know_canvas(const json::Object& canvas) noexcept { keep_canvas(const_cast<json::Object*>(&canvas)); }
    /// The canvas object where it is known already, else none: read without a lookup, as
    /// other threads may.
    const json::Object* known_canvas() const noexcept { return kept_canvas(); }

    /// Change name adding '<<< ' when current cell.
    /// Change name adding '>>> ' when incoming cell.
    void add_conflict_mark();

    // The canvas members of Cell, with its results and errors, through the canvas object found
    // at the first use: the merge reads them many times a cell, and never replaces a cell's
    // metadata or canvas object.
    std::optional<std::string> name() const;
    void set_name(std::string name);
    /// How many names set_name has set in this process so far (every rename and conflict mark
    /// goes through it): names read at one count stand while it stays the same.
    static std::uint64_t names_set() noexcept;
    json::Value parents() const;
    void set_parents(json::Value entries);
    /// The stored parent entries themselves, none when absent or null; the errors of parents().
    const json::Array* parent_items() const;
    /// The canvas member `key` as stored, or none; the errors of finding the canvas.
    const json::Value* canvas_member(std::string_view key) const;
    json::Value comments() const;
    void add_comment(json::Value comment);
    std::optional<std::string> weft_id() const;
    void set_weft_id(std::string id);

private:
    // Cell::canvas, kept after the first lookup.
    json::Object& canvas() const;

    enum class Version : std::uintptr_t { Base, Current, Incoming };
    static constexpr std::uintptr_t kVersionBits = 3;
    static_assert(alignof(json::Object) > kVersionBits, "the version lies in the low bits of a canvas address");

    Version version() const noexcept { return static_cast<Version>(_canvas_and_version & kVersionBits); }
    json::Object* kept_canvas() const noexcept {
        return reinterpret_cast<json::Object*>(_canvas_and_version & ~kVersionBits);
    }
    void keep_canvas(json::Object* canvas) const noexcept {
        _canvas_and_version = reinterpret_cast<std::uintptr_t>(canvas) | (_canvas_and_version & kVersionBits);
    }

    // The canvas object once found, null before, with the version in the low bits that an
    // object's address leaves free (a view costs 24 bytes, not 32, in each of the four maps).
    // The object lives as long as the cell object holds it, which the merge never makes it
    // let go of.
    mutable std::uintptr_t _canvas_and_version = 0;
};

/// The conflict prefixes put in front of the names of cells and parameters.
inline constexpr std::string_view kCurrentMark = "<<< ";
inline constexpr std::string_view kIncomingMark = ">>> ";

OLVEX_END_NAMESPACE
