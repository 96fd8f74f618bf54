// Replacing the current file with the merged notebook in one step.
#pragma once

#include <string>

#include "olvex/json/layout.hpp"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE

/// Writes `document` in `layout` (by default the notebook text form) to a new file beside `path`
/// (following a symbolic link to its target), gives it the old file's permission bits and
/// renames it over the old file. On any failure the new file is removed and `path` is left as
/// it was.
void replace_file(const std::string& path, const json::Value& document, const json::Layout& layout = {});

OLVEX_END_NAMESPACE
