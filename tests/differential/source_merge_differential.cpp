// The in-process source merge against `git merge-file`, both through the project's own source
// merge (run_source_merge and InProcessMerge::merge, so that labels and line splitting are the
// same), on random source triples made to stress a line merge and on the cell sources of
// notebooks. Any difference in the merged lines or in the count of conflict regions is a
// failure; the triple is printed (and saved with --save).
//
//   source_merge_differential [--triples N] [--seed S] [--threads T] [--favour] [--any-git]
//                             [--save DIR] [NOTEBOOK_OR_FOLDER...]
//
// A folder holding base.ipynb, current.ipynb and incoming.ipynb gives, for every cell in all
// three, its three sources in each of the six orders; every notebook found gives each cell
// source with random edits on both sides. --favour also compares the merges decided for one
// side (`git merge-file --ours` and `--theirs`). Exit status: 0 no difference, 1 a
// difference, 2 usage, 77 the in-process merge is not available here (it says why).
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "olvex/cell.hpp"
#include "olvex/json/reader.hpp"
#include "in_process_merge.hpp"
#include "source_merge.hpp"

namespace fs = std::filesystem;
using olvex::SourceTexts;

namespace {

// ---- random triples -------------------------------------------------------------------------

const char* const kCode[] = {"x = 1", "x = 2", "y = x + 1", "return x", "def f(a, b):", "    pass", "    return a",
                             "print('hello')", "for i in range(10):", "if x:", "else:", "import os", "a", "b", "c",
                             "df = pd.read_csv(path)", "model.fit(X, y)", "# comment", "x=1", "x = 1 # note"};
// Lines without letters or digits: git's "zealous alnum" simplification treats them specially.
const char* const kPunct[] = {"", "}", "{", ")", "];", "  ", "\t", "#", "--", "...", " ", "*/", "//"};
// Lines that look like conflict markers themselves, hold multi-byte characters, or contain or end
// in unusual whitespace and control characters.
const char* const kOdd[] = {"<<<<<<< HEAD", "=======", ">>>>>>> other", "||||||| base", "<<<<<<<", ">>>>>>>",
                            "donn\u00e9es = '\xc3\xb1'", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xf0\x9f\x99\x82 ok",
                            "\xc2\xa0indent", "tab\there", "trailing  ", "\\", "\"quoted\"", "x = 1\v", "\f"};

// All choices come from one engine in sequence, so adding, removing or moving a draw changes
// everything generated after it for the same seed. The standard leaves the algorithms of the
// distributions open, so a seed can give other triples with another standard library.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    SourceTexts triple() {
        // Both flags are drawn before any line is made, because text() and eol() read them for the
        // whole triple.
        small_vocab_ = chance(0.15);
        eols_ = chance(0.25);
        std::vector<std::string> base, current, incoming;
        const double mode = std::uniform_real_distribution<double>(0, 1)(rng_);
        // One triple in ten is built for neighbouring conflicts and one in 25 for long inputs; the
        // remaining 86% get a few edits on ordinary lines.
        if (mode < 0.1) {
            base = current = incoming = blocks();
            split_conflicts(current, incoming);
        } else if (mode < 0.14) {
            base = current = incoming = long_lines();
            many_edits(current);
            many_edits(incoming);
        } else {
            base = current = base_lines();
            // The first edit call fills this list with the positions it chose, and the second one
            // reads it to place its edits close by, which is what makes the two sides overlap and
            // conflict.
            std::vector<std::size_t> spots;  // where the current side edited, for edits nearby
            edit(current, spots, nullptr);
            incoming = chance(0.15) ? current : base;  // sometimes both the same, plus or minus a little
            // An incoming side equal to the base is always passed to edit. One that starts from a
            // changed current side is edited only half the time, so triples also occur where both
            // sides made the very same change.
            if (incoming == base || chance(0.5)) edit(incoming, spots, &spots);
        }
        SourceTexts t{joined(current), joined(base), joined(incoming), std::string("nb.ipynb-current"),
                      std::string("nb.ipynb-incoming")};
        // Each text is finished separately, so the three can disagree on whether the last line has
        // a line feed.
        finish(t.current);
        finish(t.base);
        finish(t.incoming);
        labels(t);
        return t;
    }

    // `base` with random edits on both sides.
    SourceTexts edits_of(const std::string& base) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Each piece keeps its line feed, so joining unedited lines gives the base back byte for
        // byte. For example, "a\nb" splits into "a\n" and "b", and an empty base gives no lines.
        while (start < base.size()) {
            const std::size_t nl = base.find('\n', start);
            const std::size_t end = nl == std::string::npos ? base.size() : nl + 1;
            lines.push_back(base.substr(start, end - start));
            start = end;
        }
        std::vector<std::string> current = lines, incoming = lines;
        std::vector<std::size_t> spots;
        edit(current, spots, nullptr);
        // The same list serves as both arguments; edit does not add to it when near is given, so
        // it stays unchanged while it is read.
        edit(incoming, spots, &spots);
        return SourceTexts{joined(current), base, joined(incoming), std::string("nb.ipynb-current"),
                           std::string("nb.ipynb-incoming")};
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    // Gives 0 to n - 1. The zero case needs its own answer, since n - 1 would wrap round to the
    // largest size_t; it also uses up no draw.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    template <std::size_t N>
    const char* pick(const char* const (&list)[N]) {
        return list[below(N)];
    }

    // When mixed endings are on, about 60% of lines end in a line feed, 30% in CR LF and 10% in a
    // lone carriage return.
    std::string eol() {
        if (!eols_) return "\n";
        const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        return r < 0.6 ? "\n" : r < 0.9 ? "\r\n" : "\r";
    }

    std::string text() {
        // With three possible lines nearly everything repeats, so there are many equally good ways
        // to align two versions and the choice between them is tested.
        if (small_vocab_) return std::string(1, static_cast<char>('a' + below(3)));
        const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        if (r < 0.6) return pick(kCode);
        if (r < 0.85) return pick(kPunct);
        if (r < 0.97) return pick(kOdd);
        std::string long_line;  // a long line, of words or of one letter
        // The target is 200 to 2199 characters, or up to 20199 one time in ten. The loop may pass
        // it by up to four characters, because "word " adds five at once.
        const std::size_t n = 200 + below(chance(0.1) ? 20000 : 2000);
        while (long_line.size() < n) long_line += chance(0.5) ? "word " : "L";
        return long_line;
    }

    std::string line() { return text() + eol(); }

    std::vector<std::string> base_lines() {
        const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        // 5% of bases are empty on purpose, 80% have up to 15 lines, 12% have 16 to 79, and the
        // rest 80 to 479.
        const std::size_t n = r < 0.05 ? 0 : r < 0.85 ? below(16) : r < 0.97 ? 16 + below(64) : 80 + below(400);
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < n; ++i) lines.push_back(line());
        // Code between lines of punctuation, as around blocks.
        if (chance(0.2)) {
            // Replaces every second line, starting with the second, so code and punctuation
            // alternate.
            for (std::size_t i = 1; i < lines.size(); i += 2) lines[i] = std::string(pick(kPunct)) + eol();
        }
        return lines;
    }

    // Code lines between runs of lines without letters or digits, as around blocks.
    std::vector<std::string> blocks() {
        std::vector<std::string> lines;
        // Two to nine code lines, each followed by none to six lines of punctuation, which gives
        // gaps of different widths between possible conflicts.
        const std::size_t n = 2 + below(8);
        for (std::size_t i = 0; i < n; ++i) {
            lines.push_back(std::string(pick(kCode)) + eol());
            for (std::size_t k = below(7); k > 0; --k) lines.push_back(std::string(pick(kPunct)) + eol());
        }
        return lines;
    }

    // Both sides change the same code lines differently, so that conflict regions lie apart by
    // lines without letters or digits only (git joins such regions into one).
    void split_conflicts(std::vector<std::string>& current, std::vector<std::string>& incoming) {
        // The index runs over current but is used on incoming too, so both must have the same
        // number of lines. The caller ensures this by passing two copies of one list, and nothing
        // here inserts or removes a line.
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (std::string_view(current[i]).find_first_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos) {
                // A separator is changed on the current side only, so by itself it is a one-sided
                // change and no conflict.
                if (chance(0.1)) current[i] = std::string(pick(kPunct)) + eol();
                continue;
            }
            if (chance(0.5)) {
                current[i] = std::string(pick(kCode)) + " # ours" + eol();
                // The different suffixes guarantee that the two sides disagree even when the same
                // code line is picked. In the other 20% of cases only the current side changes.
                if (chance(0.8)) incoming[i] = std::string(pick(kCode)) + " # theirs" + eol();
            }
        }
    }

    // Hundreds to thousands of lines of a small vocabulary: where the diff's shortcuts for
    // costly inputs come in.
    std::vector<std::string> long_lines() {
        std::vector<std::string> lines;
        const std::size_t n = 300 + below(3000);
        for (std::size_t i = 0; i < n; ++i) {
            // Four letters make up about 70% of the lines, so most lines occur many times over.
            lines.push_back((chance(0.7) ? std::string(1, static_cast<char>('a' + below(4))) : std::string(pick(kCode))) + "\n");
        }
        return lines;
    }

    void many_edits(std::vector<std::string>& lines) {
        for (std::size_t k = 20 + below(300); k > 0; --k) {
            const std::size_t at = below(lines.size() + 1);
            const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
            const std::string l = (chance(0.7) ? std::string(1, static_cast<char>('a' + below(4))) : std::string(pick(kCode))) + "\n";
            // At the end of the list there is no line to replace or remove, so the edit becomes an
            // insertion whatever was drawn; this also covers an empty list.
            if (r < 0.4 || at == lines.size()) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), l);
            else if (r < 0.7) lines[at] = l;
            else lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    // A position for an edit: anywhere, at either end, or next to an edit of the other side.
    std::size_t where(const std::vector<std::string>& lines, const std::vector<std::size_t>* near) {
        const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        if (near != nullptr && !near->empty() && r < 0.5) {
            // Adding 0 to 4 here and taking 2 off below gives a place within two lines of the
            // spot: spot 10 gives 8 to 12. The result is held at 0 from below and at the list's
            // size from above, since the spot was recorded in the other side's list, which may be
            // longer.
            const std::size_t at = (*near)[below(near->size())] + below(5);
            return std::min(at >= 2 ? at - 2 : 0, lines.size());
        }
        // These tests reuse the draw made above. When there are spots to stay near, values below
        // 0.5 are already taken, which leaves 15% for the start, 15% for the end and 20% for any
        // position.
        if (r < 0.65) return 0;
        if (r < 0.8) return lines.size();
        return below(lines.size() + 1);
    }

    void edit(std::vector<std::string>& lines, std::vector<std::size_t>& spots, const std::vector<std::size_t>* near) {
        // None to five edits, so a side may also come out unchanged.
        const std::size_t n = below(6);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t at = where(lines, near);
            // Positions are recorded as they were at the time of the edit; later insertions and
            // removals can shift the lines they refer to, so they are hints and not exact places.
            if (near == nullptr) spots.push_back(at);
            // A position at the end has no line to work on. Every branch but insertion needs one,
            // so there a draw below 0.8 inserts lines and a higher one does nothing.
            const bool inside = at < lines.size();
            const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
            if (r < 0.3 && inside) {
                lines[at] = line();  // a line replaced
            } else if (r < 0.45 && inside) {
                std::string& l = lines[at];  // whitespace changed only
                // The ending is split off first so that spaces are added or removed before it and
                // not after it. A line without an ending gives npos, and the substr below then
                // takes the whole line as content.
                const std::size_t body = l.find_first_of("\r\n");
                const std::string ending = body == std::string::npos ? "" : l.substr(body);
                std::string content = l.substr(0, body);
                const int how = static_cast<int>(below(4));
                if (how == 0) content += " ";
                if (how == 1) content = "\t" + content;
                // Leaves the line as it is when it has no blank at its end.
                if (how == 2 && !content.empty() && (content.back() == ' ' || content.back() == '\t')) content.pop_back();
                if (how == 3) content = "    " + content;
                l = content + ending;
            } else if (r < 0.55 && inside) {
                std::string& l = lines[at];  // the line ending changed
                while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
                // Half of the changed lines get CR LF, a quarter a line feed and a quarter a lone
                // carriage return. With the last, a split at line feeds runs the line together
                // with the one after it.
                l += chance(0.5) ? "\r\n" : chance(0.5) ? "\n" : "\r";
            } else if (r < 0.8) {
                const std::size_t count = 1 + below(3);  // lines inserted
                for (std::size_t i = 0; i < count; ++i) {
                    // Every new line goes in at the same position, so the last one made ends up
                    // first.
                    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size())), line());
                }
            } else if (r < 0.95 && inside) {
                // Limiting the count to the lines left from this position keeps the end of the
                // erased range inside the list.
                const std::size_t count = std::min(1 + below(3), lines.size() - at);  // lines removed
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                            lines.begin() + static_cast<std::ptrdiff_t>(at + count));
            } else if (inside) {
                // The argument is an element of the same vector; the standard requires insert to
                // handle that.
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);  // a line repeated
            }
        }
        // Now and then a whole side is emptied, so that one side deletes everything the other may
        // have edited.
        if (chance(0.03)) lines.clear();
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string t;
        for (const std::string& l : lines) t += l;
        return t;
    }

    // Sometimes without its last line feed, or with one added.
    void finish(std::string& t) {
        if (t.empty()) return;
        if (chance(0.12) && t.back() == '\n') {
            t.pop_back();
            // Removes the carriage return of a CR LF as well, so the text does not end in half a
            // line ending.
            if (!t.empty() && t.back() == '\r') t.pop_back();
        } else if (chance(0.03) && t.back() != '\n') {
            t += "\n";
        }
    }

    // Mostly the labels of a merge of "nb.ipynb"; sometimes paths of other shapes (a line
    // break, a carriage return, bytes that are not UTF-8), and rarely labels that the
    // in-process merge refuses (none or empty; counted, not compared).
    void labels(SourceTexts& t) {
        const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        std::string path;
        if (r < 0.8) return;
        if (r < 0.85) path = "pipelines/with space/donn\u00e9es \xf0\x9f\x99\x82.ipynb";
        else if (r < 0.9) path = std::string(300, 'p') + ".ipynb";
        else if (r < 0.92) path = "<<<<<<< =======";
        else if (r < 0.94) path = "a\nb.ipynb";
        else if (r < 0.95) path = "a\rb.ipynb";
        else if (r < 0.96) path = "caf\xe9.ipynb";
        else if (r < 0.98) path = "";
        else {
            t.current_name.reset();
            return;
        }
        t.current_name = path + "-current";
        t.incoming_name = path + "-incoming";
        // Without this the label would be "-current", which is not empty.
        if (path.empty()) t.current_name = "";
    }

    std::mt19937_64 rng_;
    bool small_vocab_ = false;
    bool eols_ = false;
};

