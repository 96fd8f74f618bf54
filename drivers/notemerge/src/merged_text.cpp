/*
 * Turns merged bytes into labelled cell lines: line ends are unified first, because the split
 * looks for line feeds alone, and paths are then replaced within each line.
 */
#include "merged_text.hpp"

OLVEX_BEGIN_NAMESPACE

std::string with_line_feeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        // Skips the line feed of a pair, so "a\r\n\r" gives two line feeds and not three.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        // The end lies past the line feed, so "a\nb" gives "a\n" and "b", and text ending in a
        // line feed gets no empty last line.
        const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.emplace_back(text, start, end - start);
        start = end;
    }
    return lines;
}

namespace {

void replace_all(std::string& line, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    while ((at = line.find(from, at)) != std::string::npos) {
        line.replace(at, from.size(), to);
        // Resumes past the inserted label; otherwise a label containing the path would match again
        // without end.
        at += to.size();
    }
}

bool given(const std::optional<std::string>& label) { return label && !label->empty(); }

}  // namespace

std::vector<std::string> labelled_lines(const std::string& bytes, const std::string& current_path,
                                        const std::optional<std::string>& current_name,
                                        const std::string& incoming_path,
                                        const std::optional<std::string>& incoming_name,
                                        const std::string& base_path, const std::optional<std::string>& base_name) {
    std::vector<std::string> lines = split_lines(with_line_feeds(bytes));
    for (std::string& line : lines) {
        // The replacements run in turn on the same line, so a later path is also replaced inside a
        // label put in earlier.
        if (given(current_name)) replace_all(line, current_path, *current_name);
        if (given(incoming_name)) replace_all(line, incoming_path, *incoming_name);
        if (given(base_name)) replace_all(line, base_path, *base_name);
    }
    return lines;
}

OLVEX_END_NAMESPACE
