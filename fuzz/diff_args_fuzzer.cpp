// Fuzz target of olvex diff's command-line forms. The input's first byte chooses the form (bit
// 0: git's external-diff arguments; bits 1-3: where "--" stands, 7 for none); the rest, split at
// NUL bytes, are the positional words; a word names an existing file when its length is even.
// The properties: either an olvex::TypeError or a plan whose every side is well formed, and no
// word given to git can be read by git as an option.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "olvex/errors.hpp"
#include "olvex/view/diff_args.hpp"

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

void check_side(const olvex::view::Source& s) {
    using Kind = olvex::view::Source::Kind;
    if (s.kind == Kind::GitObject) {
        if (s.path.empty() || s.path.front() == '-') broken("a git object name that git would read as an option");
        if (s.path.find(':') == std::string::npos) broken("a git object name without ':'");
        if (!s.revision.empty() && s.revision.front() == '-') broken("a revision that git would read as an option");
    }
    if (s.kind == Kind::File && s.path.empty()) broken("a file without a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool external = data[0] & 1;
    const unsigned where = (data[0] >> 1) & 7;
    std::vector<std::string> words(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back().push_back(static_cast<char>(data[i]));
        }
    }
    std::optional<std::size_t> separator;
    if (where != 7) separator = std::min<std::size_t>(where, words.size());
    try {
        const olvex::view::DiffArgs plan =
            olvex::view::plan_diff(words, separator, external, [](const std::string& p) { return p.size() % 2 == 0; });
        if (plan.unmerged && !plan.comparisons.empty()) broken("an unmerged path with comparisons");
        if (!plan.unmerged && plan.comparisons.empty()) broken("a plan that compares nothing");
        for (const auto& c : plan.comparisons) {
            check_side(c.prev);
            check_side(c.current);
        }
    } catch (const olvex::TypeError&) {
    }
    return 0;
}
