/*
 * Walks the undecided conflicts of one notebook at the terminal and writes the notebook again with
 * the answers. The run opens the file through git, merges its three versions under the decisions
 * already made, and asks about each group that is still undecided. Answers gather in a policy and
 * reach the file only after the last question, in one prepare and commit. The exit status tells
 * git whether the file is resolved, so each path that leaves conflicts must return something other
 * than kDone.
 */
#include "mergetool_command.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "cli_support.hpp"
#include "conflict_view.hpp"
#include "decisions.hpp"
#include "exit_status.hpp"
#include "git_index.hpp"
#include "mergetool_answer.hpp"
#include "open_conflict.hpp"
#include "resolve_report.hpp"

namespace olvex::front {

struct MergetoolCommand::Options {
    std::string file;
};

namespace {

constexpr const char* kPrompt = "Take [c]urrent, [i]ncoming, [s]kip (leave it marked) or [q]uit? ";
constexpr const char* kHelp =
    "  c, current   take the current side (ours) for these conflicts\n"
    "  i, incoming  take the incoming side (theirs)\n"
    "  s, skip      leave them marked; the file stays unmerged\n"
    "  q, quit      leave these and the rest marked, keeping the answers given so far\n";

// The next answer typed at the terminal; Quit at the end of the input.
Answer ask(const char* prompt) {
    // Help and unknown input both print the help and ask again; only a side, skip, quit or the end
    // of the input leaves the loop.
    for (;;) {
        std::cout << prompt << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) {
            std::cout << "\n";
            return Answer::Quit;
        }
        const std::optional<Answer> answer = parse_answer(line);
        if (answer && *answer != Answer::Help) return *answer;
        std::cout << kHelp;
    }
}

// Anything but "y", "Y" or "yes" means no, as does the end of the input. Blanks are dropped
// throughout the line, so a trailing carriage return does not spoil a yes.
bool confirm(const std::string& question) {
    std::cout << question << " [y/N] " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; }), line.end());
    return line == "y" || line == "Y" || line == "yes";
}

std::string group_title(const ConflictGroup& g) {
    // For an unnamed cell the group's name field holds the cell's id.
    if (g.unnamed) return "a cell without a name (id " + cli::one_line(g.name) + ")";
    return std::string(g.parameter ? "parameter" : "cell") + " \"" + cli::one_line(g.name) + "\"";
}

// These two operations get a note because their sides are easily mistaken: in a rebase, "ours" is
// the branch being rebased onto, not the user's own commit.
const char* operation_note(const std::string& operation) {
    if (operation == "rebase") {
        return "(a rebase: the current side is the branch being rebased onto, the incoming side is your commit "
               "being replayed)\n";
    }
    if (operation == "revert") return "(a revert: the incoming side is the commit's parent, as the revert undoes it)\n";
    return "";
}

}  // namespace

MergetoolCommand::MergetoolCommand(CLI::App& app) : options_(std::make_unique<Options>()) {
    sub_ = app.add_subcommand("mergetool",
                              "walk the conflicts of a conflicted notebook in the terminal, asking for each which "
                              "side to take (git mergetool runs it)");
    // The parser keeps a reference to this string and fills it during parsing. Options lives on
    // the heap, so the string stays where it is until run() reads it.
    sub_->add_option("FILE", options_->file, "the conflicted notebook")->required()->type_name("");
}

// Defined here, where Options is a complete type, as the unique_ptr needs to delete it; the header
// only declares it.
MergetoolCommand::~MergetoolCommand() = default;

bool MergetoolCommand::chosen() const { return sub_->parsed(); }

