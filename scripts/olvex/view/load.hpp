// Reading one side of a comparison: a file, standard input, or an object from git.
#pragma once

#include <string>

#include "diff_args.hpp"
#include "olvex/json/value.hpp"

namespace olvex::view {

struct Loaded {
    bool absent = false;  // the side does not exist (a path missing from a revision, /dev/null)
    std::string bytes;
};

/// Reads `source`. Throws olvex::SystemError naming it when it cannot be read (no such file,
/// a revision git does not know, git failing).
Loaded load(const Source& source);

/// All of standard input.
std::string read_stdin();

/// The notebook document in `bytes`, or an empty document for an absent side. Errors
/// (ParseError, EncodingError, a JSON document that is not an object: TypeError) carry `label`.
json::Value parse_notebook(const Loaded& loaded, const std::string& label);

}  // namespace olvex::view
