/*
 * Adds git's diff settings for notebooks to the merge driver's registration, and takes them out
 * again. Registering and unregistering share one shape: read the existing config entries, refuse
 * if olvex did not write one of them, let the merge driver's own function act, then change the
 * diff entries and the attributes file. The messages collected on the way report the changes, and
 * an empty list at the end means that there was nothing to do. The status report stands apart and
 * only reads.
 */
#include "git_diff_setup.hpp"

#include <unistd.h>

#include <climits>
#include <optional>

#include "attributes_file.hpp"
#include "driver_line.hpp"
#include "git.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

// What each entry ends with when olvex wrote it, whichever olvex program it names.
constexpr std::string_view kTextconv = " show --text";
// git appends the path and the files of both versions to this command; the closing "--" makes them
// plain arguments even if one begins with '-'.
constexpr std::string_view kCommand = " diff --external --";
// git difftool sets these three variables before the shell runs the line, so they are quoted for
// the shell and not filled in here.
constexpr std::string_view kDifftool = " diff --html --open --title \"$MERGED\" \"$LOCAL\" \"$REMOTE\"";
// git heads a hunk with the nearest earlier line that matches, here one that starts with neither a
// space nor a tab.
constexpr std::string_view kFuncname = "^[^ \t].*$";

struct Entry {
    std::string key;    // diff.<name>.textconv
    std::string value;  // what register writes
    std::string_view ending;
};

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Looks in one scope only. Exit status 1 is git's answer for a missing key and becomes nullopt;
// another non-zero status is a real failure and must not pass for "not set", or the refusal checks
// would let a foreign entry through.
std::optional<std::string> config_value(Scope scope, const std::string& key) {
    GitResult r = run_git({"config", config_option(scope), "--get", key});
    if (r.exit_status == 1) return std::nullopt;
    if (r.exit_status != 0) throw SystemError("git config failed: " + chomp(r.err));
    return chomp(r.out);
}

// With no scope given, git applies its own precedence among the config files. Any failure counts
// as not set, which is enough for the status report, where nothing is decided on it.
std::optional<std::string> effective_value(const std::string& key) {
    GitResult r = run_git({"config", "--get", key});
    if (r.exit_status != 0) return std::nullopt;
    return chomp(r.out);
}

std::string this_program() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) throw SystemError("cannot tell where the olvex program is (/proc/self/exe)");
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string refusal(Scope scope, const std::string& key, const std::string& value) {
    return "refused: the " + std::string(config_name(scope)) + " already has " + key + " (" + value +
           ") that olvex did not write; nothing changed (choose another --name, remove it first, or pass --diff=none)";
}

// Goes by the ending because the program's path may differ: "/old/bin/olvex show --text" still
// counts as ours and may be replaced. The funcname pattern names no program, so it must match in
// full, and only under its own key.
bool ours(const std::string& key, const std::string& value) {
    for (std::string_view end : {kTextconv, kCommand, kDifftool}) {
        if (ends_with(value, end)) return true;
    }
    return ends_with(key, ".xfuncname") && value == kFuncname;
}

std::vector<Entry> entries_for(const std::string& name, GitDiff mode, const std::string& program) {
    const std::string olvex = shell_quote(program);  // git runs these through the shell, placeholders unexpanded
    std::vector<Entry> e = {
        {"diff." + name + ".textconv", olvex + std::string(kTextconv), kTextconv},
        {"diff." + name + ".xfuncname", std::string(kFuncname), kFuncname},
    };
    // Written only in external mode, because git diff prefers a command to a textconv when both
    // are set.
    if (mode == GitDiff::External) e.push_back({"diff." + name + ".command", olvex + std::string(kCommand), kCommand});
    e.push_back({"difftool." + name + ".cmd", olvex + std::string(kDifftool), kDifftool});
    return e;
}

}  // namespace

GitDiff parse_git_diff(std::string_view text) {
    if (text == "textconv") return GitDiff::Textconv;
    if (text == "external") return GitDiff::External;
    if (text == "none") return GitDiff::None;
    throw TypeError("--diff", "must be textconv, external or none, not '" + std::string(text) + "'");
}

