#include "diff_command.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli_support.hpp"
#include "olvex/errors.hpp"
#include "olvex/git.hpp"
#include "olvex/view/html_page.hpp"
#include "olvex/view/line_diff.hpp"
#include "olvex/view/load.hpp"
#include "olvex/view/output.hpp"
#include "olvex/view/text_view.hpp"

namespace olvex::front {

namespace {

constexpr int kDone = 0, kDiffer = 1, kUsage = 2, kFailure = 3;

void error(const std::string& message) { std::cerr << "olvex diff: error: " << cli::one_line(message) << "\n"; }

bool is_file(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

const std::vector<std::string> kValueOptions = {"-o", "--output", "--color", "-U", "--context", "--max-nodes", "--title"};

// The colour decision when git runs olvex as its external diff: git's own setting for
// color.diff, standard output counting as a terminal when it is git's pager.
bool git_colour(view::ColorMode mode) {
    if (mode != view::ColorMode::Auto) return mode == view::ColorMode::Always;
    const char* pager = std::getenv("GIT_PAGER_IN_USE");
    const bool terminal = ::isatty(STDOUT_FILENO) == 1 || (pager != nullptr && (std::strcmp(pager, "true") == 0 || std::strcmp(pager, "1") == 0));
    if (!view::use_colour(mode, true)) return false;  // NO_COLOR, a dumb terminal
    const GitResult r = run_git({"config", "--get-colorbool", "color.diff", terminal ? "true" : "false"});
    return r.exit_status == 0 && chomp(r.out) == "true";
}

// Two texts that are not notebooks, as git would show them: a unified line diff.
std::string text_fallback(const view::Comparison& c, const view::Loaded& a, const view::Loaded& b, const view::Style& s) {
    std::string out = s(view::Paint::Meta, "--- " + view::visible(c.prev.label)) + "\n" +
                      s(view::Paint::Meta, "+++ " + view::visible(c.current.label)) + "\n";
    for (const view::Hunk& h : view::diff_lines(a.bytes, b.bytes, 3).hunks) {
        out += s(view::Paint::Frag, "@@ -" + std::to_string(h.old_start) + "," + std::to_string(h.old_lines) + " +" +
                                         std::to_string(h.new_start) + "," + std::to_string(h.new_lines) + " @@") + "\n";
        for (const view::DiffLine& l : h.lines) {
            const std::string text = std::string(1, l.origin) + view::visible(l.text);
            out += l.origin == ' ' ? text : s(l.origin == '-' ? view::Paint::Old : view::Paint::New, text);
            out += '\n';
        }
    }
    return out;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DiffCommand::DiffCommand(CLI::App& app) : max_nodes_(view::kDefaultMaxNodes) {
    sub_ = app.add_subcommand("diff", "show what changed between two versions of a notebook, cell by cell (--html: as a page with the pipeline drawn)");
    sub_->add_option("ARGS", args_, "PREV CURRENT (files, '-' for standard input, REV:PATH), or [REV [REV2]] -- PATH...");
    sub_->add_flag("--html", html_, "write a page with the pipeline of both versions drawn as a graph (to -o FILE, else standard output)");
    sub_->add_option("-o,--output", output_, "the file to write (default: standard output)");
    sub_->add_flag("--open", open_, "with --html: open the page in the browser (git web--browse); without -o it goes to a new temporary file");
    sub_->add_option("--color", color_, "colours: always, never or auto (a terminal, and no NO_COLOR)")->capture_default_str();
    sub_->add_flag("--changed-only", changed_only_, "leave out the cells and parameters that did not change");
    sub_->add_option("-U,--context", context_, "lines of context around each source change")->capture_default_str()->check(CLI::Range(0, 1000000));
    sub_->add_option("--max-nodes", max_nodes_, "with --html: past this many cells draw only the changed cells and their neighbours (0: draw all)")->capture_default_str();
    sub_->add_option("--title", title_, "with --html: the page's title (default: the notebook's name)");
    sub_->add_flag("--exit-code", exit_code_, "exit with status 1 when the versions differ");
    sub_->add_flag("--external", external_, "take the arguments git gives an external diff command (diff.<driver>.command)");
}

int DiffCommand::run(int argc, char** argv) const {
    view::DiffArgs plan;
    view::ColorMode mode = view::ColorMode::Auto;
    try {
        mode = view::parse_color_mode(color_);
        std::vector<std::string> words;
        bool after = false;
        for (int i = 1; i < argc; ++i) {
            if (after) words.emplace_back(argv[i]);
            else after = std::strcmp(argv[i], "diff") == 0;
        }
        const auto separator = external_ ? std::nullopt : view::separator_position(words, kValueOptions);
        plan = view::plan_diff(args_, separator, external_, is_file);
        if (open_ && !html_) throw TypeError("--open", "goes with --html");
        if (html_ && plan.comparisons.size() > 1) throw TypeError("--html", "writes the page of one notebook: name one PATH");
    } catch (const Error& e) {
        error(e.what());
        return kUsage;
    }
    if (plan.unmerged) {
        std::cout << "* Unmerged path " << cli::one_line(*plan.unmerged) << "\n";
        return kDone;
    }

    const bool to_terminal = output_.empty() || output_ == "-";
    const bool colour = !html_ && (external_ ? git_colour(mode) : view::use_colour(mode, to_terminal ? STDOUT_FILENO : -1));
    const view::Style style(colour);
    bool differ = false;
    std::string text;
    try {
        for (const view::Comparison& c : plan.comparisons) {
            const view::Loaded a = view::load(c.prev);
            const view::Loaded b = view::load(c.current);
            if (a.absent && b.absent) throw SystemError(c.path + ": in neither version");
            json::Value prev, current;
            try {
                prev = view::parse_notebook(a, c.prev.label);
                current = view::parse_notebook(b, c.current.label);
            } catch (const Error& e) {
                // git stops its whole diff when an external diff fails: a file that is not a
                // notebook is shown as git would show it.
                if (!external_) throw;
                std::cerr << "olvex diff: " << cli::one_line(e.what()) << "; its text diff follows\n";
                differ = differ || a.bytes != b.bytes;
                text += text_fallback(c, a, b, style);
                continue;
            }
            const view::NotebookDiff diff = view::diff_notebooks(prev, current);
            for (const view::CellChange& cell : diff.cells) differ = differ || cell.changed();
            for (const view::ParameterChange& p : diff.parameters) differ = differ || p.changed();
            if (html_) {
                view::PageOptions options;
                options.title = !title_.empty() ? title_ : c.path.empty() ? base_name(c.current.label) : c.path;
                options.prev_label = c.prev.label;
                options.current_label = c.current.label;
                options.max_nodes = max_nodes_;
                std::string path = output_;
                if (open_ && path.empty()) path = view::new_temporary_file(base_name(options.title), ".html");
                view::write_output(path, view::html_page(diff, options));
                if (open_) {
                    std::cerr << "olvex diff: the page is " << cli::one_line(path) << "\n";
                    const GitResult r = run_git({"web--browse", path});
                    if (r.exit_status != 0) {
                        std::cerr << "olvex diff: no browser could be started (" << cli::one_line(chomp(r.err)) << "); open the page yourself\n";
                    }
                }
                continue;
            }
            view::DiffTextOptions options;
            options.prev_label = c.prev.label;
            options.current_label = c.current.label;
            options.changed_only = changed_only_;
            options.context = context_;
            if (!text.empty()) text += '\n';
            text += view::diff_text(diff, style, options);
        }
        if (!html_) view::write_output(output_, text);
    } catch (const std::bad_alloc&) {
        error("out of memory");
        return kFailure;
    } catch (const std::exception& e) {
        error(e.what());
        return kFailure;
    }
    return exit_code_ && differ ? kDiffer : kDone;
}

}  // namespace olvex::front
