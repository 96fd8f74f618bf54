// Fuzz target of merge_files that builds its three versions instead of mutating bytes: the
// input picks a base notebook from small pools of ids, names, source lines, parents, comments
// and parameters (odd kinds of values included), then edits it twice, into the current and the
// incoming version (change a source, rename, relink, comment, remove, add, duplicate ids,
// change parameters). So the cell and parameter merge itself is reached on almost every input,
// not only the reader. The property is merge_fuzzer's: a merged file of one line of JSON, or an
// olvex::Error with the current file byte-identical; nothing left in the directories. Every
// other input checks the layout first: then no step may fail on the layout. A policy that
// decides every conflict for one side must leave none undecided.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notemerge/merge.hpp"

namespace {

using olvex::json::Value;

std::string work_dir, tmp_dir;

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

std::string make_dir(const std::string& templ) {
    std::string t = templ;
    if (::mkdtemp(t.data()) == nullptr) broken("cannot create " + templ);
    return t;
}

std::size_t entries(const std::string& dir) {
    std::size_t n = 0;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) broken("cannot list " + dir);
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.');
    ::closedir(d);
    return n;
}

void write_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) broken("cannot write " + path);
    ::close(fd);
}

class Maker {
public:
    explicit Maker(FuzzedDataProvider& in) : in_(in) {}

    Value id() { return pick<Value>({"a", "b", "c", "d", "e", "a"}); }
    Value name() { return pick<Value>({"load", "clean", "train", "", Value(), "<<< load", ">>> clean", Value(7)}); }
    Value line() {
        return pick<Value>({"x = 1\n", "y = 2\n", "x = 3\n", "print(x)", "\r\n", "", "<<<<<<< x\n", "z = '\xed\xa0\x80'\n",
                            std::string("nul\0\n", 5), "=======\n"});
    }
    Value source() {
        if (in_.ConsumeIntegralInRange(0, 15) == 0) return pick<Value>({Value("a\nb\n"), Value(3), Value()});
        Value s = Value::array();
        for (int n = in_.ConsumeIntegralInRange(0, 4); n > 0; --n) s.as_array().push_back(line());
        return s;
    }
    Value parents() {
        if (in_.ConsumeIntegralInRange(0, 15) == 0) return pick<Value>({Value("a"), Value()});
        Value p = Value::array();
        for (int n = in_.ConsumeIntegralInRange(0, 3); n > 0; --n) {
            Value entry = Value::object({{"id", id()}, {"name", name()}});
            if (in_.ConsumeIntegralInRange(0, 20) == 0) entry.as_object().erase("id");
            p.as_array().push_back(entry);
        }
        return p;
    }
    Value comments() {
        if (in_.ConsumeIntegralInRange(0, 15) == 0) return pick<Value>({Value("c"), Value()});
        Value c = Value::array();
        for (int n = in_.ConsumeIntegralInRange(0, 2); n > 0; --n) c.as_array().push_back(pick<Value>({"ok", "why?", Value(1)}));
        return c;
    }
    Value cell() {
        Value canvas = Value::object({{"id", id()}, {"name", name()}, {"parents", parents()},
                                      {"headerColor", pick<Value>({"#fff", "#000"})}, {"comments", comments()}});
        return Value::object({{"cell_type", pick<Value>({"code", "code", "markdown"})},
                              {"metadata", Value::object({{"canvas", canvas}})},
                              {"source", source()}});
    }
    Value parameter() {
        return Value::object({{"name", pick<Value>({"n", "rate", "k", ">>> n", Value(2)})},
                              {"type", pick<Value>({"int", "str", Value()})},
                              {"value", pick<Value>({"1", "2", Value(3), Value(), Value::array()})}});
    }
    Value notebook() {
        Value cells = Value::array();
        for (int n = in_.ConsumeIntegralInRange(0, 5); n > 0; --n) cells.as_array().push_back(cell());
        Value parameters = Value::array();
        for (int n = in_.ConsumeIntegralInRange(0, 3); n > 0; --n) parameters.as_array().push_back(parameter());
        return Value::object({{"cells", cells},
                              {"metadata", Value::object({{"canvas", Value::object({{"parameters", parameters}})}})},
                              {"nbformat", 4}});
    }

