// olvex: sets git up to merge notebooks through olvexmerge (and to show their changes), tells
// whether it is, shows notebooks and their changes (show, diff), and checks
// notebooks for conflicts that a merge left in them.
//
// Exit status: 0 done (registered, clean, every file goes through the driver); 1 a negative
// answer (a refused registration, leftover conflicts, a file git does not merge through the
// driver); 2 a usage error; 3 a failure (git failed, a file could not be read or is not a
// notebook).
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "olvex/attribute_check.hpp"
#include "olvex/conflict_check.hpp"
#include "olvex/diff_command.hpp"
#include "olvex/driver_mode.hpp"
#include "olvex/driver_program.hpp"
#include "olvex/errors.hpp"
#include "olvex/git_diff_setup.hpp"
#include "olvex/graph_check.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/mergetool_command.hpp"
#include "olvex/registration.hpp"
#include "olvex/resolve_command.hpp"
#include "olvex/show_command.hpp"
#include "olvex/status.hpp"
#include "olvex/version.hpp"
#include "option_values.hpp"

namespace {

using namespace olvex::front;

constexpr int kDone = 0, kNegative = 1, kUsage = 2, kFailure = 3;

void error(const std::string& message) { std::cerr << "olvex: error: " << olvex::cli::one_line(message) << "\n"; }

// Messages of a refusal go to stderr and the others to stdout. A warning alone is enough for exit
// status 1, even when the registration itself was carried out.
int print_outcome(const Outcome& outcome) {
    for (const std::string& m : outcome.messages) {
        (outcome.refused ? std::cerr : std::cout) << "olvex: " << olvex::cli::one_line(m) << "\n";
    }
    for (const std::string& w : outcome.warnings) std::cerr << "olvex: warning: " << olvex::cli::one_line(w) << "\n";
    return outcome.refused || !outcome.warnings.empty() ? kNegative : kDone;
}

int show_status(const DriverStatus& status, const std::string& pattern, bool listed) {
    // Without a driver the answer is negative from the start, even when there is no file to look
    // at.
    bool all = status.driver.has_value();
    if (status.driver) {
        std::cout << "merge driver '" << status.name << "': " << olvex::cli::one_line(*status.driver) << "\n";
        std::cout << "mode: " << describe(flags_of(*status.driver)) << "\n";
    } else {
        std::cout << "merge driver '" << status.name << "': not set (olvex register sets it)\n";
    }
    // Said only when the files came from the pattern; with files named on the command line the
    // pattern played no part.
    if (status.files.empty() && !listed) std::cout << "no tracked files match '" << pattern << "'\n";
    for (const FileStatus& f : status.files) {
        const std::string path = olvex::cli::one_line(f.path);
        if (status.through_driver(f)) {
            std::cout << path << ": merged by '" << status.name << "'\n";
            continue;
        }
        all = false;
        // The attribute names the right driver, yet the file does not go through it, so the
        // missing piece is the driver's definition in git's config.
        if (f.merge == status.name) {
            std::cout << path << ": merge=" << f.merge << ", but the driver is not set\n";
        } else {
            std::cout << path << ": not merged by '" << status.name << "' (merge: " << olvex::cli::one_line(f.merge) << ")\n";
        }
    }
    return all ? kDone : kNegative;
}

// Goes through the whole list even after a failure, and returns the gravest status met: a clean
// file, an unreadable one and one with conflicts give 3, in whatever order they come.
int check_files(const std::vector<std::string>& files) {
    int status = kDone;
    for (const std::string& file : files) {
        try {
            const olvex::json::Value notebook = olvex::json::read_file(file);
            std::vector<Conflict> conflicts;
            try {
                conflicts = find_conflicts(notebook);
                // Graph problems join the same list, so they are printed and counted just as the
                // conflicts are.
                for (Conflict& c : find_graph_problems(notebook)) conflicts.push_back(std::move(c));
            } catch (olvex::Error& e) {
                // The file was read as JSON but does not have the shape of a notebook. The error
                // is caught by non-const reference to extend it in place, and the bare throw
                // passes that same object to the outer handlers, which print it.
                e.add_context(file + ": not a notebook");
                throw;
            }
            for (const Conflict& c : conflicts) {
                std::cout << olvex::cli::one_line(file) << ": " << c.where << ": " << c.what << "\n";
            }
            // Only a status of 0 is changed, so a later conflict does not lower an earlier failure
            // from 3 to 1.
            if (!conflicts.empty() && status == kDone) status = kNegative;
        } catch (const std::bad_alloc&) {
            // Handled apart from other exceptions because the text of bad_alloc would not tell
            // which file was too large.
            error(file + ": out of memory");
            status = kFailure;
        } catch (const std::exception& e) {
            error(e.what());
            status = kFailure;
        }
    }
    return status;
}

// System is tested first, but the order does not matter for the command line, where add_scope
// makes the two flags exclude each other.
Scope scope_of(bool global, bool system) { return system ? Scope::System : global ? Scope::User : Scope::Repository; }

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Sets git up to merge pipeline notebooks through olvexmerge, and checks notebooks for leftover conflicts.",
                 "olvex"};
    app.set_version_flag("--version", std::string("olvex ") + olvex::kVersion);
    // Exactly one subcommand is required, which is what lets the end of main treat whatever is
    // left as check.
    app.require_subcommand(1);

    // The options below are bound to these variables by reference, so they must outlive the parse.
    // Several subcommands share name, pattern and files; as only one runs, its values do not mix
    // with another's.
    bool global = false, system = false, plain = false;
    std::string name = "olvex", pattern = "*.ipynb", driver;
    std::vector<std::string> files;

    auto add_scope = [&](CLI::App* sub) {
        auto* g = sub->add_flag("--global", global, "for the user (the user's git config and attributes file)");
        auto* s = sub->add_flag("--system", system, "for the system (git's system config and attributes file)");
        g->excludes(s);
        sub->add_option("--name", name, "the merge driver's name")->capture_default_str();
    };

    auto* reg = app.add_subcommand("register", "register olvexmerge as git's merge driver for notebooks (this repository unless --global or --system)");
    add_scope(reg);
    reg->add_option("--pattern", pattern, "the files it merges, as an attributes pattern")->capture_default_str();
    reg->add_option("--driver", driver, "the olvexmerge program (default: the one installed beside olvex)");
    reg->add_flag("--plain", plain, "write the plain driver line: no git mode (see olvex(1))");
    std::string git_diff = "textconv";
    reg->add_option("--diff", git_diff, "git's diff of notebooks: textconv (readable in git diff, log -p and show), external (git diff prints olvex's cell view), none (left alone)")->capture_default_str();

    auto* unreg = app.add_subcommand("unregister", "remove the registration (this repository unless --global or --system)");
    add_scope(unreg);

    auto* stat = app.add_subcommand("status", "tell whether git merges the notebooks of this repository through the driver");
    stat->add_option("--name", name, "the merge driver's name")->capture_default_str();
    stat->add_option("--pattern", pattern, "the tracked files to look at when no FILE is named")->capture_default_str();
    stat->add_option("FILE", files, "files to look at (default: the tracked files matching --pattern)");

    auto* check = app.add_subcommand("check", "list the conflicts a merge left in notebooks (exit status 1 when there are any)");
    check->add_option("FILE", files, "notebook files")->required();
    // These commands are built on the app before the parse and asked through chosen() after it.
    const ResolveCommand resolve(app);
    const MergetoolCommand mergetool(app);

    const ShowCommand show(app);
    const DiffCommand diff(app);

    // Looks at the raw arguments, because diff reads its own command line; when it is called, the
    // app's parse below does not run.
    if (DiffCommand::called(argc, argv)) return diff.run(argc, argv);
    // Runs before the parse so that an option lacking its value gets this wording instead of the
    // parser's own. The program's name, argv[0], is left out of the list.
    if (const auto option = olvex::cli::option_without_value(app, std::vector<std::string>(argv + 1, argv + argc))) {
        error("argument " + *option + ": expected one argument");
        std::cerr << "(olvex --help lists the commands, olvex COMMAND --help their options)\n";
        return kUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help or the version as an exception too, with exit code 0;
        // app.exit prints the text and returns that code.
        if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
        error(e.what());
        std::cerr << "(olvex --help lists the commands, olvex COMMAND --help their options)\n";
        return kUsage;
    }

    if (show.chosen()) return show.run();
    try {
        if (resolve.chosen()) return resolve.run();
        if (mergetool.chosen()) return mergetool.run();
        if (*reg) {
            Registration r;
            r.scope = scope_of(global, system);
            r.name = name;
            r.pattern = pattern;
            // Both checks come before the driver is looked up and before anything is registered.
            check_driver_name(r.name);
            check_pattern(r.pattern);
            r.driver = driver_program(driver);
            r.mode = plain ? DriverMode::Plain : DriverMode::Git;
            // The value of --diff is parsed as an argument of the call, thus before the
            // registration begins.
            Outcome outcome = register_with_git_diff(r, parse_git_diff(git_diff));
            // Must follow the registration, since it asks git about the attributes now in force.
            // It adds to the same outcome, so a file kept from the driver turns the exit status
            // into 1.
            add_attribute_advice(r, outcome);
            return print_outcome(outcome);
        }
        if (*unreg) return print_outcome(unregister_with_git_diff(scope_of(global, system), name));
        if (*stat) {
            check_driver_name(name);
            // Remembered because an empty result means something different when files were named
            // and when they were searched by pattern.
            const bool listed = !files.empty();
            // The exit status is settled here, by the merge driver alone; the diff status printed
            // next does not alter it.
            const int answer = show_status(driver_status(name, pattern, files), pattern, listed);
            print_git_diff_status(std::cout, name);
            return answer;
        }
        // The other subcommands have returned by now, so this is check, whose FILE option is
        // required.
        return check_files(files);
    } catch (const olvex::TypeError& e) {
        // This handler has to stand before the one for std::exception, so that an unusable
        // argument value exits with 2 and not 3.
        error(e.what());
        return kUsage;
    } catch (const std::bad_alloc&) {
        error("out of memory");
        return kFailure;
    } catch (const std::exception& e) {
        error(e.what());
        return kFailure;
    }
}
