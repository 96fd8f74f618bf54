// Fuzz target of the in-process source merge: on every triple it accepts, its lines and its count
// of conflict regions must be those that run_source_merge gives through `git merge-file` (and,
// on one input in four, those of `--ours` and `--theirs` for the merges decided for one side).
// An input is either three texts and a file path for the labels, split at 0xFF bytes (which
// UTF-8 never holds), or, when its first byte is odd, a recipe: a base made of lines, edited
// twice.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "olvex/json/reader.hpp"
#include "in_process_merge.hpp"

namespace {

using olvex::SourceTexts;

olvex::InProcessMerge* in_process = nullptr;

std::string shown(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        char buf[8];
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

[[noreturn]] void differs(const SourceTexts& t, const std::string& what, const std::string& here, const std::string& git) {
    std::fprintf(stderr, "%s\n  current  %s\n  base     %s\n  incoming %s\n  labels   %s | %s\n  in process %s\n  git        %s\n",
                 what.c_str(), shown(t.current).c_str(), shown(t.base).c_str(), shown(t.incoming).c_str(),
                 shown(*t.current_name).c_str(), shown(*t.incoming_name).c_str(), shown(here).c_str(), shown(git).c_str());
    std::abort();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l;
    return t;
}

const char* const kLines[] = {"x = 1\n", "x = 2\n", "}\n", "\n", "  \n", "a\n", "b\n", "<<<<<<< a\n", "=======\n",
                              ">>>>>>> b\n", "a\r\n", "b\r", "donn\u00e9es\n", "return x\n", "\t\n", "c"};

// A base of lines and two edited copies of it, as the input prescribes.
SourceTexts recipe(FuzzedDataProvider& in) {
    auto line = [&] {
        return in.ConsumeBool() ? std::string(kLines[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kLines) - 1)])
                                : in.ConsumeRandomLengthString(40) + "\n";
    };
    std::vector<std::string> base(in.ConsumeIntegralInRange<std::size_t>(0, 24));
    for (std::string& l : base) l = line();
    auto edited = [&] {
        std::vector<std::string> lines = base;
        for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 6); n > 0; --n) {
            const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, lines.size());
            const int op = in.ConsumeIntegralInRange<int>(0, 2);
            if (op == 0 || at == lines.size()) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line());
            else if (op == 1) lines[at] = line();
            else lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return joined(lines);
    };
    SourceTexts t{edited(), joined(base), edited(), std::string("nb.ipynb-current"), std::string("nb.ipynb-incoming")};
    if (in.ConsumeBool() && !t.current.empty()) t.current.pop_back();  // no final line feed
    return t;
}

SourceTexts split(const std::string& bytes) {
    std::vector<std::string> parts(1);
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) == 0xff) parts.emplace_back();
        else parts.back().push_back(c);
    }
    parts.resize(std::max<std::size_t>(parts.size(), 4));
    const std::string path = parts[3].empty() ? "nb.ipynb" : parts[3];
    return SourceTexts{parts[0], parts[1], parts[2], path + "-current", path + "-incoming"};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    in_process = new olvex::InProcessMerge(olvex::GitRunner());
    if (!in_process->ready()) {
        std::fprintf(stderr, "the in-process merge is not available here (%s): nothing to compare\n",
                     in_process->why_not().c_str());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!in_process->ready() || size == 0) return 0;
    FuzzedDataProvider in(data, size);
    const bool one_side = (data[0] & 6) == 0;
    const SourceTexts t = (data[0] & 1) ? recipe(in) : split(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    for (const std::string* text : {&t.current, &t.base, &t.incoming}) {
        if (!olvex::json::is_valid_utf8(*text)) return 0;  // the merge never gets such texts
    }
    if (olvex::InProcessMerge::refusal(t) != nullptr) return 0;

    std::vector<std::optional<olvex::Side>> favours{std::nullopt};
    if (one_side) favours.insert(favours.end(), {olvex::Side::Current, olvex::Side::Incoming});
    for (const std::optional<olvex::Side> favor : favours) {
        SourceTexts decided = t;
        decided.favor = favor;
        const std::string what = !favor ? "conflicts kept" : *favor == olvex::Side::Current ? "--ours" : "--theirs";
        const olvex::MergedSource by_git = olvex::run_source_merge(olvex::GitRunner(), decided);
        const auto here = in_process->merge(decided);
        if (!here) differs(t, what + ": libgit2 gave no result", "", joined(by_git.lines));
        if (here->lines != by_git.lines) differs(t, what + ": the lines differ", joined(here->lines), joined(by_git.lines));
        if (here->conflicts.regions != by_git.conflicts.regions || here->conflicts.decided != by_git.conflicts.decided) {
            differs(t, what + ": the conflict counts differ (" + std::to_string(here->conflicts.regions) + " here, " +
                           std::to_string(by_git.conflicts.regions) + " by git)",
                    joined(here->lines), joined(by_git.lines));
        }
    }
    return 0;
}
