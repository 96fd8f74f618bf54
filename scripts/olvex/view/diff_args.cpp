/*
 * Turns the command line of a diff into pairs of sources without opening any of them. plan_diff
 * picks the form: external arguments first, then two single arguments resolved by source_of, then
 * revisions and paths split at the separator. In the last form every argument is checked before
 * in_revision or work_tree builds a side from it. Errors leave as TypeError, so a plan that is
 * returned is complete.
 */
#include "diff_args.hpp"

#include "olvex/errors.hpp"

namespace olvex::view {

namespace {

void check_revision(const std::string& rev) {
    if (rev.empty()) throw TypeError("REV", "must not be empty");
    // Git would read a leading '-' as an option instead of a revision.
    if (rev.front() == '-') throw TypeError(rev, "is not a revision (a revision cannot begin with '-')");
    for (const char c : rev) {
        if (c == '\0' || c == '\n') throw TypeError("REV", "must not hold a line feed or a NUL");
    }
}

// A leading '-' is allowed here, since in_revision puts the revision and a colon in front of the
// path.
void check_path(const std::string& path) {
    if (path.empty()) throw TypeError("PATH", "must not be empty");
    for (const char c : path) {
        if (c == '\0' || c == '\n') throw TypeError("PATH", "must not hold a line feed or a NUL");
    }
}

}  // namespace

Source source_of(const std::string& arg, const std::function<bool(const std::string&)>& is_file) {
    Source s;
    s.label = arg;
    // Tested before is_file, so a file that is really called "-" has to be written "./-".
    if (arg == "-") {
        s.kind = Source::Kind::Stdin;
        s.label = "<stdin>";
        return s;
    }
    if (arg.empty()) throw TypeError("PREV/CURRENT", "must not be empty");
    // An existing file wins over the REV:PATH reading, so a file with a colon in its name is still
    // opened as a file.
    if (is_file(arg)) {
        s.path = arg;
        return s;
    }
    const std::size_t colon = arg.find(':');
    if (colon == std::string::npos) {
        throw TypeError(arg, "is no file (a file in a git revision is written REV:PATH, or REV -- PATH)");
    }
    if (arg.front() == '-') throw TypeError(arg, "is not a git object name (it cannot begin with '-')");
    check_path(arg);
    s.kind = Source::Kind::GitObject;
    s.path = arg;
    return s;
}

namespace {

// PATH in REV, relative to the current folder as the command line's paths are.
Source in_revision(const std::string& rev, const std::string& path) {
    Source s;
    s.kind = Source::Kind::GitObject;
    const bool absolute = !path.empty() && path.front() == '/';
    // Git resolves REV:PATH from the top of the tree unless PATH begins with "./" or "../", so a
    // plain relative path gets "./". With rev "HEAD" and path "nb/a" the object is "HEAD:./nb/a"
    // and the label "HEAD:nb/a"; an empty rev gives ":./nb/a", the index entry, labelled
    // "index:nb/a".
    s.path = rev + ":" + (absolute || path.rfind("./", 0) == 0 || path.rfind("../", 0) == 0 ? path : "./" + path);
    s.label = (rev.empty() ? std::string("index") : rev) + ":" + path;
    s.may_be_absent = true;
    s.revision = rev;
    return s;
}

Source work_tree(const std::string& path) {
    Source s;
    s.path = path;
    s.label = path;
    s.may_be_absent = true;
    return s;
}

}  // namespace

DiffArgs plan_diff(const std::vector<std::string>& positionals, std::optional<std::size_t> separator, bool external,
                   const std::function<bool(const std::string&)>& is_file) {
    DiffArgs plan;
    if (external) {
        // git: path old-file old-hex old-mode new-file new-hex new-mode [new-path message]
        if (positionals.size() == 1) {
            plan.unmerged = positionals[0];
            return plan;
        }
        if (positionals.size() != 7 && positionals.size() != 9) {
            throw TypeError("--external", "takes the 7 or 9 arguments git gives an external diff, not " +
                                              std::to_string(positionals.size()));
        }
        Comparison c;
        c.path = positionals[0];
        // With nine arguments the file was renamed and the new path is at index 7. The hashes and
        // modes at 2, 3, 5 and 6 are not used.
        const std::string& new_path = positionals.size() == 9 ? positionals[7] : positionals[0];
        auto side = [](const std::string& file, const std::string& label) {
            if (file.empty()) throw TypeError("--external", "was given an empty file name");
            Source s;
            // Git passes /dev/null for the side on which the file does not exist.
            s.kind = file == "/dev/null" ? Source::Kind::Absent : Source::Kind::File;
            s.path = file;
            s.label = file == "/dev/null" ? "/dev/null" : label;
            return s;
        };
        c.prev = side(positionals[1], "a/" + positionals[0]);
        c.current = side(positionals[4], "b/" + new_path);
        plan.comparisons.push_back(std::move(c));
        return plan;
    }

    if (!separator) {
        if (positionals.size() != 2) {
            throw TypeError("PREV CURRENT", "takes two notebooks (or REV [REV2] -- PATH...), not " +
                                                std::to_string(positionals.size()) + " arguments");
        }
        Comparison c;
        c.prev = source_of(positionals[0], is_file);
        c.current = source_of(positionals[1], is_file);
        if (c.prev.kind == Source::Kind::Stdin && c.current.kind == Source::Kind::Stdin) {
            throw TypeError("-", "standard input can be read for one side only");
        }
        plan.comparisons.push_back(std::move(c));
        return plan;
    }

    // The separator counts the arguments before "--", so it splits positionals into revisions [0,
    // revs) and paths [revs, size).
    const std::size_t revs = *separator;
    if (revs > 2) throw TypeError("REV", "at most two revisions come before '--', not " + std::to_string(revs));
    if (positionals.size() == revs) throw TypeError("PATH", "at least one path follows '--'");
    for (std::size_t i = 0; i < revs; ++i) check_revision(positionals[i]);
    for (std::size_t i = revs; i < positionals.size(); ++i) {
        const std::string& path = positionals[i];
        check_path(path);
        Comparison c;
        c.path = path;
        // No revision compares index and work tree, one compares that revision and the work tree,
        // two compare the revisions with each other.
        c.prev = in_revision(revs == 0 ? std::string() : positionals[0], path);
        c.current = revs == 2 ? in_revision(positionals[1], path) : work_tree(path);
        plan.comparisons.push_back(std::move(c));
    }
    return plan;
}

}  // namespace olvex::view
