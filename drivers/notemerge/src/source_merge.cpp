#include "source_merge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "olvex/errors.hpp"
#include "file_io.hpp"
#include "olvex/json/reader.hpp"
#include "merged_text.hpp"
#include "scratch_dir.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

const json::Array& lines_of(const Value& source, const char* what) {
    if (!source.is_array()) throw TypeError(what, std::string("must be an array, not ") + json::kind_name(source.kind()));
    return source.as_array();
}

// The full text of a source: its lines one after the other.
std::string joined(const json::Array& lines, const char* what) {
    std::string text;
    for (const Value& line : lines) {
        if (!line.is_string()) throw TypeError(what, std::string("lines must be texts, not ") + json::kind_name(line.kind()));
        text += line.as_string();
    }
    if (!json::is_valid_utf8(text)) {
        throw EncodingError(std::string("'") + what + "' holds a lone surrogate, which cannot be written as UTF-8");
    }
    return text;
}

void write_new_file(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw SystemError("cannot create " + path + ": " + std::strerror(errno));
    if (const int err = io::write_all(fd, text); err != 0) {
        ::close(fd);
        throw SystemError("cannot write " + path + ": " + std::strerror(err));
    }
    if (::close(fd) != 0) throw SystemError("cannot write " + path + ": " + std::strerror(errno));
}

// ": " and the first line of git's message, or nothing when it said nothing.
std::string first_line_of(const std::string& output) {
    const std::string line = output.substr(0, output.find('\n'));
    return line.empty() ? std::string() : ": " + line;
}

// Whether git merges the three texts at all: it refuses a file that holds a NUL byte (in its
// first few thousand bytes) or is close to a gigabyte, and then keeps the current file.
bool mergeable_by_git(const SourceTexts& texts) {
    constexpr std::size_t kWellUnderGitsLimit = std::size_t{512} << 20;
    for (const std::string* text : {&texts.current, &texts.base, &texts.incoming}) {
        if (text->size() >= kWellUnderGitsLimit || text->find('\0') != std::string::npos) return false;
    }
    return true;
}

}  // namespace

SourceTexts source_texts(const Value& current, const Value& base, const Value& incoming,
                         const std::optional<std::string>& current_name, const std::optional<std::string>& incoming_name) {
    const json::Array& current_lines = lines_of(current, "current");
    const json::Array& base_lines = lines_of(base, "base");
    const json::Array& incoming_lines = lines_of(incoming, "incoming");
    return SourceTexts{joined(current_lines, "current"), joined(base_lines, "base"), joined(incoming_lines, "incoming"),
                       current_name, incoming_name};
}

namespace {

// One run of git merge-file on the texts, with `flags` before the three paths.
MergedSource merge_once(const GitRunner& g, const SourceTexts& texts, std::vector<std::string> args) {
    ScratchFiles dir;
    const std::string current_path = dir.file("current");
    const std::string base_path = dir.file("base");
    const std::string incoming_path = dir.file("incoming");
    write_new_file(current_path, texts.current);
    write_new_file(base_path, texts.base);
    write_new_file(incoming_path, texts.incoming);

    // An exit status up to 127 counts the conflicts; the current file holds the result. Above
    // it git failed: when it refused the files (a NUL byte, too large) the current file is as
    // it was and is the result; when it failed while writing (a full disk) the file is cut
    // short, and the merge must fail rather than take it.
    args.insert(args.end(), {current_path, base_path, incoming_path});
    const GitRunner::Result run = g.run(args);

    const std::string bytes = json::read_file_bytes(current_path);
    if (run.exit_status > 127 && bytes != texts.current) {
        throw SystemError("git merge-file failed while writing its result (exit status " + std::to_string(run.exit_status) +
                          ")" + first_line_of(run.err));
    }
    if (!json::is_valid_utf8(bytes)) throw EncodingError(current_path + ": the merged source is not UTF-8");

    const bool refused = run.exit_status > 127;
    return MergedSource{labelled_lines(bytes, current_path, texts.current_name, incoming_path, texts.incoming_name,
                                       base_path, texts.base_name),
                        {refused ? 0 : run.exit_status, false, refused}};
}

}  // namespace

MergedSource run_source_merge(const GitRunner& g, const SourceTexts& texts) {
    MergedSource merged = merge_once(g, texts, {"merge-file"});
    if (merged.conflicts.refused && texts.favor) {
        // Nothing was merged: the favoured side's text is the decision.
        const std::string& side = *texts.favor == Side::Current ? texts.current : texts.incoming;
        return MergedSource{split_lines(with_line_feeds(side)), {0, true, true}};
    }
    if (merged.conflicts.regions == 0 || !texts.favor) return merged;
    // The regions are known now; the favoured side's lines are git's to give.
    const char* side = *texts.favor == Side::Current ? "--ours" : "--theirs";
    MergedSource decided = merge_once(g, texts, {"merge-file", side});
    decided.conflicts = {merged.conflicts.regions, true};
    return decided;
}

std::optional<std::vector<std::string>> source_merge_shortcut(const SourceTexts& texts) {
    const std::string* result = nullptr;
    if (texts.incoming == texts.base) {
        // Nothing to take over: git leaves the current file as it is, and so it does when it
        // refuses the files (a NUL byte, a size over its limit).
        result = &texts.current;
    } else if (texts.current == texts.base && mergeable_by_git(texts)) {
        result = &texts.incoming;
    } else {
        return std::nullopt;
    }
    std::string text = with_line_feeds(*result);
    // The labels replace the temporary paths wherever the merged text holds them; a text that
    // could hold one takes the real way.
    if (text.find(ScratchDir::prefix()) != std::string::npos) return std::nullopt;
    return split_lines(text);
}

Value source_lines(std::vector<std::string> lines) {
    Value merged = Value::array();
    json::Array& items = merged.as_array();
    items.reserve(lines.size());
    for (std::string& line : lines) items.emplace_back(std::move(line));
    return merged;
}

Value _merge_source(const GitRunner& g, const Value& current, const Value& base, const Value& incoming,
                    const std::optional<std::string>& current_name, const std::optional<std::string>& incoming_name) {
    return source_lines(run_source_merge(g, source_texts(current, base, incoming, current_name, incoming_name)).lines);
}

OLVEX_END_NAMESPACE