// Turns the run's seed and a triple's index into the seed of that triple's own generator, so a
// triple does not depend on which thread makes it or on what was made before. Unsigned arithmetic
// wraps, and each step can be undone, so two indexes under one seed never share a generator seed.
std::uint64_t mix(std::uint64_t seed, std::uint64_t index) {
    std::uint64_t z = seed * 0x9e3779b97f4a7c15ULL + index + 1;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// ---- notebooks ------------------------------------------------------------------------------

// Each cell's source, by canvas id (cells without one are left out), in document order.
std::vector<std::pair<std::string, olvex::json::Value>> sources_of(const fs::path& notebook) {
    std::vector<std::pair<std::string, olvex::json::Value>> out;
    const olvex::json::Value doc = olvex::json::read_file(notebook.string());
    const olvex::json::Value* cells = doc.is_object() ? doc.as_object().find("cells") : nullptr;
    if (cells == nullptr || !cells->is_array()) return out;
    for (const olvex::json::Value& c : cells->as_array()) {
        // The try is inside the loop so that one unreadable cell costs only itself and not the
        // rest of the notebook.
        try {
            const olvex::Cell cell(c);
            // A missing id becomes an empty string here. add_triple_folder passes over such
            // entries because they cannot be matched, while add_notebook uses their sources like
            // any other.
            out.emplace_back(cell.weft_id().value_or(""), cell.source());
        } catch (const std::exception&) {
            // A cell the view cannot read has no source to merge.
        }
    }
    return out;
}

// Filled completely before the worker threads start and only read after that, so it needs no lock.
struct Corpus {
    std::vector<SourceTexts> triples;  // the versions of real cells
    std::vector<std::string> sources;  // every real cell source, for random edits
};

void add_notebook(Corpus& corpus, const fs::path& file) {
    try {
        for (auto& [id, source] : sources_of(file)) {
            // The same source is given for all three sides because only its text form is wanted;
            // any of the three results would do.
            corpus.sources.push_back(olvex::source_texts(source, source, source).current);
        }
    } catch (const std::exception& e) {
        std::cerr << file.string() << ": skipped: " << e.what() << "\n";
    }
}

// The three versions of every cell that all three notebooks of `dir` hold, in all six orders.
void add_triple_folder(Corpus& corpus, const fs::path& dir) {
    // Indexed in the order of names below: 0 is current, 1 is base, 2 is incoming. If an id occurs
    // twice in one notebook, the later cell replaces the earlier.
    std::array<std::map<std::string, std::string>, 3> by_id;
    const char* const names[] = {"current.ipynb", "base.ipynb", "incoming.ipynb"};
    try {
        for (int v = 0; v < 3; ++v) {
            for (auto& [id, source] : sources_of(dir / names[v])) {
                if (!id.empty()) by_id[v][id] = olvex::source_texts(source, source, source).current;
            }
        }
    } catch (const std::exception& e) {
        // A failure in any of the three notebooks drops the whole folder; no triple has been added
        // yet at this point.
        std::cerr << dir.string() << ": skipped: " << e.what() << "\n";
        return;
    }
    for (const auto& [id, current] : by_id[0]) {
        const auto b = by_id[1].find(id), i = by_id[2].find(id);
        if (b == by_id[1].end() || i == by_id[2].end()) continue;
        std::array<const std::string*, 3> v{&current, &b->second, &i->second};
        // next_permutation visits every order only when it starts from the sorted one. Sorting
        // pointers instead of texts gives six orders even when two versions are equal, because the
        // three addresses differ. Which order comes first depends on the addresses.
        std::sort(v.begin(), v.end());
        do {
            corpus.triples.push_back(SourceTexts{*v[0], *v[1], *v[2], std::string("nb.ipynb-current"),
                                                 std::string("nb.ipynb-incoming")});
        } while (std::next_permutation(v.begin(), v.end()));
    }
}

Corpus read_corpus(const std::vector<std::string>& paths) {
    Corpus corpus;
    for (const std::string& p : paths) {
        std::vector<fs::path> files;
        if (fs::is_directory(p)) {
            for (const auto& entry : fs::recursive_directory_iterator(p)) {
                // The extension matters only for files found by searching; a path named directly
                // is taken whatever it is called.
                if (entry.is_regular_file() && entry.path().extension() == ".ipynb") files.push_back(entry.path());
            }
        } else {
            files.emplace_back(p);
        }
        // Directory iteration has no fixed order. Sorting fixes the position of each source, which
        // decides the generator seed for its random edits.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            add_notebook(corpus, f);
            // Reacting to the base file alone adds each folder once per path searched. The three
            // notebooks also go through add_notebook like any other, so their sources get random
            // edits too.
            if (f.filename() == "base.ipynb" && fs::exists(f.parent_path() / "current.ipynb") &&
                fs::exists(f.parent_path() / "incoming.ipynb")) {
                add_triple_folder(corpus, f.parent_path());
            }
        }
    }
    return corpus;
}

