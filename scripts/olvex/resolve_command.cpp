/*
 * Decides conflicts of one notebook for one side and writes the notebook again. The constructor
 * binds the options to a struct that CLI11 fills while parsing, so run() belongs after the parse.
 * run() opens the three versions, given by name or found through git, adds the new choices to the
 * earlier decisions, prepares the merge, and checks the names the user gave against its conflicts
 * before it commits. The report and the optional staging follow, and the exit status tells whether
 * conflicts are left.
 */
#include "resolve_command.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "cli_support.hpp"
#include "notebook_lookup.hpp"
#include "decisions.hpp"
#include "exit_status.hpp"
#include "git_index.hpp"
#include "olvex/errors.hpp"
#include "open_conflict.hpp"
#include "resolve_report.hpp"

namespace olvex::front {

// CLI11 keeps references to these fields from the constructor on and writes to them during the
// parse. The struct must therefore stay at one address and live as long as the subcommand can be
// parsed.
struct ResolveCommand::Options {
    std::string file;
    std::string take;
    std::vector<std::string> cells, parameters;
    bool add = false;
    bool force = false;
    NamedVersions named;
};

namespace {

void say(const std::string& label, const std::string& what) { std::cout << cli::one_line(label) << ": " << what << "\n"; }

// Returns the status so that a caller can refuse and leave in one statement. It is kNegative, as
// when conflicts are left, and not the kFailure that an exception leads to.
int refuse(const std::string& label, const std::string& why) {
    std::cerr << "olvex: " << cli::one_line(label) << ": " << why << "\n";
    return kNegative;
}

// Why a named cell or parameter cannot be decided, or nothing.
std::string unknown_names(const std::vector<std::string>& cells, const std::vector<std::string>& parameters,
                          const MergeResult& result, const std::array<json::Value, 3>& versions) {
    // Without names there is nothing to check, so the lookup over the three versions is not built.
    if (cells.empty() && parameters.empty()) return {};
    const ConflictNames conflict_names(versions);
    std::vector<std::string> known_cells, known_parameters;
    for (const olvex::Conflict& c : result.conflicts) {
        if (c.kind == ConflictKind::Parameter) {
            known_parameters.push_back(c.name);
        } else {
            // One cell conflict can be known under several names, and each of them counts as a
            // match for --cell.
            for (std::string& name : conflict_names.of(c)) known_cells.push_back(std::move(name));
        }
    }
    std::string problems;
    // Cells are checked first, then parameters, each against its own list, so a parameter's name
    // given to --cell is not accepted on that ground. Unknown names are gathered instead of
    // stopping at the first: two unknown cells a and b give two clauses joined by "; ".
    for (const bool of_parameters : {false, true}) {
        const std::vector<std::string>& known = of_parameters ? known_parameters : known_cells;
        for (const std::string& name : of_parameters ? parameters : cells) {
            if (std::find(known.begin(), known.end(), name) != known.end()) continue;
            problems += std::string(problems.empty() ? "" : "; ") + "no conflict concerns the " +
                        (of_parameters ? "parameter" : "cell") + " \"" + cli::one_line(name) + "\"";
        }
    }
    if (problems.empty()) return problems;
    // The conflicts that do exist are added to the message, so that the user can pick a right name
    // without another command.
    std::string listed;
    for (const olvex::Conflict& c : result.conflicts) listed += (listed.empty() ? "" : ", ") + conflict_subject(c);
    return problems + (listed.empty() ? " (it has no conflicts)" : " (its conflicts: " + listed + ")") +
           "; nothing changed";
}

}  // namespace

ResolveCommand::ResolveCommand(CLI::App& app) : options_(std::make_unique<Options>()) {
    Options& o = *options_;
    sub_ = app.add_subcommand("resolve", "decide conflicts of a conflicted notebook for one side, and write it again");
    sub_->add_option("FILE", o.file, "the conflicted notebook")->required()->type_name("");
    sub_->add_option("--take", o.take, "the side to take for the conflicts chosen")
        ->required()
        ->check(CLI::IsMember({"current", "incoming"}));
    sub_->add_option("--cell", o.cells,
                     "decide the conflicts of this cell: its name in any version, or its canvas id (repeatable; "
                     "without --cell and --parameter, every conflict left is decided)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("NAME");
    sub_->add_option("--parameter", o.parameters, "decide the conflict of this parameter (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("NAME");
    auto* add = sub_->add_flag("--add", o.add, "stage the notebook (git add) when no conflict is left");
    sub_->add_flag("--force", o.force,
                   "write even when the notebook was changed since the merge or the last resolve wrote it "
                   "(a copy of it is kept)");
    auto* base = sub_->add_option("--base", o.named.base, "outside git: the common ancestor's version")->type_name("FILE");
    auto* current = sub_->add_option("--current", o.named.current, "outside git: the current side's version")->type_name("FILE");
    auto* incoming =
        sub_->add_option("--incoming", o.named.incoming, "outside git: the incoming side's version")->type_name("FILE");
    // The three versions come together or not at all: --base alone is a parse error. run() relies
    // on this when it looks at --base only.
    base->needs(current, incoming);
    current->needs(base, incoming);
    incoming->needs(base, current);
    // Staging needs git's index, which the named versions do without. Excluding --base is enough,
    // since --current and --incoming cannot be given without it.
    add->excludes(base);
}

ResolveCommand::~ResolveCommand() = default;

bool ResolveCommand::chosen() const { return sub_->parsed(); }

int ResolveCommand::run() const {
    const Options& o = *options_;
    // The dereference without a test rests on the IsMember check of --take, which lets through
    // just the two words that side_of must know. A new word there needs a matching change in
    // side_of.
    const Side side = *side_of(o.take);
    const bool named_versions = sub_->count("--base") > 0;
    try {
        std::optional<ResolutionSource> source;
        if (named_versions) {
            // A TypeError while opening the named versions counts as a usage error. Other
            // exceptions pass on to the outer handler and end as a failure.
            try {
                source = open_named(o.file, o.named);
            } catch (const TypeError& e) {
                std::cerr << "olvex: error: " << cli::one_line(e.what()) << "\n";
                return kUsage;
            }
        } else {
            if (!inside_work_tree()) {
                std::cerr << "olvex: error: not inside a git work tree; outside git, name the three versions with "
                             "--base, --current and --incoming\n";
                return kUsage;
            }
            Opened opened = open_in_git(o.file);
            if (!opened.source) return refuse(o.file, opened.refusal);
            source = std::move(opened.source);
        }
        Resolution resolution(std::move(*source));
        const std::string& label = resolution.label();

        // The decisions this run starts from. They are kept apart from the new policy because both
        // the check for new decisions and the report compare against them.
        ConflictPolicy before = resolution.decisions();
        if (resolution.state() == FileState::Changed) {
            if (!o.force) {
                return refuse(label, "the file was changed since the merge or the last olvex resolve wrote it; "
                                     "writing it again would lose those changes, so nothing changed (--force writes "
                                     "it anyway, keeping a copy)");
            }
            // The copy has to be made before commit() writes the notebook, or the user's edits
            // would be gone.
            std::cout << "olvex: " << cli::one_line(label) << ": its present content is kept in "
                      << cli::one_line(resolution.keep_copy()) << "\n";
            before = resolution.recorded();
        }

        // New choices are laid over a copy of the earlier ones, so cells decided in an earlier run
        // stay decided when this run names others.
        ConflictPolicy policy = before;
        for (const std::string& name : o.cells) decide(policy.cells, name, side);
        for (const std::string& name : o.parameters) decide(policy.parameters, name, side);
        // Without names the side applies to whatever is still undecided. A side chosen this way
        // earlier is kept: if others already stands at incoming, a later plain --take current does
        // not turn it round.
        if (o.cells.empty() && o.parameters.empty() && policy.others == Policy::Mark) policy.others = take(side);

        // The merge result is needed to check the names, so it is prepared first and committed
        // later. A wrong name then ends the run before the notebook is written.
        PendingWrite pending = resolution.prepare(policy);
        if (const std::string problems = unknown_names(o.cells, o.parameters, pending.result, resolution.documents()); !problems.empty()) {
            return refuse(label, problems);
        }
        // Writing is skipped only when all three hold: the policy adds nothing, the file is as the
        // last resolve left it, and it shows the decisions. Otherwise the notebook is written even
        // if the policy is the same. The report below runs in both cases.
        if (same_decisions(policy, before) && resolution.state() == FileState::AsResolved && resolution.shows_decisions()) {
            say(label, "nothing new to decide: every conflict it names is decided already, nothing changed");
        } else {
            resolution.commit(pending);
        }
        print_decisions(std::cout, label, pending.result, before, resolution.documents());
        warn_graph(std::cerr, label, pending.result.merged);

        const std::size_t left = count_left(pending.result);
        // Conflicts left give kNegative even though the notebook may have been written, and --add
        // does not stage it then.
        if (left > 0) {
            say(label, std::to_string(left) + " conflict" + (left == 1 ? "" : "s") +
                           " left (olvex check " + cli::one_line(o.file) + " lists them)" +
                           (o.add ? "; not staged" : ""));
            return kNegative;
        }
        if (o.add) {
            // Staging comes before forget(): if it throws, control goes to the handler below and
            // the record of decisions is not dropped. The label serves as the path to stage.
            stage_path(label);
            resolution.forget();
            say(label, "no conflict left; staged");
        } else {
            say(label, named_versions ? "no conflict left"
                                      : "no conflict left; stage it with git add (or olvex resolve --add)");
        }
        return kDone;
    } catch (const std::exception& e) {
        return report_failure(std::cerr, e);
    }
}

}  // namespace olvex::front
