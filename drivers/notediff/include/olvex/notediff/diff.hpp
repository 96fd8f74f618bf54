// diff_dicts: the two-way comparison of two notebook documents, the entry of the diff engine.
#pragma once

#include "olvex/export.h"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE

/// Compares the previous and the current notebook document and returns a new object
///   {"cells": [...], "metadata": {"canvas": {"parameter": [...]}}}
/// listing every code cell (matched by "metadata" -> "canvas" -> "id") and every pipeline
/// parameter (matched by "name" in "metadata" -> "canvas" -> "parameters") of either
/// document, each marked with "diff_status" "removed", "added", "modified" or "unchanged".
/// Cells come removed, then added, then present in both; parameters removed, then present
/// in both, then added. Within a group removed entries follow `prev`'s order and all others
/// `current`'s.
///
/// Writes into its arguments. The handles are taken by value but share their containers
/// with the caller's documents (json::Value has reference semantics), and the result shares
/// with them too:
///   - every result cell is a one-level copy of an input code cell, so its "metadata" and
///     "canvas" are the input cell's own: the input cells' canvases receive "diff_status",
///     "prev_source", "added_parents" and "removed_parents", and their "parents" are replaced
///     (by an empty array for removed and added cells, by the shared parents for the others);
///     the input cells' top-level members, "source" included, are left alone;
///   - every result parameter object is the input parameter object itself: it receives
///     "diff_status" and, when modified, "prev_type" and "prev_value"; so does (with
///     "unchanged") every parameter of the previous version of a kept name, and every one
///     listed before a parameter without "name", though that document's parameters are
///     then dropped.
/// A caller that needs its documents unchanged passes deep copies (json::Value::deep_copy).
///
/// Errors: TypeError naming "prev" or "current" when an argument is not an object, before any
/// work; otherwise the errors of the cells and parameters (KeyError for a cell without
/// "cell_type", a code cell without canvas id, a parameter compared without "value" ...,
/// TypeError for members of the wrong kind). A missing "metadata", "canvas", "parameters" or
/// parameter "name" is no error: that document then has no parameters. Writes made before an
/// error stay in the inputs.
OLVEX_API json::Value diff_dicts(json::Value prev, json::Value current);

OLVEX_END_NAMESPACE