void write_file(const fs::path& path, const std::string& text) {
    // Binary mode stops the platform from translating line endings, which are part of what is
    // being tested.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string concatenated(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l;
    return t;
}

// ---- the run --------------------------------------------------------------------------------

std::string shown(const std::string& text) {
    std::string out = "\"";
    // Taken as unsigned so that bytes from 0x80 up are not negative and do not fall into the
    // control character branch; they are copied as they are, which keeps UTF-8 readable.
    for (const unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '"' || c == '\\') out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

// A finished check counts in exactly one of compared, no_result or refused; with_conflicts and
// differences are parts of compared. The mutex guards all the other members while the threads run.
struct Tally {
    std::mutex mutex;
    std::size_t compared = 0, with_conflicts = 0, differences = 0, no_result = 0;
    std::map<std::string, std::size_t> refused;
    std::vector<std::string> reports;
};

// One object serves all threads. check holds the lock only while it touches the tally, so merges
// run side by side, and in_process_ must accept calls to merge from several threads at once. It is
// held by reference and has to outlive this object.
class Run {
public:
    Run(olvex::InProcessMerge& in_process, bool favour, std::string save)
        : in_process_(in_process), favour_(favour), save_(std::move(save)) {}

    void check(const SourceTexts& t, const std::string& what) {
        // A null result means the triple is accepted; otherwise the reason becomes the key under
        // which refusals are counted.
        if (const char* why = olvex::InProcessMerge::refusal(t)) {
            const std::lock_guard<std::mutex> lock(tally_.mutex);
            ++tally_.refused[why];
            return;
        }
        const olvex::MergedSource by_git = olvex::run_source_merge(g_, t);
        bool same = true, no_result = false;
        std::string found;
        // The empty entry stands for the merge that keeps its conflicts. It comes first and is
        // always compared; the two decided merges are added only on request.
        std::vector<std::optional<olvex::Side>> favours{std::nullopt};
        if (favour_) favours.insert(favours.end(), {olvex::Side::Current, olvex::Side::Incoming});
        for (const std::optional<olvex::Side> favor : favours) {
            SourceTexts decided = t;
            decided.favor = favor;
            // The undecided result is already at hand, which saves running git a second time for
            // it.
            const olvex::MergedSource git = favor ? olvex::run_source_merge(g_, decided) : by_git;
            const auto here = in_process_.merge(decided);
            if (!here) {
                // One merge without a result takes the whole triple out of the comparison, even if
                // an earlier one agreed.
                no_result = true;
                break;
            }
            // The comparison is on the list of lines, while the report joins them. Two results
            // that differ only in where lines are split therefore print the same text.
            if (here->lines != git.lines || here->conflicts.regions != git.conflicts.regions ||
                here->conflicts.decided != git.conflicts.decided) {
                same = false;
                found = std::string(!favor ? "conflicts kept" : *favor == olvex::Side::Current ? "--ours" : "--theirs") +
                        ": in process " + shown(concatenated(here->lines)) + " (" +
                        std::to_string(here->conflicts.regions) + " regions)\n    git        " +
                        shown(concatenated(git.lines)) + " (" + std::to_string(git.conflicts.regions) + " regions)";
                // Stopping at the first mismatch means that a triple counts as one difference at
                // most.
                break;
            }
        }
        if (no_result) {
            const std::lock_guard<std::mutex> lock(tally_.mutex);
            ++tally_.no_result;
            return;
        }
        // Taken from the undecided merge, so --favour does not change this count.
        const bool conflict = by_git.conflicts.regions > 0;
        // Held to the end of the function, so the folder number below, the report and the saved
        // files belong to the same difference.
        const std::lock_guard<std::mutex> lock(tally_.mutex);
        ++tally_.compared;
        tally_.with_conflicts += conflict ? 1 : 0;
        if (same) return;
        ++tally_.differences;
        std::ostringstream report;
        report << "DIFFERENCE (" << what << ")\n    current    " << shown(t.current) << "\n    base       "
               << shown(t.base) << "\n    incoming   " << shown(t.incoming) << "\n    labels     "
               << shown(t.current_name.value_or("(none)")) << " " << shown(t.incoming_name.value_or("(none)"))
               << "\n    " << found << "\n";
        tally_.reports.push_back(report.str());
        if (!save_.empty()) {
            // Numbers start at 1 in every run, so saving again into the same folder overwrites
            // files of the same name.
            const fs::path dir = fs::path(save_) / ("difference-" + std::to_string(tally_.differences));
            fs::create_directories(dir);
            write_file(dir / "current", t.current);
            write_file(dir / "base", t.base);
            write_file(dir / "incoming", t.incoming);
            write_file(dir / "labels", t.current_name.value_or("") + "\n" + t.incoming_name.value_or("") + "\n");
        }
    }

    // Hands out the tally without locking, so it is meant for use once the threads have been
    // joined.
    Tally& tally() { return tally_; }

private:
    olvex::InProcessMerge& in_process_;
    const olvex::GitRunner g_;
    const bool favour_;
    const std::string save_;
    Tally tally_;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The in-process source merge against git merge-file", "source_merge_differential"};
    std::size_t triples = 2000;
    std::uint64_t seed = 1;
    unsigned threads = 2;
    bool favour = false, any_git = false;
    std::string save;
    std::vector<std::string> paths;
    app.add_option("--triples", triples, "random triples");
    app.add_option("--seed", seed, "seed of the random triples");
    app.add_option("--threads", threads, "merges compared at once")->check(CLI::Range(1u, 64u));
    app.add_flag("--favour", favour, "also compare --ours and --theirs");
    app.add_flag("--any-git", any_git, "compare with any git version, not only confirmed ones");
    app.add_option("--save", save, "folder for the triples that differ");
    app.add_option("notebooks", paths, "notebooks, or folders searched for them");
    CLI11_PARSE(app, argc, argv);

    olvex::InProcessMerge in_process(olvex::GitRunner(), olvex::InProcessMerge::Settings{any_git});
    // Checked before any notebook is read, so an unavailable merge ends the run at once.
    if (!in_process.ready()) {
        std::cout << "the in-process merge is not available here: " << in_process.why_not() << "\n";
        return 77;
    }
    const olvex::GitRunner g;
    const auto version = g.run({"version"});
    std::cout << version.out.substr(0, version.out.find('\n')) << ", libgit2 (in process)\n";

    const Corpus corpus = read_corpus(paths);
    constexpr std::size_t kEditsPerSource = 3;
    // The index range has three parts in a row: random triples, cell versions, then edits. With
    // 2000 triples, 12 versions and 5 sources the total is 2027, and index 2016 gives (2016 -
    // 2012) / 3 = 1, the second source.
    const std::size_t total = triples + corpus.triples.size() + corpus.sources.size() * kEditsPerSource;
    Run run(in_process, favour, save);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add gives each index to exactly one thread. Each thread stops on the first index
        // past the end, so the counter finishes above the total.
        for (std::size_t i; (i = next.fetch_add(1)) < total;) {
            Generator gen(mix(seed, i));
            if (i < triples) {
                // The index and the seed are enough to make this triple again in the same build;
                // the number of threads plays no part.
                run.check(gen.triple(), "random triple " + std::to_string(i) + " of seed " + std::to_string(seed));
            } else if (i < triples + corpus.triples.size()) {
                run.check(corpus.triples[i - triples], "cell versions");
            } else {
                const std::size_t k = (i - triples - corpus.triples.size()) / kEditsPerSource;
                run.check(gen.edits_of(corpus.sources[k]), "edits of a cell source");
            }
        }
    };
    std::vector<std::thread> pool;
    // Each thread gets a copy of the lambda, but its captures are references, so all of them draw
    // from the same counter and report to the same run.
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    // Joining comes before the tally is read below without its lock, and before the locals that
    // the threads refer to are destroyed.
    for (std::thread& t : pool) t.join();

    Tally& tally = run.tally();
    // Reports come in the order in which the checks finished, which can change from run to run
    // with more than one thread.
    for (const std::string& r : tally.reports) std::cout << r;
    std::cout << total << " triples (" << triples << " random, " << corpus.triples.size() << " cell versions, "
              << corpus.sources.size() * kEditsPerSource << " edits of " << corpus.sources.size()
              << " cell sources): " << tally.compared << " compared (" << tally.with_conflicts
              << " with a conflict region), " << tally.differences << " differ";
    if (favour) std::cout << " (each also with --ours and --theirs)";
    std::cout << "\n";
    if (tally.no_result > 0) std::cout << "  libgit2 gave no result (went to git): " << tally.no_result << "\n";
    for (const auto& [why, n] : tally.refused) std::cout << "  went to git, " << why << ": " << n << "\n";
    // Only differences decide the status here; triples that were refused or gave no result are
    // listed above but do not fail the run.
    return tally.differences == 0 ? 0 : 1;
}
