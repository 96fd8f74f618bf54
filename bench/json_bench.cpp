// JSON reading, writing, and both, on one version (current.ipynb) of every generated set.
// Every rate is given in bytes of the input file per second, so the three are comparable with
// each other and with python3's json.load + json.dumps of the same file (bench/run.sh).
// "read" includes freeing the tree (its whole life); "write" is the streaming writer of the
// merge (write_fd, here into /dev/null) in the one-line form, "write_kept" the same in the
// file's own layout (the generated files are the notebook editor's: indented, raw UTF-8),
// "to_text" the one-line form built in memory; "read_write" is read plus write, as a merge
// reads and writes a notebook; "detect" recognises the layout of the file's bytes, which a
// merge that keeps the layout does once more after reading.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench_data.hpp"
#include "olvex/json/layout.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

#if defined(OLVEX_BENCH_SIMDJSON)
#include <simdjson.h>
#endif

namespace json = olvex::json;

namespace {

void read(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        json::Value doc = json::parse(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Freeing a tree alone (the part of "read" that comes after the reading).
void free_tree(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        state.PauseTiming();
        json::Value doc = json::parse(bytes);
        state.ResumeTiming();
        doc = json::Value();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void write(benchmark::State& state, const std::string& bytes) {
    const json::Value doc = json::parse(bytes);
    for (auto _ : state) {
        std::string text = json::to_text(doc);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void write_fd(benchmark::State& state, const std::string& bytes) {
    const json::Value doc = json::parse(bytes);
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) json::write_fd(doc, fd);
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void write_kept(benchmark::State& state, const std::string& bytes) {
    const json::Value doc = json::parse(bytes);
    const json::Layout layout = json::detect_layout(bytes).value_or(json::Layout{});
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) json::write_fd(doc, fd, layout);
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void detect(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        auto layout = json::detect_layout(bytes);
        benchmark::DoNotOptimize(layout);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void read_write(benchmark::State& state, const std::string& bytes) {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) json::write_fd(json::parse(bytes), fd);
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

#if defined(OLVEX_BENCH_SIMDJSON)
// A SIMD parser's parse-only pass over the same bytes (its tape, no tree of values).
void simd_parse(benchmark::State& state, const std::string& bytes) {
    simdjson::padded_string padded(bytes);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        auto doc = parser.parse(padded);
        if (doc.error()) {
            state.SkipWithError(simdjson::error_message(doc.error()));
            break;
        }
        benchmark::DoNotOptimize(doc.value_unsafe());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const auto& set : olvex::bench::notebook_sets(argc, argv)) {
        auto bytes = std::make_shared<const std::string>(json::read_file_bytes(set.path("current")));
        auto add = [&](const char* what, void (*fn)(benchmark::State&, const std::string&)) {
            benchmark::RegisterBenchmark((std::string(what) + "/" + set.name).c_str(),
                                         [bytes, fn](benchmark::State& s) { fn(s, *bytes); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        add("json_read", read);
        add("json_free", free_tree);
        add("json_write", write_fd);
        add("json_write_kept", write_kept);
        add("json_to_text", write);
        add("json_read_write", read_write);
        add("json_detect", detect);
#if defined(OLVEX_BENCH_SIMDJSON)
        add("simdjson_parse", simd_parse);
#endif
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
