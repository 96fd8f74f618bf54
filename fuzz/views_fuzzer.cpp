// Fuzz target of the views. The input is split at the first record separator (0x1E) into the
// previous and the current notebook (one part: compared with itself). Both are compared and
// every view is made: the diff text plain and painted, the page's data and graph selection, the
// show text of each. The properties: either an olvex::Error or views; the page's data never
// holds '<' (it stands inside a <script> element); painted text holds no escape sequence that
// the notebook brought; a notebook compared with itself has no changed cell or parameter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/view/html_page.hpp"
#include "olvex/view/notebook_diff.hpp"
#include "olvex/view/text_view.hpp"

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

using namespace olvex::view;

// Every ESC in painted text starts one of the style's own sequences ("\x1b[" digits ';' 'm').
void check_escapes(const std::string& text) {
    for (std::size_t i = text.find('\x1b'); i != std::string::npos; i = text.find('\x1b', i + 1)) {
        std::size_t j = i + 1;
        if (j >= text.size() || text[j] != '[') broken("an escape that is not a colour");
        ++j;
        while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
        if (j >= text.size() || text[j] != 'm') broken("an escape sequence that is not a colour");
    }
}

void views(const NotebookDiff& diff) {
    DiffTextOptions options;
    options.prev_label = "a";
    options.current_label = "b";
    diff_text(diff, Style(false), options);
    check_escapes(diff_text(diff, Style(true), options));
    options.changed_only = true;
    diff_text(diff, Style(true), options);
    const PipelineGraph graph = pipeline_graph(diff, 8);
    if (graph.drawn.size() != diff.cells.size() || graph.drawn_count > std::max<std::size_t>(diff.cells.size() <= 8 ? diff.cells.size() : 8, 0)) {
        broken("the graph draws more cells than it may");
    }
    if (page_data(diff, graph, PageOptions{}).find('<') != std::string::npos) broken("the page's data holds '<'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\x1e');
    const std::string_view prev_text = input.substr(0, cut);
    const std::string_view current_text = cut == std::string_view::npos ? prev_text : input.substr(cut + 1);
    olvex::json::Value prev, current;
    try {
        prev = olvex::json::parse(prev_text);
        current = olvex::json::parse(current_text);
    } catch (const olvex::Error&) {
        return 0;
    }
    try {
        views(diff_notebooks(prev, current));
        const NotebookDiff self = diff_notebooks(current, current);
        for (const CellChange& c : self.cells) {
            if (c.changed()) broken("a notebook compared with itself has a changed cell");
        }
        for (const ParameterChange& p : self.parameters) {
            if (p.changed()) broken("a notebook compared with itself has a changed parameter");
        }
        check_escapes(show_text(read_notebook(current), Style(true), ShowOptions{}));
        show_text(read_notebook(prev), Style(false), ShowOptions{true, ""});
    } catch (const olvex::Error&) {
    }
    return 0;
}
