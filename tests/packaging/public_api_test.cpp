// A program built like any user of the libraries: only the public headers, linked to the shared
// libnotemerge and libnotediff. An error thrown deep inside either library (or inside
// libolvexcommon on their behalf) reaches it as its own kind, with the key or argument it names.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/notediff/diff.hpp"
#include "olvex/notemerge/merge.hpp"

namespace {

using olvex::json::parse;
using olvex::json::Value;

// The kind an exception was caught as, and the key or argument it names.
struct Caught {
    // For an unexpected exception this holds its message as well, so a failed comparison shows
    // what really arrived.
    std::string kind;
    // Empty for the kinds that name neither a key nor an argument.
    std::string names;
};

// The first handler that fits wins, so the specific kinds must stand before olvex::Error, and that
// before std::exception. Moved up, a base type would hide the kinds below it. A call that returns
// normally gives "nothing".
Caught thrown_by(const std::function<void()>& call) {
    try {
        call();
    } catch (const olvex::KeyError& e) {
        return {"KeyError", e.key()};
    } catch (const olvex::TypeError& e) {
        return {"TypeError", e.argument()};
    } catch (const olvex::ParseError&) {
        return {"ParseError", ""};
    } catch (const olvex::EncodingError&) {
        return {"EncodingError", ""};
    } catch (const olvex::SystemError&) {
        return {"SystemError", ""};
    } catch (const olvex::Error& e) {
        return {std::string("another olvex::Error: ") + e.what(), ""};
    } catch (const std::exception& e) {
        return {std::string("not an olvex::Error: ") + e.what(), ""};
    }
    return {"nothing", ""};
}

// The argument is raw JSON and need not be an array: "1" gives a notebook whose cells are a
// number.
Value notebook(const char* cells) { return parse(std::string(R"({"cells": )") + cells + "}"); }

// Only the first document varies; the other two have no cells, so an error comes from the cells
// passed in.
void merge(const char* base_cells) {
    olvex::merge_documents(notebook(base_cells), notebook("[]"), notebook("[]"), "nb.ipynb");
}

TEST(PublicApi, ErrorsThrownInsideTheLibrariesAreCaughtByTheirKind) {
    struct Case {
        const char* what;
        std::function<void()> call;
        Caught expected;
    };
    // The calls are wrapped in lambdas so that they throw inside thrown_by and not while the table
    // is built. The two libraries differ on a document without cells: merging reports the missing
    // key, while the diff accepts "{}" as the first document and goes on to the missing id in the
    // second.
    const std::vector<Case> cases = {
        {"merge: a cell without canvas id", [] { merge(R"([{"metadata": {"canvas": {}}}])"); }, {"KeyError", "id"}},
        {"merge: a notebook without cells",
         [] { olvex::merge_documents(parse("{}"), notebook("[]"), notebook("[]"), "nb.ipynb"); },
         {"KeyError", "cells"}},
        {"merge: cells that are not an array", [] { merge("1"); }, {"TypeError", "cells"}},
        {"merge: a version file that cannot be opened",
         [] { olvex::merge_files("/nonexistent/base", "/nonexistent/current", "/nonexistent/incoming", "nb"); },
         {"SystemError", ""}},
        {"diff: a document that is not an object", [] { olvex::diff_dicts(Value(1), parse("{}")); },
         {"TypeError", "prev"}},
        {"diff: a code cell without canvas id",
         [] { olvex::diff_dicts(parse("{}"), notebook(R"([{"cell_type": "code", "metadata": {"canvas": {}}}])")); },
         {"KeyError", "id"}},
        {"reader: text that is not JSON", [] { parse("{"); }, {"ParseError", ""}},
        {"reader: bytes that are not UTF-8", [] { parse("\"\xff\""); }, {"EncodingError", ""}},
    };
    for (const Case& c : cases) {
        // Adds the case's description to a failure, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.what);
        const Caught caught = thrown_by(c.call);
        EXPECT_EQ(caught.kind, c.expected.kind);
        EXPECT_EQ(caught.names, c.expected.names);
    }
}

TEST(PublicApi, TheBaseKindCatchesThemAllWithTheirMessage) {
    try {
        olvex::diff_dicts(Value(1), parse("{}"));
        FAIL() << "no error";
    } catch (const olvex::Error& e) {
        EXPECT_STREQ(e.what(), "'prev' must be a JSON object, not an integer");
        // Catching by reference keeps the object's real type, so the cast still finds the
        // TypeError behind the base.
        EXPECT_NE(dynamic_cast<const olvex::TypeError*>(&e), nullptr);
    }
}

}  // namespace
