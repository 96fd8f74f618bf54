/*
 * Collects the subfolders of the data folder that hold a base notebook and returns them sorted by
 * kind and size, since directory iteration has no set order.
 */
#include "bench_data.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace olvex::bench {

std::vector<NotebookSet> notebook_sets(int argc, char** argv) {
    const char* dir = argc > 1 ? argv[1] : std::getenv("OLVEX_BENCH_DATA");
    // The null test must come first, as a path cannot be built from a null pointer.
    if (dir == nullptr || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "usage: %s [benchmark flags] DATA_DIR (from bench/gen_notebooks.py)\n", argv[0]);
        std::exit(2);
    }
    std::vector<NotebookSet> sets;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (std::filesystem::exists(e.path() / "base.ipynb")) {
            sets.push_back({e.path().filename().string(), e.path().string()});
        }
    }
    // Kind, then size: images-1mb, images-20mb, images-100mb, text-..., cells-...
    auto order = [](const NotebookSet& s) {
        const auto dash = s.name.find('-');
        // atol stops at the first non-digit, so "images-20mb" gives ("images", 20) and sorts
        // before "images-100mb", which plain text order would put first.
        return std::make_pair(s.name.substr(0, dash), std::atol(s.name.c_str() + dash + 1));
    };
    std::sort(sets.begin(), sets.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
    return sets;
}

}  // namespace olvex::bench
