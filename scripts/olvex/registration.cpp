/*
 * Adds and removes the merge driver's git config entries and its attributes line, along with the
 * merge tool entry. Registering and unregistering both read the present state first and refuse a
 * driver that counts as foreign, then change the config, the attributes file and the merge tool
 * entry in that order. Each change adds a message to the Outcome, so an empty list at the end
 * means that there was nothing to do.
 */
#include "registration.hpp"

#include "attributes_file.hpp"
#include "driver_line.hpp"
#include "git.hpp"
#include "mergetool_entry.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

// The merge.<name>.* entries of one scope, as key (the part after merge.<name>.) and value.
struct DriverEntries {
    std::vector<std::pair<std::string, std::string>> entries;

    // Null means that the key is not set, which differs from a key set to an empty value. The
    // pointer leads into `entries` and must not outlive it.
    const std::string* find(std::string_view key) const {
        for (const auto& [k, v] : entries) {
            if (k == key) return &v;
        }
        return nullptr;
    }
};

// Asks git for all keys under merge.<name> in one call and splits its output into records. `name`
// must have passed check_driver_name, as it goes into a regular expression.
DriverEntries read_entries(Scope scope, const std::string& name) {
    std::string regex = "^merge\\.";
    for (const char c : name) {
        // The dot is the only character check_driver_name lets through that has a special meaning
        // here; "a.b" becomes "a\.b".
        if (c == '.') regex += '\\';
        regex += c;
    }
    // The last part may hold no dot, so asking for "a" does not also bring up merge.a.b.driver,
    // which belongs to the driver "a.b".
    regex += "\\.[^.]*$";
    GitResult r = run_git({"config", config_option(scope), "--null", "--get-regexp", regex});
    DriverEntries found;
    // git config exits with 1 when no key matches, which is the normal case before the first
    // registration and not a failure.
    if (r.exit_status == 1) return found;  // none
    if (r.exit_status != 0) throw SystemError("git config failed: " + chomp(r.err));
    const std::string prefix = "merge." + name + ".";
    std::size_t pos = 0;
    while (pos < r.out.size()) {
        const std::size_t end = r.out.find('\0', pos);
        const std::string record = r.out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? r.out.size() : end + 1;
        // With --null, git ends each record with a NUL and puts a newline between key and value.
        // Only the first newline splits, so a value may hold more of them; a key without a value
        // has none and reads as empty.
        const std::size_t nl = record.find('\n');
        const std::string key = record.substr(0, nl);
        const std::string value = nl == std::string::npos ? std::string() : record.substr(nl + 1);
        // For "olvex" the prefix is 12 characters long, so "merge.olvex.driver" is stored as
        // "driver".
        if (key.rfind(prefix, 0) == 0) found.entries.emplace_back(key.substr(prefix.size()), value);
    }
    return found;
}

// Whether entries that exist were written by this program (or say exactly what it writes).
bool ours(const DriverEntries& e, const std::string& line) {
    const std::string* description = e.find("name");
    if (description != nullptr && *description == kDriverDescription) return true;
    const std::string* driver = e.find("driver");
    // Without a description, only the exact command line counts as ours. An entry with some other
    // description is foreign even when its driver line matches.
    return description == nullptr && driver != nullptr && *driver == line;
}

std::string foreign_message(const Registration& r, const DriverEntries& e) {
    const std::string* driver = e.find("driver");
    std::string message = "refused: the " + std::string(config_name(r.scope)) + " already has a merge driver '" +
                          r.name + "' that olvex did not write";
    if (driver != nullptr) message += " (" + *driver + ")";
    return message + "; nothing changed (choose another --name, or remove merge." + r.name + " first)";
}

void set_entry(Scope scope, const std::string& key, const std::string& value) {
    git_output({"config", config_option(scope), key, value});
}



}  // namespace

// The name ends up in a config key, in a regular expression and as a value in an attributes line,
// so the set is kept to characters that need no quoting in the last and at most a backslash in the
// second.
void check_driver_name(std::string_view name) {
    if (name.empty()) throw TypeError("--name", "must not be empty");
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) throw TypeError("--name", "may hold only letters, digits, '.', '_' and '-'");
    }
}

