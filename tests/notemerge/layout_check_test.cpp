// MergeOptions::check_layout: a version that is not a pipeline notebook of the layout the merge
// reads is refused with a LayoutError that names the version and why, before any merge work;
// without the option the same input fails with the error of the step that meets it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "notebook_builder.hpp"
#include "olvex/errors.hpp"

namespace olvex::test {
namespace {

struct Bad {
    const char* name;
    const char* version;  // the version whose file is bent: "ancestor", "current" or "incoming"
    std::function<std::string(const Value&)> text;  // the file's text, made from a good notebook
    const char* reason;                              // part of the LayoutError's message
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

Value good() {
    return notebook({C("a").name("load").src({"x = 1\n"}), C("b").name("train").parents(R"([{"id": "a", "name": "load"}])")},
                    R"([{"name": "lr", "value": 0.1}])");
}

// The good notebook with `edit` applied to a copy of it, as text.
std::function<std::string(const Value&)> edited(std::function<void(Value&)> edit) {
    return [edit](const Value& nb) {
        Value copy = nb.deep_copy();
        edit(copy);
        return json::to_text(copy);
    };
}

std::function<std::string(const Value&)> raw(std::string text) {
    return [text](const Value&) { return text; };
}

json::Object& first_cell(Value& nb) { return cells_of(nb).as_array().at(0).as_object(); }
json::Object& first_canvas(Value& nb) { return first_cell(nb).at("metadata").as_object().at("canvas").as_object(); }
json::Object& notebook_canvas(Value& nb) { return nb.as_object().at("metadata").as_object().at("canvas").as_object(); }

const Bad kBad[] = {
    {"NotJson", "current", raw("{\"cells\": ["), "not JSON"},
    {"NotUtf8", "incoming", raw("{\"cells\": [], \"x\": \"\xff\"}"), "not JSON: not UTF-8"},
    {"EmptyCurrent", "current", raw(""), "not JSON"},
    {"NotAnObject", "ancestor", raw("[1, 2]"), "not a JSON object but an array"},
    {"NoCells", "incoming", edited([](Value& nb) { nb.as_object().erase("cells"); }), "no \"cells\""},
    {"CellsNotAList", "current", edited([](Value& nb) { nb.as_object().set("cells", Value::object()); }),
     "\"cells\" is not a list"},
    {"PlainNotebook", "incoming", raw(R"({"cells": [{"cell_type": "code", "metadata": {}, "source": []}], "metadata": {}})"),
     "not a pipeline notebook (no canvas metadata)"},
    {"CellNotAnObject", "ancestor", edited([](Value& nb) { cells_of(nb).as_array().push_back(Value(3)); }),
     "cell 3 is not an object"},
    {"CellWithoutCanvas", "current", edited([](Value& nb) { first_cell(nb).at("metadata").as_object().erase("canvas"); }),
     "cell 1 has no canvas metadata"},
    {"CellWithoutId", "incoming", edited([](Value& nb) { first_canvas(nb).erase("id"); }), "cell 1 has no canvas id"},
    {"IdNotAText", "current", edited([](Value& nb) { first_canvas(nb).set("id", Value(7)); }),
     "cell 1: its canvas id is not a text"},
    {"SourceLineNotAText", "ancestor", edited([](Value& nb) { first_cell(nb).set("source", Value::array({Value(1)})); }),
     "cell 1: a source line is not a text"},
    {"SourceAnObject", "incoming", edited([](Value& nb) { first_cell(nb).set("source", Value::object()); }),
     "cell 1: its source is neither lines nor a text"},
    {"NameNotAText", "current", edited([](Value& nb) { first_canvas(nb).set("name", Value(1)); }),
     "cell 1: its name is not a text"},
    {"ParentsNotAList", "incoming", edited([](Value& nb) { first_canvas(nb).set("parents", Value("a")); }),
     "cell 1: its parents are not a list"},
    {"ParentWithoutId", "current",
     edited([](Value& nb) { first_canvas(nb).set("parents", json::parse(R"([{"name": "x"}])")); }),
     "cell 1: a parent entry has no id"},
    {"CommentsNotAList", "ancestor", edited([](Value& nb) { first_canvas(nb).set("comments", Value("hm")); }),
     "cell 1: its comments are not a list"},
    {"NoNotebookCanvas", "incoming", edited([](Value& nb) { nb.as_object().at("metadata").as_object().erase("canvas"); }),
     "the notebook has no canvas metadata"},
    {"NoParameters", "current", edited([](Value& nb) { notebook_canvas(nb).erase("parameters"); }),
     "the notebook has no canvas parameter list"},
    {"ParametersNotAList", "ancestor", edited([](Value& nb) { notebook_canvas(nb).set("parameters", Value("lr")); }),
     "the canvas parameters are not a list"},
    {"ParameterWithoutName", "incoming",
     edited([](Value& nb) { notebook_canvas(nb).set("parameters", json::parse(R"([{"value": 1}])")); }),
     "parameter 1 has no name"},
    {"ParameterNameANumber", "current",
     edited([](Value& nb) { notebook_canvas(nb).set("parameters", json::parse(R"([{"name": 7}])")); }),
     "parameter 1: its name is not a text"},
};

class LayoutCheck : public testing::TestWithParam<Bad> {
protected:
    TempDir dir;
    std::string path(const std::string& version) const { return dir.file(version + ".ipynb"); }