// Safe to repeat: entries that already hold the wanted value are skipped, and a second identical
// call ends in the "already registered" message. With GitDiff::None the diff entries are neither
// checked nor changed.
Outcome register_with_git_diff(const Registration& r, GitDiff mode, const std::string& olvex_path) {
    if (mode == GitDiff::None) return register_driver(r);
    check_driver_name(r.name);
    check_pattern(r.pattern);
    AttributesFile attributes(attributes_path(r.scope));  // fails first outside a work tree
    const std::vector<Entry> entries = entries_for(r.name, mode, olvex_path.empty() ? this_program() : olvex_path);
    const std::string where = std::string(" (") + config_name(r.scope) + ")";

    // Everything that can refuse is settled before the first change, the merge driver's too.
    std::vector<std::optional<std::string>> present;
    // present[i] belongs to entries[i]; the writing loop below relies on the two lists having the
    // same order and length.
    for (const Entry& e : entries) {
        present.push_back(config_value(r.scope, e.key));
        if (present.back() && !ours(e.key, *present.back())) return Outcome{true, {refusal(r.scope, e.key, *present.back())}};
    }
    // In textconv mode the command key is not among the entries, yet it will be removed below, so
    // its owner has to be checked here as well.
    if (mode == GitDiff::Textconv) {
        const std::string key = "diff." + r.name + ".command";
        if (auto v = config_value(r.scope, key); v && !ours(key, *v)) return Outcome{true, {refusal(r.scope, key, *v)}};
    }
    // Comes after the diff checks and before the diff writes, so that a refusal from either side
    // leaves both untouched.
    Outcome outcome = register_driver(r);
    if (outcome.refused) return outcome;
    // "Already registered" speaks for the merge driver alone. It is dropped because the diff part
    // may still change something; if it does not, the closing message covers both.
    if (outcome.messages.size() == 1 && outcome.messages[0].rfind("already registered", 0) == 0) outcome.messages.clear();

    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (present[i] && *present[i] == entries[i].value) continue;
        git_output({"config", config_option(r.scope), entries[i].key, entries[i].value});
        outcome.messages.push_back("set " + entries[i].key + " = " + entries[i].value + where);
    }
    if (mode == GitDiff::Textconv) {
        // A registration with --diff=external before: git diff goes back to the textconv form.
        const std::string key = "diff." + r.name + ".command";
        if (config_value(r.scope, key)) {
            git_output({"config", config_option(r.scope), "--unset", key});
            outcome.messages.push_back("removed " + key + where);
        }
    }
    // The copy read at the start may be out of date by now, and saving it could undo the line that
    // register_driver added.
    attributes = AttributesFile(attributes_path(r.scope));  // as register_driver left it
    if (!attributes.has_attribute_line(r.pattern, "diff", r.name)) {
        attributes.add_attribute_line(r.pattern, "diff", r.name);
        attributes.save();
        outcome.messages.push_back("added '" + AttributesFile::attribute_line(r.pattern, "diff", r.name) + "' to " + attributes.path());
    }
    // No message means that neither the config nor the attributes file needed a change.
    if (outcome.messages.empty()) {
        outcome.messages.push_back("already registered: merge driver and diff '" + r.name + "' for '" + r.pattern + "'" + where +
                                   " and " + attributes.path() + "; nothing changed");
    }
    return outcome;
}

Outcome unregister_with_git_diff(Scope scope, const std::string& name) {
    check_driver_name(name);
    // The diff entries are ours only if each one there is; otherwise nothing changes.
    const std::vector<std::string> keys = {"diff." + name + ".textconv", "diff." + name + ".xfuncname",
                                           "diff." + name + ".command", "difftool." + name + ".cmd"};
    // Tells whether a diff entry exists in this scope; all keys are checked before anything is
    // removed, so one foreign value refuses the whole request.
    bool any = false;
    for (const std::string& key : keys) {
        if (auto v = config_value(scope, key)) {
            if (!ours(key, *v)) return Outcome{true, {"refused: " + key + " (" + *v + ") in the " + config_name(scope) +
                                                      " was not written by olvex; nothing changed"}};
            any = true;
        }
    }
    Outcome outcome = unregister_driver(scope, name);
    if (outcome.refused) return outcome;
    // With diff entries still to remove, "not registered" would contradict the messages that
    // follow.
    if (outcome.messages.size() == 1 && outcome.messages[0].rfind("not registered", 0) == 0 && any) outcome.messages.clear();
    if (any) {
        for (const std::string& section : {"diff." + name, "difftool." + name}) {
            // The status is tested rather than thrown, since only one of the two sections may
            // exist; git fails for the absent one, and no message is added for it.
            if (run_git({"config", config_option(scope), "--remove-section", section}).exit_status == 0) {
                outcome.messages.push_back("removed " + section + " (" + config_name(scope) + ")");
            }
        }
    }
    AttributesFile attributes(attributes_path(scope));
    // Runs even when no config entry was found, so attribute lines left behind on their own are
    // removed too.
    const std::vector<std::string> removed = attributes.remove_attribute_lines("diff", name);
    attributes.save();
    for (const std::string& line : removed) outcome.messages.push_back("removed '" + line + "' from " + attributes.path());
    if (outcome.messages.empty()) outcome.messages.push_back("not registered: nothing of '" + name + "' to remove");
    return outcome;
}

// Reports the values in effect, from whichever config file they come. With both set, git diff uses
// the command while log -p and show, which do not run external diffs by default, go through the
// textconv; the wording of the second line follows from that.
void print_git_diff_status(std::ostream& out, const std::string& name) {
    const auto textconv = effective_value("diff." + name + ".textconv");
    const auto command = effective_value("diff." + name + ".command");
    const auto tool = effective_value("difftool." + name + ".cmd");
    if (command) {
        out << "diff '" << name << "': git diff shows the cell view (" << *command << ")\n";
    }
    if (textconv) {
        out << "diff '" << name << "': git " << (command ? "log -p and show read" : "diff, log -p and show read")
            << " notebooks through " << *textconv << "\n";
    }
    if (!textconv && !command) out << "diff '" << name << "': not set (git shows notebooks as JSON text; olvex register sets it)\n";
    if (tool) out << "difftool '" << name << "': git difftool --tool=" << name << " opens the page of a notebook's changes\n";
}

}  // namespace olvex::front