void check_pattern(std::string_view pattern) {
    if (pattern.empty()) throw TypeError("--pattern", "must not be empty");
    for (const char c : pattern) {
        // White space ends the pattern in an attributes line: "my file.ipynb" would be read as the
        // pattern "my" followed by an attribute.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0') {
            throw TypeError("--pattern", "must not hold white space");
        }
    }
    if (pattern.front() == '#') throw TypeError("--pattern", "must not begin with '#' (a comment line)");
    if (pattern.front() == '!') throw TypeError("--pattern", "must not begin with '!' (git forbids negative patterns)");
    // Git takes a leading double quote as the start of a quoted pattern, not as part of the file
    // name.
    if (pattern.front() == '"') throw TypeError("--pattern", "must not begin with '\"'");
}

Outcome register_driver(const Registration& r) {
    check_driver_name(r.name);
    check_pattern(r.pattern);
    const std::string line = driver_line(r.driver, r.mode);
    const std::string where = std::string(" (") + config_name(r.scope) + ")";

    // Everything that can refuse or fail is settled before the first change.
    AttributesFile attributes(attributes_path(r.scope));
    const DriverEntries entries = read_entries(r.scope, r.name);
    Outcome outcome;
    if (!entries.entries.empty() && !ours(entries, line)) {
        outcome.refused = true;
        outcome.messages.push_back(foreign_message(r, entries));
        return outcome;
    }

    const std::string section = "merge." + r.name;
    // The description is written before the driver line. If the second write fails, the next run
    // still recognises the entry by its description and can finish the job, even with another
    // driver line.
    for (const auto& [key, value] : {std::pair{std::string("name"), std::string(kDriverDescription)},
                                     std::pair{std::string("driver"), line}}) {
        const std::string* present = entries.find(key);
        // Entries that already hold the right value are skipped, so a repeated run neither writes
        // nor reports them.
        if (present != nullptr && *present == value) continue;
        set_entry(r.scope, section + "." + key, value);
        outcome.messages.push_back("set " + section + "." + key + " = " + value + where);
    }
    // The attributes file is saved only when the line is missing, which leaves it untouched on a
    // repeated run.
    if (!attributes.has_driver_line(r.pattern, r.name)) {
        attributes.add_driver_line(r.pattern, r.name);
        attributes.save();
        outcome.messages.push_back("added '" + AttributesFile::driver_line(r.pattern, r.name) + "' to " +
                                   attributes.path());
    }
    register_mergetool(r.scope, r.name, outcome);
    // This comes after register_mergetool because that step may add messages too; checked earlier,
    // it could claim that nothing changed just before something did.
    if (outcome.messages.empty()) {
        outcome.messages.push_back("already registered: merge driver '" + r.name + "' for '" + r.pattern + "'" +
                                   where + " and " + attributes.path() + "; nothing changed");
    }
    return outcome;
}

Outcome unregister_driver(Scope scope, const std::string& name) {
    check_driver_name(name);
    AttributesFile attributes(attributes_path(scope));
    const DriverEntries entries = read_entries(scope, name);
    Outcome outcome;
    const std::string section = "merge." + name;
    if (!entries.entries.empty()) {
        const std::string* description = entries.find("name");
        // Stricter than ours(): there is no driver line to compare with here, so the description
        // alone decides. A driver that went through register_driver has it, because that step adds
        // a missing one.
        if (description == nullptr || *description != kDriverDescription) {
            // This Registration only carries the scope and name into foreign_message; its other
            // fields keep their defaults and are not read there.
            Registration r;
            r.scope = scope;
            r.name = name;
            outcome.refused = true;
            outcome.messages.push_back(foreign_message(r, entries));
            return outcome;
        }
        // Removes the whole section, including keys the user added under the same name. It runs
        // only when entries were found, since git reports an error for a section that does not
        // exist.
        git_output({"config", config_option(scope), "--remove-section", section});
        outcome.messages.push_back("removed " + section + " (" + config_name(scope) + ")");
    }
    // Reached even when the config held no entries, so a removal that stopped after the config
    // step is completed by running it again.
    const std::vector<std::string> removed = attributes.remove_driver_lines(name);
    attributes.save();
    for (const std::string& line : removed) {
        outcome.messages.push_back("removed '" + line + "' from " + attributes.path());
    }
    unregister_mergetool(scope, name, outcome);
    if (outcome.messages.empty()) {
        outcome.messages.push_back(std::string("not registered: no merge driver '") + name + "' in the " +
                                   config_name(scope) + " and no line for it in " + attributes.path() +
                                   "; nothing changed");
    }
    return outcome;
}

}  // namespace olvex::front
