// MergeCell: the cell view that the merge works with. It knows which version of the notebook
// it was read from and can mark itself as one side of a conflict.
#pragma once

#include <cstdint>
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

    /// Change name adding '<<< ' when current cell.
    /// Change name adding '>>> ' when incoming cell.
    void add_conflict_mark();

private:
    enum class Version : std::uint8_t { Base, Current, Incoming };
    Version _version;
};

/// The conflict prefixes put in front of the names of cells and parameters.
inline constexpr std::string_view kCurrentMark = "<<< ";
inline constexpr std::string_view kIncomingMark = ">>> ";

OLVEX_END_NAMESPACE
