// The engines' in-memory pieces on the generated sets: the notebook diff (diff_dicts of base
// and current) and the whole merge (merge_files on the triple, files in the page cache; its
// reading and writing alone are what json_bench measures). Rates are in bytes of the inputs.
//
// The cell difference of two cells (olvex/notemerge/cell_difference.hpp) gets a benchmark of
// its own here once that header exists: the difference of every kept cell of base and current.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_data.hpp"
#include "olvex/json/reader.hpp"

#if defined(OLVEX_BENCH_NOTEDIFF)
#include "olvex/notediff/diff.hpp"
#endif
#if defined(OLVEX_BENCH_NOTEMERGE)
#include "olvex/notemerge/merge.hpp"
#endif

namespace json = olvex::json;
using olvex::bench::NotebookSet;

namespace {

std::int64_t file_size(const std::string& path) {
    return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

#if defined(OLVEX_BENCH_NOTEDIFF)
// diff_dicts writes into its arguments, so every round gets fresh copies (not timed).
void diff(benchmark::State& state, const NotebookSet& set) {
    const json::Value prev = json::read_file(set.path("base"));
    const json::Value current = json::read_file(set.path("current"));
    for (auto _ : state) {
        state.PauseTiming();
        json::Value a = prev.deep_copy(), b = current.deep_copy();
        state.ResumeTiming();
        json::Value result = olvex::diff_dicts(a, b);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        result = json::Value();
        a = json::Value();
        b = json::Value();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (file_size(set.path("base")) + file_size(set.path("current"))));
}
#endif

#if defined(OLVEX_BENCH_NOTEMERGE)
// The whole merge of the triple, I/O included; the current file is restored before each round.
// With `how`, the source merges run in the process where they can.
void merge(benchmark::State& state, const NotebookSet& set, const std::string& scratch, olvex::SourceMerger how) {
    const std::string work = scratch + "/" + set.name + ".current.ipynb";
    olvex::MergeOptions options;
    options.source_merger = how;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(set.path("current"), work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        olvex::merge_files(set.path("base"), work, set.path("incoming"), "notebook.ipynb", options);
    }
    std::filesystem::remove(work);
    state.SetBytesProcessed(state.iterations() * (file_size(set.path("base")) + file_size(set.path("current")) +
                                                  file_size(set.path("incoming"))));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto sets = olvex::bench::notebook_sets(argc, argv);
    [[maybe_unused]] const std::string scratch = std::filesystem::temp_directory_path().string();
    for (const auto& set : sets) {
#if defined(OLVEX_BENCH_NOTEDIFF)
        benchmark::RegisterBenchmark(("diff_dicts/" + set.name).c_str(), [set](benchmark::State& s) { diff(s, set); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
#if defined(OLVEX_BENCH_NOTEMERGE)
        for (const auto how : {olvex::SourceMerger::Git, olvex::SourceMerger::InProcess}) {
            const std::string name = how == olvex::SourceMerger::Git ? "merge_files/" : "merge_files_in_process/";
            benchmark::RegisterBenchmark((name + set.name).c_str(),
                                         [set, scratch, how](benchmark::State& s) { merge(s, set, scratch, how); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
