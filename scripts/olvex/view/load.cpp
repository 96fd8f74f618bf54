/*
 * Fetches the bytes of one side from a file, standard input or git, and parses them into a
 * notebook document. load picks the reader by the source's kind and returns either bytes or an
 * absent mark; parse_notebook turns that mark into a document without cells, so later steps need
 * no special case for a missing side. Failures leave as exceptions that carry the side's label,
 * path or revision.
 */
#include "load.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "olvex/errors.hpp"
#include "olvex/git.hpp"
#include "olvex/json/reader.hpp"

namespace olvex::view {

namespace {

std::string git_message(const front::GitResult& r) {
    std::string m = front::chomp(r.err);
    if (m.rfind("fatal: ", 0) == 0) m.erase(0, 7);
    return m.empty() ? "git exited with status " + std::to_string(r.exit_status) : m;
}

Loaded from_git(const Source& s) {
    // "Not there" and "cannot be read" must stay apart: the revision is checked first, so a
    // mistyped one is an error and not an absent side. After that, a failing existence test is
    // taken to mean that the path is missing.
    if (s.may_be_absent) {
        if (!s.revision.empty()) {
            const front::GitResult rev = front::run_git({"rev-parse", "--verify", "--quiet", "--end-of-options", s.revision + "^{commit}"});
            if (rev.exit_status != 0) throw SystemError(s.revision + ": not a revision that git knows");
        }
        if (front::run_git({"cat-file", "-e", "--end-of-options", s.path}).exit_status != 0) return Loaded{true, {}};
    }
    front::GitResult r = front::run_git({"cat-file", "blob", "--end-of-options", s.path});
    if (r.exit_status != 0) throw SystemError(s.label + ": " + git_message(r));
    return Loaded{false, std::move(r.out)};
}

}  // namespace

std::string read_stdin() {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any byte came; nothing is lost, so read again.
            if (errno == EINTR) continue;
            throw SystemError(std::string("<stdin>: cannot read: ") + std::strerror(errno));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

Loaded load(const Source& s) {
    switch (s.kind) {
        case Source::Kind::Absent: return Loaded{true, {}};
        case Source::Kind::Stdin: return Loaded{false, read_stdin()};
        case Source::Kind::GitObject: return from_git(s);
        case Source::Kind::File: break;
    }
    // lstat does not follow links, so a dangling symbolic link is not absent: it goes on to the
    // read below, as do errors other than ENOENT.
    if (s.may_be_absent) {
        struct stat st {};
        if (::lstat(s.path.c_str(), &st) != 0 && errno == ENOENT) return Loaded{true, {}};
    }
    return Loaded{false, json::read_file_bytes(s.path)};
}

json::Value parse_notebook(const Loaded& loaded, const std::string& label) {
    if (loaded.absent) return json::Value::object({{"cells", json::Value::array()}});
    try {
        json::Value doc = json::parse(loaded.bytes);
        if (!doc.is_object()) {
            throw TypeError("notebook", std::string("must be a JSON object, not ") + json::kind_name(doc.kind()));
        }
        return doc;
    } catch (Error& e) {
        e.add_context(label);
        // Rethrows the same object, so callers still see its own type with the label added.
        throw;
    }
}

}  // namespace olvex::view