    // One edit of a copy of `base`.
    void edit(const Value& document) {
        Value& cells_value = document.as_object().at("cells");
        olvex::json::Array& cells = cells_value.as_array();
        Value& parameters_value =
            document.as_object().at("metadata").as_object().at("canvas").as_object().at("parameters");
        olvex::json::Array& parameters = parameters_value.as_array();
        const int what = in_.ConsumeIntegralInRange(0, 9);
        if (what == 8) {
            cells.push_back(cell());
            return;
        }
        if (what == 9) {
            if (!parameters.empty() && in_.ConsumeBool()) {
                parameters.erase(parameters.begin() + in_.ConsumeIntegralInRange<std::size_t>(0, parameters.size() - 1));
            } else {
                parameters.push_back(parameter());
            }
            return;
        }
        if (cells.empty()) return;
        const std::size_t i = in_.ConsumeIntegralInRange<std::size_t>(0, cells.size() - 1);
        Value& c = cells[i];
        olvex::json::Object& canvas = c.as_object().at("metadata").as_object().at("canvas").as_object();
        switch (what) {
            case 0: c.as_object().set("source", source()); break;
            case 1: canvas.set("name", name()); break;
            case 2: canvas.set("parents", parents()); break;
            case 3: canvas.set("comments", comments()); break;
            case 4: canvas.set("headerColor", Value("#123")); break;
            case 5: cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(i)); break;
            case 6: canvas.set("id", id()); break;
            default: cells.push_back(c.deep_copy()); break;
        }
    }

private:
    template <typename T>
    T pick(std::initializer_list<T> options) {
        const std::size_t k = in_.ConsumeIntegralInRange<std::size_t>(0, options.size() - 1);
        return *(options.begin() + k);
    }

    FuzzedDataProvider& in_;
};

// With the layout checked first, a version the merge cannot read is a LayoutError: no step
// may then fail on the layout (a missing key, a member of the wrong kind, text that is not
// JSON). What is left: cell ids added on both sides, sources git cannot take, git itself.
void layout_checked(const olvex::Error& e) {
    if (dynamic_cast<const olvex::KeyError*>(&e) || dynamic_cast<const olvex::TypeError*>(&e) ||
        dynamic_cast<const olvex::ParseError*>(&e)) {
        broken(std::string("the layout check let through what a step failed on: ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    const std::string root = base != nullptr && *base != '\0' ? base : "/tmp";
    work_dir = make_dir(root + "/olvex-fuzz-ops-XXXXXX");
    tmp_dir = make_dir(root + "/olvex-fuzz-ops-tmp-XXXXXX");
    ::setenv("TMPDIR", tmp_dir.c_str(), 1);
    std::atexit([] {
        for (const char* f : {"/current.ipynb", "/base.ipynb", "/incoming.ipynb"}) ::unlink((work_dir + f).c_str());
        ::rmdir(work_dir.c_str());
        ::rmdir(tmp_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Maker make(in);
    const Value base = make.notebook();
    const Value current = base.deep_copy(), incoming = base.deep_copy();
    for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) make.edit(current);
    for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) make.edit(incoming);

    const std::string current_path = work_dir + "/current.ipynb", base_path = work_dir + "/base.ipynb",
                      incoming_path = work_dir + "/incoming.ipynb";
    const std::string current_text = olvex::json::to_text(current) + "\n";
    write_file(current_path, current_text);
    write_file(base_path, olvex::json::to_text(base));
    write_file(incoming_path, olvex::json::to_text(incoming));

    int next_id = 0;
    olvex::MergeOptions options;
    options.new_id = [&next_id] { return "split-" + std::to_string(++next_id); };
    options.check_layout = in.ConsumeBool();
    const olvex::Policy policies[] = {olvex::Policy::Mark, olvex::Policy::TakeCurrent, olvex::Policy::TakeIncoming};
    options.policy.others = policies[in.ConsumeIntegralInRange(0, 2)];
    bool failed = false;
    try {
        const olvex::MergeResult result = olvex::merge_files(base_path, current_path, incoming_path, "nb.ipynb", options);
        if (options.policy.others != olvex::Policy::Mark && result.has_conflicts()) {
            broken("a policy that decides every conflict left one undecided");
        }
    } catch (const olvex::Error& e) {
        failed = true;
        if (options.check_layout) layout_checked(e);
    } catch (const std::exception& e) {
        broken(std::string("an exception that is not an olvex::Error: ") + e.what());
    }
    const std::string after = olvex::json::read_file_bytes(current_path);
    if (failed) {
        if (after != current_text) broken("a failed merge changed the current file");
    } else {
        try {
            const Value merged = olvex::json::parse(after);
            if (!merged.as_object().at("cells").is_array()) broken("no \"cells\" array");
        } catch (const olvex::Error& e) {
            broken(std::string("the merged file is not a notebook: ") + e.what());
        }
        if (after.find('\n') != std::string::npos) broken("the merged file is not one line");
    }
    if (entries(work_dir) != 3) broken("the merge left a file beside the current file");
    if (entries(tmp_dir) != 0) broken("the merge left something in the temporary directory");
    return 0;
}
