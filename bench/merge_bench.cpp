// The merge's source merges on the generated sets: every cell whose source both branches
// changed, merged through `git merge-file` one at a time and through the pool of the kept-cells
// step (SourceMerges), and the same in the process (InProcessMerge, prepared beforehand; its
// preparation is measured on its own). Rates are in source merges per second. A set without
// such cells is left out.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_data.hpp"
#include "olvex/cell.hpp"
#include "olvex/json/reader.hpp"
#include "in_process_merge.hpp"
#include "source_merge.hpp"
#include "source_merges.hpp"

namespace json = olvex::json;
using olvex::bench::NotebookSet;

namespace {

// The texts of every cell that all three versions hold and whose source both branches changed.
std::vector<olvex::SourceTexts> both_edited(const NotebookSet& set) {
    const json::Value base = json::read_file(set.path("base"));
    const json::Value current = json::read_file(set.path("current"));
    const json::Value incoming = json::read_file(set.path("incoming"));
    auto by_id = [](const json::Value& nb) {
        std::unordered_map<std::string, json::Value> cells;
        for (const json::Value& c : nb.as_object().at("cells").as_array()) {
            cells[olvex::Cell(c).weft_id().value_or("")] = c;
        }
        return cells;
    };
    const auto current_cells = by_id(current), incoming_cells = by_id(incoming);
    std::vector<olvex::SourceTexts> out;
    for (const json::Value& b : base.as_object().at("cells").as_array()) {
        const olvex::Cell bc(b);
        const std::string id = bc.weft_id().value_or("");
        const auto c = current_cells.find(id), i = incoming_cells.find(id);
        if (c == current_cells.end() || i == incoming_cells.end()) continue;
        const json::Value bs = bc.source(), cs = olvex::Cell(c->second).source(), is = olvex::Cell(i->second).source();
        if (bs == cs || bs == is) continue;
        out.push_back(olvex::source_texts(cs, bs, is, std::string("nb-current"), std::string("nb-incoming")));
    }
    return out;
}

// The in-process merge of the benchmark, ready; or nothing (the benchmark says why and stops).
std::unique_ptr<olvex::InProcessMerge> ready_in_process(benchmark::State& state, bool wanted) {
    if (!wanted) return nullptr;
    auto in_process = std::make_unique<olvex::InProcessMerge>(olvex::GitRunner());
    if (!in_process->ready()) state.SkipWithError(("not available here: " + in_process->why_not()).c_str());
    return in_process;
}

void sequential(benchmark::State& state, const std::vector<olvex::SourceTexts>& jobs, bool here) {
    const olvex::GitRunner g;
    const auto in_process = ready_in_process(state, here);
    for (auto _ : state) {
        for (const auto& texts : jobs) benchmark::DoNotOptimize(olvex::merge_source_texts(g, texts, in_process.get()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(jobs.size()));
}

void concurrent(benchmark::State& state, const std::vector<olvex::SourceTexts>& jobs, bool here) {
    const olvex::GitRunner g;
    const auto in_process = ready_in_process(state, here);
    const json::Value cell = json::parse(R"({"metadata": {"canvas": {}}, "source": []})");
    for (auto _ : state) {
        olvex::SourceMerges merges(g, static_cast<unsigned>(state.range(0)), in_process.get());
        for (const auto& texts : jobs) merges.add(olvex::MergeCell(cell.shallow_copy(), olvex::MergeCell::CURRENT), texts);
        merges.apply();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(jobs.size()));
    state.counters["threads"] = static_cast<double>(state.range(0));
}

// What a merge pays before its first source merge in the process: asking git for its version
// and merging the canary through git and libgit2 (libgit2 itself is opened once per process,
// before the first round; bench/source_merge.py measures whole processes, opening included).
void preparation(benchmark::State& state) {
    olvex::InProcessMerge(olvex::GitRunner()).ready();
    for (auto _ : state) {
        olvex::InProcessMerge in_process{olvex::GitRunner()};
        benchmark::DoNotOptimize(in_process.ready());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto sets = olvex::bench::notebook_sets(argc, argv);
    const int cores = static_cast<int>(olvex::SourceMerges::default_threads());
    benchmark::RegisterBenchmark("source_merges/in_process_preparation", preparation)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const auto& set : sets) {
        auto jobs = std::make_shared<std::vector<olvex::SourceTexts>>(both_edited(set));
        if (jobs->empty()) continue;
        for (const bool here : {false, true}) {
            const std::string way = here ? "in_process_" : "";
            benchmark::RegisterBenchmark(("source_merges/" + way + "sequential/" + set.name).c_str(),
                                         [jobs, here](benchmark::State& s) { sequential(s, *jobs, here); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            auto* b = benchmark::RegisterBenchmark(("source_merges/" + way + "concurrent/" + set.name).c_str(),
                                                   [jobs, here](benchmark::State& s) { concurrent(s, *jobs, here); });
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            for (int t = 1; t < cores; t *= 2) b->Arg(t);
            b->Arg(cores);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
