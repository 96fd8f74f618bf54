// The merge's source merges on the generated sets: every cell whose source both branches
// changed, merged through `git merge-file` one at a time and through the pool of the kept-cells
// step (SourceMerges). Rates are in source merges per second. A set without such cells is
// left out.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_data.hpp"
#include "olvex/cell.hpp"
#include "olvex/json/reader.hpp"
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

void sequential(benchmark::State& state, const std::vector<olvex::SourceTexts>& jobs) {
    const olvex::GitRunner g;
    for (auto _ : state) {
        for (const auto& texts : jobs) benchmark::DoNotOptimize(olvex::run_source_merge(g, texts));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(jobs.size()));
}

void concurrent(benchmark::State& state, const std::vector<olvex::SourceTexts>& jobs) {
    const olvex::GitRunner g;
    const json::Value cell = json::parse(R"({"metadata": {"canvas": {}}, "source": []})");
    for (auto _ : state) {
        olvex::SourceMerges merges(g, static_cast<unsigned>(state.range(0)));
        for (const auto& texts : jobs) merges.add(olvex::MergeCell(cell.shallow_copy(), olvex::MergeCell::CURRENT), texts);
        merges.apply();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(jobs.size()));
    state.counters["threads"] = static_cast<double>(state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto sets = olvex::bench::notebook_sets(argc, argv);
    const int cores = static_cast<int>(olvex::SourceMerges::default_threads());
    for (const auto& set : sets) {
        auto jobs = std::make_shared<std::vector<olvex::SourceTexts>>(both_edited(set));
        if (jobs->empty()) continue;
        benchmark::RegisterBenchmark(("source_merges/sequential/" + set.name).c_str(),
                                     [jobs](benchmark::State& s) { sequential(s, *jobs); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        auto* b = benchmark::RegisterBenchmark(("source_merges/concurrent/" + set.name).c_str(),
                                               [jobs](benchmark::State& s) { concurrent(s, *jobs); });
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        for (int t = 1; t < cores; t *= 2) b->Arg(t);
        b->Arg(cores);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
