#include "olvex/notemerge/source_merge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "scratch_dir.hpp"

namespace olvex {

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
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw SystemError("cannot write " + path + ": " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) throw SystemError("cannot write " + path + ": " + std::strerror(errno));
}

// Every carriage-return line-feed pair and every lone carriage return becomes a line feed.
std::string with_line_feeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

void replace_all(std::string& line, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    while ((at = line.find(from, at)) != std::string::npos) {
        line.replace(at, from.size(), to);
        at += to.size();
    }
}

bool given(const std::optional<std::string>& label) { return label && !label->empty(); }

}  // namespace

Value _merge_source(const GitRunner& g, const Value& current, const Value& base, const Value& incoming,
                    const std::optional<std::string>& current_name, const std::optional<std::string>& incoming_name) {
    const json::Array& current_lines = lines_of(current, "current");
    const json::Array& base_lines = lines_of(base, "base");
    const json::Array& incoming_lines = lines_of(incoming, "incoming");

    const ScratchDir dir;
    const std::string current_path = dir.file("current");
    const std::string base_path = dir.file("base");
    const std::string incoming_path = dir.file("incoming");
    write_new_file(current_path, joined(current_lines, "current"));
    write_new_file(base_path, joined(base_lines, "base"));
    write_new_file(incoming_path, joined(incoming_lines, "incoming"));

    // A non-zero exit status means conflicts (or a failure that left the current file as it
    // was); either way the current file holds the result.
    g.run({"merge-file", current_path, base_path, incoming_path});

    const std::string bytes = json::read_file_bytes(current_path);
    if (!json::is_valid_utf8(bytes)) throw EncodingError(current_path + ": the merged source is not UTF-8");
    const std::string text = with_line_feeds(bytes);

    Value merged = Value::array();
    json::Array& lines = merged.as_array();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        std::string line = text.substr(start, end - start);
        if (given(current_name)) replace_all(line, current_path, *current_name);
        if (given(incoming_name)) replace_all(line, incoming_path, *incoming_name);
        lines.emplace_back(std::move(line));
        start = end;
    }
    return merged;
}

}  // namespace olvex
