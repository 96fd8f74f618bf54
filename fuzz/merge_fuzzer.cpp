// Fuzz target of merge_files. The input is split at the first two record separators (0x1E, a
// byte no JSON document holds raw) into the current, base and incoming versions; with one part
// all three are the same, with two the second is both base and incoming. They are written into
// a private directory and merged. The property: either the call returns and the current file
// holds one line of JSON with a "cells" array, or it throws an olvex::Error and the current file
// is byte-identical to what it was. Either way base and incoming are untouched and nothing else
// is left in the directory or in the temporary directory (TMPDIR points at a private one).
// Inputs of odd length check the layout first: then no step may fail on the layout. The same
// three texts also go through the C interface (olvex_merge), with the same options: it must
// fail exactly when merge_files fails, with an error code and a one-line message, and else
// give the same merged notebook (where no cell was split off, whose ids are random) and a
// report that reads as JSON.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvex/notemerge/notemerge.h"

namespace {

std::string work_dir, tmp_dir;

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

void write_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) broken("cannot create " + path);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) broken("cannot write " + path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string read_bytes(const std::string& path) {
    try {
        return olvex::json::read_file_bytes(path);
    } catch (const olvex::Error& e) {
        broken(std::string("cannot read back: ") + e.what());
    }
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) broken("cannot list " + dir);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

std::string make_dir(const std::string& templ) {
    std::string t = templ;
    if (::mkdtemp(t.data()) == nullptr) broken("cannot create " + templ);
    return t;
}

// With the layout checked first, a version the merge cannot read is a LayoutError: no step
// may then fail on the layout (a missing key, a member of the wrong kind, text that is not
// JSON). What is left: cell ids added on both sides, sources git cannot take, git itself.
void layout_checked(const olvex::Error& e) {
    if (dynamic_cast<const olvex::KeyError*>(&e) || dynamic_cast<const olvex::TypeError*>(&e) ||
        dynamic_cast<const olvex::ParseError*>(&e)) {
        broken(std::string("the layout check let through what a step failed on: ") + e.what());
    }
}

// olvex_merge on the texts: the merged text, or nothing when it failed.
std::optional<std::string> merge_texts(const std::vector<std::string_view>& parts, bool check_layout, bool* split) {
    olvex_merge_options options = OLVEX_MERGE_OPTIONS_INIT;
    options.check_layout = check_layout;
    char* merged = nullptr;
    char* report = nullptr;
    char* error = nullptr;
    std::size_t merged_len = 0, report_len = 0;
    const int rc = olvex_merge(parts[1].data(), parts[1].size(), parts[0].data(), parts[0].size(), parts[2].data(),
                               parts[2].size(), "dir/nb.ipynb", &options, &merged, &merged_len, &report, &report_len,
                               &error);
    std::optional<std::string> out;
    if (rc == OLVEX_MERGE_OK) {
        if (merged == nullptr || report == nullptr || error != nullptr || std::strlen(merged) != merged_len ||
            std::strlen(report) != report_len) {
            broken("olvex_merge: bad success");
        }
        try {
            const olvex::json::Value r = olvex::json::parse(std::string_view(report, report_len));
            r.as_object().at("has_conflicts").as_bool();
            *split = !r.as_object().at("split_off").as_array().empty();
        } catch (const olvex::Error& e) {
            broken(std::string("olvex_merge: the report is not the report: ") + e.what());
        }
        out = std::string(merged, merged_len);
    } else {
        if (rc < OLVEX_MERGE_ERROR_TYPE || rc > OLVEX_MERGE_ERROR_LAYOUT) broken("olvex_merge: unknown code");
        if (merged != nullptr || report != nullptr || merged_len != 0) broken("olvex_merge: a result beside an error");
        if (error == nullptr || std::strchr(error, '\n') != nullptr) broken("olvex_merge: the message is not one line");
        if (check_layout && rc != OLVEX_MERGE_ERROR_LAYOUT && rc != OLVEX_MERGE_ERROR_ASSERTION &&
            rc != OLVEX_MERGE_ERROR_OTHER && rc != OLVEX_MERGE_ERROR_PARSE) {
            broken(std::string("olvex_merge: the layout check let through what a step failed on: ") + error);
        }
    }
    olvex_merge_free(merged);
    olvex_merge_free(report);
    olvex_merge_free(error);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    const std::string root = base != nullptr && *base != '\0' ? base : "/tmp";
    work_dir = make_dir(root + "/olvex-fuzz-merge-XXXXXX");
    tmp_dir = make_dir(root + "/olvex-fuzz-merge-tmp-XXXXXX");
    ::setenv("TMPDIR", tmp_dir.c_str(), 1);
    std::atexit([] {
        for (const char* f : {"/current.ipynb", "/base.ipynb", "/incoming.ipynb"}) ::unlink((work_dir + f).c_str());
        ::rmdir(work_dir.c_str());
        ::rmdir(tmp_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() < 2) {
        const std::size_t at = rest.find('\x1e');
        if (at == std::string_view::npos) break;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    parts.push_back(rest);
    while (parts.size() < 3) parts.push_back(parts.back());

    const std::string current = work_dir + "/current.ipynb";
    const std::string base = work_dir + "/base.ipynb";
    const std::string incoming = work_dir + "/incoming.ipynb";
    write_file(current, parts[0]);
    write_file(base, parts[1]);
    write_file(incoming, parts[2]);

    int next_id = 0;
    olvex::MergeOptions options;
    options.new_id = [&next_id] { return "split-" + std::to_string(++next_id); };
    options.check_layout = (size & 1) != 0;
    bool failed = false;
    try {
        olvex::merge_files(base, current, incoming, "dir/nb.ipynb", options);
    } catch (const olvex::Error& e) {
        failed = true;
        if (options.check_layout) layout_checked(e);
    } catch (const std::exception& e) {
        broken(std::string("an exception that is not an olvex::Error: ") + e.what());
    }

    const std::string after = read_bytes(current);
    if (failed) {
        if (after != parts[0]) broken("a failed merge changed the current file");
    } else {
        try {
            const olvex::json::Value merged = olvex::json::parse(after);
            if (!merged.is_object() || !merged.as_object().contains("cells") ||
                !merged.as_object().at("cells").is_array()) {
                broken("the merged file has no \"cells\" array");
            }
        } catch (const olvex::Error& e) {
            broken(std::string("the merged file is not JSON: ") + e.what());
        }
        if (after.find('\n') != std::string::npos) broken("the merged file is not one line");
    }
    bool split = false;
    const std::optional<std::string> in_memory = merge_texts(parts, options.check_layout, &split);
    if (in_memory.has_value() == failed) broken(failed ? "olvex_merge merged what merge_files refused" :
                                                         "olvex_merge refused what merge_files merged");
    if (in_memory && !split && *in_memory != after) broken("olvex_merge and merge_files merged differently");
    if (read_bytes(base) != parts[1]) broken("the merge changed the base file");
    if (read_bytes(incoming) != parts[2]) broken("the merge changed the incoming file");
    if (entries(work_dir).size() != 3) broken("the merge left a file beside the current file");
    if (!entries(tmp_dir).empty()) broken("the merge left something in the temporary directory");
    return 0;
}
