// The generated notebook sets that the benchmarks run on (bench/gen_notebooks.py writes them).
#pragma once

#include <string>
#include <vector>

namespace olvex::bench {

struct NotebookSet {
    std::string name;    // "images-20mb", ...
    std::string folder;  // holds base.ipynb, current.ipynb, incoming.ipynb
    std::string path(const char* version) const { return folder + "/" + version + ".ipynb"; }
};

/// The sets under the data folder, which is the first argument left after Google Benchmark's
/// own flags, or else $OLVEX_BENCH_DATA. Exits with a usage message when there is none.
std::vector<NotebookSet> notebook_sets(int argc, char** argv);

}  // namespace olvex::bench