    // Writes the three versions, the named one bent, and merges them.
    void merge(const Bad& b, bool check) {
        for (const char* v : {"ancestor", "current", "incoming"}) {
            write_text(path(v), std::string(v) == b.version ? b.text(good()) : json::to_text(good()));
        }
        merge_files(path("ancestor"), path("current"), path("incoming"), "nb.ipynb", MergeOptions{.check_layout = check});
    }
};

TEST_P(LayoutCheck, RefusesTheVersionNamingItAndWhy) {
    const Bad& b = GetParam();
    try {
        merge(b, true);
        FAIL() << "merged";
    } catch (const LayoutError& e) {
        EXPECT_EQ(e.version(), b.version);
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("nb.ipynb: " + std::string(b.version) + " version: ", 0), 0u) << message;
        EXPECT_NE(message.find(b.reason), std::string::npos) << message;
        EXPECT_EQ(message.find(dir.path().string()), std::string::npos) << "names the file read: " << message;
    }
    EXPECT_EQ(read_text(path("current")), std::string(b.version) == "current" ? b.text(good()) : json::to_text(good()));
}

TEST_P(LayoutCheck, WithoutTheCheckFailsAsBeforeOrMerges) {
    // The step that meets the fault fails with its own kind of error; a fault that no step
    // reads in this merge (an unnamed version of some member) may even merge.
    try {
        merge(GetParam(), false);
    } catch (const LayoutError& e) {
        FAIL() << "a LayoutError without the check: " << e.what();
    } catch (const Error&) {
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutCheck, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

TEST(LayoutCheckPasses, PipelineNotebooksAndTheEmptyAncestor) {
    TempDir dir;
    write_text(dir.file("base"), "");
    write_text(dir.file("current"), json::to_text(good()));
    write_text(dir.file("incoming"), json::to_text(good()));
    EXPECT_NO_THROW(merge_files(dir.file("base"), dir.file("current"), dir.file("incoming"), "nb.ipynb",
                                MergeOptions{.check_layout = true}));
    EXPECT_NO_THROW(merge_documents(Value(), good(), good(), "nb.ipynb", MergeOptions{.check_layout = true}));
}

TEST(LayoutCheckPasses, ComesBeforeAnyMergeWork) {
    // A source merge is due and git is not on PATH, and the incoming version has no parameter
    // list: the check refuses it before git would be needed.
    const Value base = notebook({C("a").src({"1\n", "2\n", "3\n"})});
    const Value current = notebook({C("a").src({"x\n", "2\n", "3\n"})});
    Value incoming = notebook({C("a").src({"1\n", "2\n", "y\n"})});
    incoming.as_object().at("metadata").as_object().at("canvas").as_object().erase("parameters");
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    try {
        merge_documents(base, current, incoming, "", MergeOptions{.check_layout = true});
        ADD_FAILURE() << "merged";
    } catch (const LayoutError& e) {
        EXPECT_EQ(std::string(e.what()), "incoming version: the notebook has no canvas parameter list");
    } catch (const Error& e) {
        ADD_FAILURE() << e.what();
    }
    ::setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace olvex::test
