// Fuzz target of the in-process source merge: on every triple it accepts, its lines must be those
// of `git merge-file` as run_source_merge gives them (and, on one input in four, those of
// `--ours` and `--theirs` for the merges decided for one side). An input is either three texts
// and a file path for the labels, split at 0xFF bytes (which UTF-8 never holds), or, when its
// first byte is odd, a recipe: a base made of lines, edited twice.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

std::string git_for_one_side(const SourceTexts& t, const char* flag) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "olvex-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path dir = pattern;
    for (const auto& [name, text] : {std::pair{"current", &t.current}, {"base", &t.base}, {"incoming", &t.incoming}}) {
        std::ofstream(dir / name, std::ios::binary) << *text;
    }
    olvex::GitRunner().run({"merge-file", flag, (dir / "current").string(), (dir / "base").string(), (dir / "incoming").string()});
    std::stringstream s;
    s << std::ifstream(dir / "current", std::ios::binary).rdbuf();
    fs::remove_all(dir);
    std::string out;
    const std::string merged = s.str();
    for (std::size_t i = 0; i < merged.size(); ++i) {
        out.push_back(merged[i] == '\r' ? '\n' : merged[i]);
        if (merged[i] == '\r' && i + 1 < merged.size() && merged[i + 1] == '\n') ++i;
    }
    return out;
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
    for (const std::string* text : {&t.current, &t.base, &t.incoming, &*t.current_name}) {
        if (!olvex::json::is_valid_utf8(*text)) return 0;  // the merge never gets such texts
    }
    if (olvex::InProcessMerge::refusal(t) != nullptr) return 0;

    const std::vector<std::string> by_git = olvex::run_source_merge(olvex::GitRunner(), t);
    const auto here = in_process->merge(t);
    if (!here) differs(t, "libgit2 gave no result", "", joined(by_git));
    if (*here != by_git) differs(t, "the lines differ", joined(*here), joined(by_git));
    if (one_side) {
        for (const auto& [side, flag] : {std::pair{olvex::Side::Current, "--ours"}, std::pair{olvex::Side::Incoming, "--theirs"}}) {
            const auto decided = in_process->merge(t, side);
            const std::string git = git_for_one_side(t, flag);
            if (!decided || joined(*decided) != git) differs(t, flag, decided ? joined(*decided) : "nothing", git);
        }
    }
    return 0;
}
