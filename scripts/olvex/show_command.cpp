/*
 * Shows a notebook as text or as an HTML page. run() works in stages that fail differently: a bad
 * colour word or source returns 2, a source that cannot be loaded returns 3, and so does a
 * document that cannot be shown. With --text, that last case falls back to the bytes as loaded, so
 * that git's textconv still gets something to print. The result is built in full before it is
 * handed to write_output.
 */
#include "show_command.hpp"

#include <unistd.h>

#include <iostream>

#include "cli_support.hpp"
#include "olvex/errors.hpp"
#include "olvex/view/html_page.hpp"
#include "olvex/view/load.hpp"
#include "olvex/view/output.hpp"
#include "olvex/view/text_view.hpp"

namespace olvex::front {

namespace {

constexpr int kDone = 0, kUsage = 2, kFailure = 3;

void error(const std::string& message) { std::cerr << "olvex show: error: " << cli::one_line(message) << "\n"; }

// Tests only that the path exists, not that it can be read. view::source_of receives it as a
// callback to interpret the FILE argument.
bool is_file(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

// CLI11 holds references to the members bound here, which is why the class cannot be copied and
// the object must outlive the parse.
ShowCommand::ShowCommand(CLI::App& app) {
    sub_ = app.add_subcommand("show", "show a notebook as a person reads it: cells with their parents, comments and source, then the parameters");
    sub_->add_option("FILE", file_, "the notebook ('-' for standard input, REV:PATH for a file in a git revision)")->required();
    auto* text = sub_->add_flag("--text", text_, "the plain form, for git's textconv: no colours, no numbers, no column alignment");
    auto* html = sub_->add_flag("--html", html_, "write a page with the pipeline drawn as a graph (to -o FILE, else standard output)");
    // The two forms exclude each other at the parse, so run() can test html_ first without looking
    // at text_.
    text->excludes(html);
    sub_->add_option("-o,--output", output_, "the file to write (default: standard output)");
    sub_->add_option("--color", color_, "colours: always, never or auto (a terminal, and no NO_COLOR)")->capture_default_str();
}

int ShowCommand::run() const {
    view::Source source;
    view::ColorMode mode = view::ColorMode::Auto;
    // Both arguments are checked before anything is loaded, so a mistyped --color is reported as a
    // usage error even when the notebook is unreadable too.
    try {
        mode = view::parse_color_mode(color_);
        source = view::source_of(file_, is_file);
    } catch (const Error& e) {
        error(e.what());
        return kUsage;
    }
    // Declared outside the try blocks because the --text fallback at the end needs the loaded
    // bytes after parsing has failed.
    view::Loaded loaded;
    try {
        loaded = view::load(source);
    } catch (const std::exception& e) {
        error(e.what());
        return kFailure;
    }
    try {
        const json::Value document = view::parse_notebook(loaded, source.label);
        if (html_) {
            view::PageOptions options;
            options.title = source.label;
            options.single = true;
            view::write_output(output_, view::html_page(view::single_notebook(document), options));
            return kDone;
        }
        const view::Notebook notebook = view::read_notebook(document);
        view::ShowOptions options;
        options.plain = text_;
        options.title = source.label;
        // Standard output is the target when the output is empty or "-". For a file, -1 is passed,
        // which is never a valid descriptor. With --text there are no colours, whatever --color
        // says.
        const bool colour = !text_ && view::use_colour(mode, output_.empty() || output_ == "-" ? STDOUT_FILENO : -1);
        view::write_output(output_, view::show_text(notebook, view::Style(colour), options));
        return kDone;
    } catch (const std::bad_alloc&) {
        // Kept apart from the general handler: with --text, running out of memory would otherwise
        // be reported as a file that is not a notebook, and the raw bytes shown.
        error("out of memory");
        return kFailure;
    } catch (const std::exception& e) {
        if (text_) {
            // git shows what textconv prints in place of the file: a file that is not a
            // notebook (a line merge's leftovers, say) is shown as it is.
            std::cerr << "olvex show: " << cli::one_line(e.what()) << "; shown as it is\n";
            try {
                view::write_output(output_, loaded.bytes);
                // Success although the notebook was not understood: git gives up on a diff when
                // its textconv command exits with another status.
                return kDone;
            } catch (const std::exception& w) {
                error(w.what());
                return kFailure;
            }
        }
        error(e.what());
        return kFailure;
    }
}

}  // namespace olvex::front