int MergetoolCommand::run() const {
    const std::string& file = options_->file;
    try {
        if (!inside_work_tree()) {
            std::cerr << "olvex: error: not inside a git work tree (git mergetool runs olvex mergetool; outside git, "
                         "use olvex resolve with --base, --current and --incoming)\n";
            return kUsage;
        }
        Opened opened = open_in_git(file);
        if (!opened.source) {
            std::cerr << "olvex: " << cli::one_line(file) << ": " << opened.refusal << "\n";
            return kNegative;
        }
        Resolution resolution(std::move(*opened.source));
        const std::string& label = resolution.label();
        std::cout << "Resolving " << cli::one_line(label) << "\n" << operation_note(operation_in_progress());

        // `before` is the starting point for the merge shown, and the measure of whether the
        // answers changed anything.
        ConflictPolicy before = resolution.decisions();
        // A file that is absent or does not show its decisions needs writing even when no new
        // answer is given.
        bool must_write = resolution.state() == FileState::Absent || !resolution.shows_decisions();
        if (resolution.state() == FileState::Changed) {
            if (!confirm(cli::one_line(label) + " was changed since the merge or the last olvex resolve wrote it. "
                                                "Write it again from its three versions, keeping a copy of it?")) {
                std::cout << "Nothing changed.\n";
                return kNegative;
            }
            // The copy is made before the first question, so the present content is already kept
            // when commit later writes the file.
            std::cout << "Its present content is kept in " << cli::one_line(resolution.keep_copy()) << "\n";
            // The user agreed to start again from the three versions, so the recorded decisions
            // replace those taken from decisions() above.
            before = resolution.recorded();
            must_write = true;
        }

        const MergeResult shown = resolution.merge(before);
        const view::Style style(view::use_colour(view::ColorMode::Auto, STDOUT_FILENO));
        std::optional<view::NotebookDiff> sides;  // made for the first question
        // The groups are fixed before the first question. An answer only changes `policy`; the
        // merge is not made again until prepare.
        const std::vector<ConflictGroup> groups = undecided_groups(shown);
        ConflictPolicy policy = before;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const ConflictGroup& g = groups[i];
            std::cout << "\nConflict " << i + 1 << " of " << groups.size() << ": " << group_title(g) << "\n";
            if (!sides) sides = view::diff_notebooks(resolution.documents()[1], resolution.documents()[2]);
            show_group(std::cout, g, resolution.documents(), *sides, shown.merged, style);
            const Answer answer = ask(kPrompt);
            // Quit only ends the questions: answers given so far are in `policy` and are still
            // written below. Skip adds nothing to the policy, so its group counts as left.
            if (answer == Answer::Quit) break;
            if (answer == Answer::Skip) continue;
            const Side side = answer == Answer::Current ? Side::Current : Side::Incoming;
            // Parameters and cells have separate lists, so a parameter and a cell of the same name
            // can take different sides.
            decide(g.parameter ? policy.parameters : policy.cells, g.name, side);
        }

        std::cout << "\n";
        // Nothing to write: the file already shows these decisions. It can still be a success,
        // when earlier decisions had settled every conflict.
        if (same_decisions(policy, before) && !must_write) {
            if (count_left(shown) == 0) {
                std::cout << cli::one_line(label) << ": no conflict left\n";
                return kDone;
            }
            std::cout << cli::one_line(label) << ": nothing decided, nothing changed; it stays unmerged\n";
            return kNegative;
        }
        PendingWrite pending = resolution.prepare(policy);
        // Counted from the new result, not from the answers, and before the commit, which must be
        // told whether conflicts remain.
        const std::size_t left = count_left(pending.result);
        resolution.commit(pending, left > 0);
        // Reported after the commit, so an exception from the write goes to the handler below
        // before any decision is told as taken.
        print_decisions(std::cout, label, pending.result, before, resolution.documents());
        warn_graph(std::cerr, label, pending.result.merged);
        if (left > 0) {
            std::cout << cli::one_line(label) << ": " << left << " conflict" << (left == 1 ? "" : "s")
                      << " left marked; it stays unmerged. The answers are kept: git mergetool puts the file back "
                         "as it was, and the next run of git mergetool or olvex resolve starts from them.\n";
            // The answers are written, yet the status is still negative, so that git does not take
            // the file as resolved.
            return kNegative;
        }
        std::cout << cli::one_line(label) << ": no conflict left\n";
        return kDone;
    } catch (const std::exception& e) {
        return report_failure(std::cerr, e);
    }
}

}  // namespace olvex::front
