// The three-way merge of one cell's source, through git's line-based file merge.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "olvex/json/value.hpp"
#include "git_runner.hpp"
#include "olvex/notemerge/merge.hpp"

OLVEX_BEGIN_NAMESPACE

/// Merges the changes from `base` to `incoming` into `current` (each an array of source lines)
/// with `git merge-file` run through `g` on three files "current", "base" and "incoming" in a
/// new private temporary directory, which is removed again on every way out. Returns the
/// merged lines, each keeping its line feed (carriage returns become line feeds); conflict
/// regions name the sides `current_name` and `incoming_name` when those are given and not
/// empty. Conflicts are no failure. A non-array argument is a TypeError naming it; a line
/// that is not a text a TypeError naming its argument; a text that cannot be written as UTF-8
/// an EncodingError; git that cannot be started a SystemError.
json::Value _merge_source(const GitRunner& g, const json::Value& current, const json::Value& base,
                          const json::Value& incoming, const std::optional<std::string>& current_name = std::nullopt,
                          const std::optional<std::string>& incoming_name = std::nullopt);

/// The three full texts of one source merge and its labels, as plain strings: what a source
/// merge needs once it is decided, free of json::Value, so that it can run on any thread.
struct SourceTexts {
    std::string current, base, incoming;
    std::optional<std::string> current_name, incoming_name;
    /// The side whose lines conflict regions take (git merge-file --ours / --theirs); none
    /// to keep the regions.
    std::optional<Side> favor{};
    /// The ancestor's label, for the conflict style diff3 (a `merge.conflictStyle` setting
    /// that git merge-file reads), which names the ancestor in each region too.
    std::optional<std::string> base_name{};
};

/// The checked texts of the three source arrays, with the errors of _merge_source for
/// arguments that are no arrays, lines that are no texts and texts that are not UTF-8.
SourceTexts source_texts(const json::Value& current, const json::Value& base, const json::Value& incoming,
                         const std::optional<std::string>& current_name = std::nullopt,
                         const std::optional<std::string>& incoming_name = std::nullopt);

/// The conflict regions of one source merge: how many git found, and whether they were
/// decided for the favoured side instead of kept.
struct SourceConflicts {
    int regions = 0;
    bool decided = false;
    /// git refused to merge the texts (a NUL byte, a size near its limit) and kept the
    /// current text: the incoming changes are not in it, and no region shows that.
    bool refused = false;
};

/// The outcome of one source merge: the merged lines and their conflicts.
struct MergedSource {
    std::vector<std::string> lines;
    SourceConflicts conflicts;
};

/// Runs `git merge-file` on `texts` in a new temporary directory and returns the merged lines
/// (labels replaced, line feeds only). Where git finds conflicts and `texts.favor` names a
/// side, it runs again with --ours or --theirs, in a directory of its own, and the result
/// takes that side's lines. Where git refuses the texts, the result is the current text with
/// `refused` set, or, when `texts.favor` names a side, that side's text, decided. Touches no
/// json::Value: safe on any thread.
MergedSource run_source_merge(const GitRunner& g, const SourceTexts& texts);

/// The merged lines without running git, where the result is provably the one git gives:
/// the incoming text equal to the ancestor's (git keeps the current text), or the current
/// text equal to the ancestor's (git takes the incoming text) when no text holds a NUL byte
/// (git refuses those and keeps the current text) and each is well under git's size limit.
/// Never when the result holds the temporary directories' prefix, which the label
/// replacement could match. Nothing otherwise.
std::optional<std::vector<std::string>> source_merge_shortcut(const SourceTexts& texts);

/// The lines as a JSON array of texts.
json::Value source_lines(std::vector<std::string> lines);

OLVEX_END_NAMESPACE
