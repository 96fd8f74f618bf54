/*
 * Registers the diff subcommand and carries it out: arguments are parsed into options,
 * view::plan_diff turns the positionals into comparisons, and each comparison is loaded, parsed
 * and diffed. Text results are gathered in one string and written after the last comparison, while
 * an HTML page is written inside the loop. The options are declared twice through one function,
 * once for the help and once for the parse in run, so the two cannot drift apart. Bad arguments,
 * failures and differences have separate exit statuses.
 */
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

// Differing versions and errors have different statuses, so a script that uses --exit-code can
// tell a changed notebook from a failed run.
constexpr int kDone = 0, kDiffer = 1, kUsage = 2, kFailure = 3;

void error(const std::string& message) { std::cerr << "olvex diff: error: " << cli::one_line(message) << "\n"; }

bool is_file(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Stands for "--" among the positional arguments of the second parse.
const std::string kSeparator = "\x1f--";

constexpr const char* kForms =
    "\nWhat to compare:\n"
    "  olvex diff PREV CURRENT             two notebooks: files, '-' (standard input), REV:PATH (a file in a\n"
    "                                      git revision, :PATH for the index)\n"
    "  olvex diff REV REV2 -- PATH...      each PATH in REV against REV2\n"
    "  olvex diff REV -- PATH...           each PATH in REV against the work tree\n"
    "  olvex diff -- PATH...               each PATH in the index against the work tree\n";

void declare(CLI::App* sub, DiffCommand::Options& o) {
    sub->add_option("ARGS", o.args);
    sub->add_flag("--html", o.html, "write a page with the pipeline of both versions drawn as a graph (to -o FILE, else standard output)");
    sub->add_option("-o,--output", o.output, "the file to write (default: standard output)");
    sub->add_flag("--open", o.open, "with --html: open the page in the browser (git web--browse); without -o it goes to a new temporary file");
    sub->add_option("--color", o.color, "colours: always, never or auto (a terminal, and no NO_COLOR)")->capture_default_str();
    sub->add_flag("--changed-only", o.changed_only, "leave out the cells and parameters that did not change");
    sub->add_option("-U,--context", o.context, "lines of context around each source change")->capture_default_str()->check(CLI::Range(0, 1000000));
    sub->add_option("--max-nodes", o.max_nodes, "with --html: past this many cells draw only the changed cells and their neighbours (0: draw all)")->capture_default_str();
    sub->add_option("--title", o.title, "with --html: the page's title (default: the notebook's name)");
    sub->add_flag("--exit-code", o.exit_code, "exit with status 1 when the versions differ");
    sub->add_flag("--external", o.external, "take the arguments git gives an external diff command (diff.<driver>.command)");
}

// The colour decision when git runs olvex as its external diff: git's own setting for
// color.diff, standard output counting as a terminal when it is git's pager.
bool git_colour(view::ColorMode mode) {
    // An explicit always or never is final; git's configuration is consulted only for auto.
    if (mode != view::ColorMode::Auto) return mode == view::ColorMode::Always;
    const char* pager = std::getenv("GIT_PAGER_IN_USE");
    // Under git's pager standard output is a pipe, so isatty alone would say no although the text
    // ends up on a terminal; git announces its pager in this variable.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1 || (pager != nullptr && (std::strcmp(pager, "true") == 0 || std::strcmp(pager, "1") == 0));
    if (!view::use_colour(mode, true)) return false;  // NO_COLOR, a dumb terminal
    // The terminal answer has to be passed along: run_git collects the command's output, so git
    // could not find it out by testing its own standard output. A failing call means no colour.
    const GitResult r = run_git({"config", "--get-colorbool", "color.diff", terminal ? "true" : "false"});
    return r.exit_status == 0 && chomp(r.out) == "true";
}

// Two texts that are not notebooks, as git would show them: a unified line diff.
std::string text_fallback(const view::Comparison& c, const view::Loaded& a, const view::Loaded& b, const view::Style& s) {
    std::string out = s(view::Paint::Meta, "--- " + view::visible(c.prev.label)) + "\n" +
                      s(view::Paint::Meta, "+++ " + view::visible(c.current.label)) + "\n";
    // The fixed 3 is used here whatever --context says.
    for (const view::Hunk& h : view::diff_lines(a.bytes, b.bytes, 3).hunks) {
        out += s(view::Paint::Frag, "@@ -" + std::to_string(h.old_start) + "," + std::to_string(h.old_lines) + " +" +
                                         std::to_string(h.new_start) + "," + std::to_string(h.new_lines) + " @@") + "\n";
        for (const view::DiffLine& l : h.lines) {
            const std::string text = std::string(1, l.origin) + view::visible(l.text);
            // Unchanged lines stay unpainted, removed ones take the old colour and the rest the
            // new one. The line feed is added afterwards, outside the painted text.
            out += l.origin == ' ' ? text : s(l.origin == '-' ? view::Paint::Old : view::Paint::New, text);
            out += '\n';
        }
    }
    return out;
}

std::string base_name(const std::string& path) {
    // The colon counts as a separator because labels can be REV:PATH: "HEAD:nb/a.ipynb" and
    // "HEAD:a.ipynb" both give "a.ipynb".
    const std::size_t slash = path.find_last_of("/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DiffCommand::DiffCommand(CLI::App& app) {
    sub_ = app.add_subcommand("diff", "show what changed between two versions of a notebook, cell by cell (--html: as a page with the pipeline drawn)");
    declare(sub_, help_);
    sub_->footer(kForms);
}

int DiffCommand::run(int argc, char** argv) const {
    // The words after "diff", last first as the parser takes them, "--" marked.
    const int first = 1;  // "diff"
    std::vector<std::string> words;
    for (int i = argc - 1; i > first; --i) words.emplace_back(std::strcmp(argv[i], "--") == 0 ? kSeparator : argv[i]);
    Options o;
    CLI::App parser{"", "olvex diff"};
    declare(&parser, o);
    parser.footer(kForms);
    try {
        parser.parse(words);
    } catch (const CLI::ParseError& e) {
        // Exit code 0 marks a request for help rather than a mistake: the parser prints the help
        // text and the run counts as a success.
        if (e.get_exit_code() == 0) return parser.exit(e);
        error(e.what());
        return kUsage;
    }

    view::DiffArgs plan;
    view::ColorMode mode = view::ColorMode::Auto;
    try {
        mode = view::parse_color_mode(o.color);
        std::optional<std::size_t> separator;
        std::vector<std::string> positionals;
        bool separated = false;
        for (const std::string& a : o.args) {
            // Only the first "--" separates; a later one becomes an ordinary positional again. For
            // "REV -- a b" the positionals are REV, a, b and the separator is 1, the number of
            // words before it. With --external the first mark is dropped and no separator is
            // recorded.
            if (a == kSeparator && !separated) {
                separated = true;
                if (!o.external) separator = positionals.size();
            } else {
                positionals.push_back(a == kSeparator ? "--" : a);
            }
        }
        plan = view::plan_diff(positionals, separator, o.external, is_file);
        // These combinations are checked before a notebook is loaded, and inside this try block,
        // so they end with the usage status rather than as a failure.
        if (o.open && !o.html) throw TypeError("--open", "goes with --html");
        if (o.html && plan.comparisons.size() > 1) throw TypeError("--html", "writes the page of one notebook: name one PATH");
    } catch (const Error& e) {
        error(e.what());
        return kUsage;
    }
    // An unmerged path has no two versions to compare: one line says so, and the status is 0 even
    // with --exit-code.
    if (plan.unmerged) {
        std::cout << "* Unmerged path " << cli::one_line(*plan.unmerged) << "\n";
        return kDone;
    }

    const bool to_terminal = o.output.empty() || o.output == "-";
    // A page gets no terminal colours. For text, -1 takes the place of a descriptor when the
    // output goes to a file, so that the state of standard output does not decide.
    const bool colour = !o.html && (o.external ? git_colour(mode) : view::use_colour(mode, to_terminal ? STDOUT_FILENO : -1));
    const view::Style style(colour);
    // Gathered over all comparisons: one changed notebook is enough for the final status.
    bool differ = false;
    // Since the text is written only at the end, an exception in a later comparison leaves nothing
    // of the earlier diffs in the output.
    std::string text;
    try {
        for (const view::Comparison& c : plan.comparisons) {
            const view::Loaded a = view::load(c.prev);
            const view::Loaded b = view::load(c.current);
            // A notebook missing on one side passes this test; missing on both, it is more likely
            // a mistyped path than an empty change, so the run fails.
            if (a.absent && b.absent) throw SystemError(c.path + ": in neither version");
            json::Value prev, current;
            try {
                prev = view::parse_notebook(a, c.prev.label);
                current = view::parse_notebook(b, c.current.label);
            } catch (const Error& e) {
                // git stops its whole diff when an external diff fails: a file that is not a
                // notebook is shown as git would show it.
                if (!o.external) throw;
                std::cerr << "olvex diff: " << cli::one_line(e.what()) << "; its text diff follows\n";
                // Without a parsed notebook there are no cells to compare, so the raw bytes decide
                // whether the versions differ.
                differ = differ || a.bytes != b.bytes;
                text += text_fallback(c, a, b, style);
                continue;
            }
            const view::NotebookDiff diff = view::diff_notebooks(prev, current);
            // Cells and parameters both count, and --changed-only has no influence: it only limits
            // what is printed.
            for (const view::CellChange& cell : diff.cells) differ = differ || cell.changed();
            for (const view::ParameterChange& p : diff.parameters) differ = differ || p.changed();
            if (o.html) {
                view::PageOptions options;
                // The title is the one given, else the PATH compared, else the last part of the
                // current label, so "HEAD:nb/a.ipynb" becomes "a.ipynb".
                options.title = !o.title.empty() ? o.title : c.path.empty() ? base_name(c.current.label) : c.path;
                options.prev_label = c.prev.label;
                options.current_label = c.current.label;
                options.max_nodes = o.max_nodes;
                std::string path = o.output;
                // A browser needs a file to open, so one is made when -o is missing. base_name
                // strips the folders from a title that is a path, since the title becomes part of
                // the file's name.
                if (o.open && path.empty()) path = view::new_temporary_file(base_name(options.title), ".html");
                view::write_output(path, view::html_page(diff, options));
                if (o.open) {
                    std::cerr << "olvex diff: the page is " << cli::one_line(path) << "\n";
                    const GitResult r = run_git({"web--browse", path});
                    // The page is already written at this point, so a browser that does not start
                    // is only reported and leaves the exit status alone.
                    if (r.exit_status != 0) {
                        std::cerr << "olvex diff: no browser could be started (" << cli::one_line(chomp(r.err)) << "); open the page yourself\n";
                    }
                }
                continue;
            }
            view::DiffTextOptions options;
            options.prev_label = c.prev.label;
            options.current_label = c.current.label;
            options.changed_only = o.changed_only;
            options.context = o.context;
            // An empty line keeps the diffs of several notebooks apart; the first one gets none.
            if (!text.empty()) text += '\n';
            text += view::diff_text(diff, style, options);
        }
        if (!o.html) view::write_output(o.output, text);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler must come before the general one
        // for this message to appear.
        error("out of memory");
        return kFailure;
    } catch (const std::exception& e) {
        error(e.what());
        return kFailure;
    }
    // Without --exit-code the status is 0 whether or not the versions differ.
    return o.exit_code && differ ? kDiffer : kDone;
}

}  // namespace olvex::front
