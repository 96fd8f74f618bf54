// DiffArgs: what `olvex diff` compares, worked out from its command line, before anything is
// read. Three forms:
//   olvex diff PREV CURRENT             two files ("-": standard input, for one side), or
//                                       git objects written REV:PATH (":PATH" for the index)
//   olvex diff [REV [REV2]] -- PATH...  each PATH in REV and REV2; with one revision against
//                                       the work tree, with none the index against the work tree
//   olvex diff --external ARGS...       git's external-diff arguments (path, old file, old hash,
//                                       old mode, new file, new hash, new mode[, new path, note])
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace olvex::view {

/// One side of a comparison.
struct Source {
    enum class Kind { File, Stdin, GitObject, Absent };
    Kind kind = Kind::File;
    std::string path;         // File: the file; GitObject: the object name given to git
    std::string label;        // how the side is named in the output
    bool may_be_absent = false;  // GitObject: a path missing from the revision is an absent side
    std::string revision;     // GitObject written from REV and PATH: the revision, to check first
};

struct Comparison {
    Source prev, current;
    std::string path;  // the notebook's path, for headings ("" for two plain files)
};

struct DiffArgs {
    std::vector<Comparison> comparisons;
    /// External form called for an unmerged path: git gives only the path.
    std::optional<std::string> unmerged;
};

/// Works out the comparisons. `positionals` are the positional arguments in order;
/// `separator` is how many of them came before "--" (nullopt: there was none); `is_file`
/// tells whether a path names an existing file. Throws olvex::TypeError naming the argument
/// for a command line that fits no form; reads nothing and runs nothing.
DiffArgs plan_diff(const std::vector<std::string>& positionals, std::optional<std::size_t> separator, bool external,
                   const std::function<bool(const std::string&)>& is_file);

/// One notebook named on the command line: a file, "-" for standard input, or a git object
/// written REV:PATH. Throws olvex::TypeError naming `arg` when it is none of them.
Source source_of(const std::string& arg, const std::function<bool(const std::string&)>& is_file);

}  // namespace olvex::view
