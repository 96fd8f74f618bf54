// olvex._olvex: the merge, the diff and the JSON text form for Python. The public face of the
// module, with its argument checks and result classes, is the Python package around it
// (python/olvex/); this part converts, calls the engines with the GIL released, and converts
// back.
#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert.hpp"
#include "errors.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notediff/diff.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvex/version.hpp"
#include "text.hpp"

namespace py = pybind11;
namespace json = olvex::json;

namespace olvex_python {

namespace {

// A JSON text handed in: the UTF-8 of a str, or the bytes of any buffer (bytes, bytearray,
// memoryview), which stays exported (and so cannot be resized) while it is read.
class TextArgument {
public:
    // Runs with the GIL held, since it calls the Python C API. A str is tested first and copied as
    // UTF-8, while a buffer is only viewed in place. Anything else, None included, is refused with
    // the name of its type.
    TextArgument(py::handle text, const char* argument) {
        if (PyUnicode_Check(text.ptr())) {
            // Assign the copy before the view: the view points into owned_, and a later change to
            // that string would leave it dangling.
            owned_ = utf8(text, Surrogates::Refuse, argument);
            view_ = owned_;
        } else if (PyObject_CheckBuffer(text.ptr())) {
            // PyBUF_SIMPLE asks for one contiguous run of bytes, so memoryview(b"abcd")[::2] is
            // refused here. On failure nothing is exported and there is nothing to release.
            if (PyObject_GetBuffer(text.ptr(), &buffer_, PyBUF_SIMPLE) != 0) {
                // A buffer of other items than bytes, or one not in one piece.
                const py::error_already_set refused;
                // Constructing error_already_set took the pending Python error out of the
                // interpreter, so its text can go into the new message and no second error stays
                // set behind it.
                throw olvex::TypeError(argument, std::string("must be a JSON text (str or bytes): ") + refused.what());
            }
            // Set only after the export succeeded; the destructor relies on it to release the
            // buffer exactly once.
            exported_ = true;
            view_ = std::string_view(static_cast<const char*>(buffer_.buf), static_cast<std::size_t>(buffer_.len));
        } else {
            throw olvex::TypeError(argument, std::string("must be a JSON text (str or bytes), not ") +
                                                 Py_TYPE(text.ptr())->tp_name);
        }
    }
    // Needs the GIL again, so an instance must outlive the block in which its user has released
    // it.
    ~TextArgument() {
        if (exported_) PyBuffer_Release(&buffer_);
    }
    // A copy would hold a view into the other object's string and would release the same buffer a
    // second time.
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;

    // Valid only while this object lives. Reading it touches no Python object, so it can be used
    // with the GIL released.
    std::string_view text() const noexcept { return view_; }

private:
    std::string owned_;
    Py_buffer buffer_{};
    bool exported_ = false;
    // Points into owned_ for a str and into the exported memory for a buffer.
    std::string_view view_;
};

// Reads a text handed in to the diff; errors name the argument first, as the diff's C
// interface's do.
json::Value parse_argument(std::string_view text, const char* argument) {
    try {
        return json::parse(text);
    } catch (olvex::Error& e) {
        // The error is caught by reference and rethrown with a bare throw, so it keeps its own
        // class and whatever else it carries.
        e.add_context(argument);
        throw;
    }
}

// Reads one version handed in to the merge as the merge's C interface does: an empty or blank
// ancestor is a notebook without cells or parameters (null, for merge_documents); errors name
// the file path and the version ("nb.ipynb: incoming version: ..."); with the layout check, a
// text that is not JSON is a LayoutError like the layout's other faults.
json::Value parse_version(std::string_view text, const char* version, const std::string& file_path,
                          bool check_layout) {
    const bool ancestor = std::string_view(version) == "ancestor";
    // For an empty text or one such as " \n", find_first_not_of finds nothing and gives npos. Only
    // the ancestor gets this shortcut; a blank current or incoming version goes on to the parser.
    if (ancestor && text.find_first_not_of(" \t\r\n") == std::string_view::npos) return json::Value();
    try {
        return json::parse(text);
    } catch (olvex::Error& e) {
        // Without a path the prefix is empty, so the message starts with "incoming version" rather
        // than with a stray colon.
        const std::string context = file_path.empty() ? std::string() : file_path + ": ";
        if (check_layout) {
            // A new error replaces the parser's, so only the text of the old one survives. The
            // version is given first and the file path is added around it, when there is one.
            olvex::LayoutError refused(version, std::string("not JSON: ") + e.what());
            if (!file_path.empty()) refused.add_context(file_path);
            throw refused;
        }
        e.add_context(context + version + " version");
        throw;
    }
}

// The match is exact and case-sensitive: "Current" or an empty string is refused, in the name of
// the argument it came from.
olvex::Side side_of(const std::string& side, const char* argument) {
    if (side == "current") return olvex::Side::Current;
    if (side == "incoming") return olvex::Side::Incoming;
    throw olvex::TypeError(argument, "must be 'current' or 'incoming', not '" + side + "'");
}

// Order and repeated names are kept as given; nothing is merged or dropped here.
std::vector<std::pair<std::string, olvex::Side>> decisions_of(const py::list& pairs, const char* argument) {
    std::vector<std::pair<std::string, olvex::Side>> decisions;
    for (py::handle pair : pairs) {
        // The borrow neither converts nor checks the type, so the caller has to pass a list whose
        // entries are already tuples.
        const py::tuple entry = py::reinterpret_borrow<py::tuple>(pair);
        if (entry.size() != 2) throw olvex::TypeError(argument, "must hold (name, side) pairs");
        // Surrogates are kept, not refused, so that the name has the same form as the texts in a
        // json::Value and can be compared with them.
        decisions.emplace_back(utf8(entry[0], Surrogates::Keep, argument),
                               side_of(entry[1].cast<std::string>(), argument));
    }
    return decisions;
}

// The switch has no default, so a compiler that checks switches over enums can point out a kind
// added later. The final return covers a value outside the enumerators.
const char* kind_name(olvex::ConflictKind kind) {
    switch (kind) {
    case olvex::ConflictKind::SourceRegion:
        return "source_region";
    case olvex::ConflictKind::SplitOff:
        return "split_off";
    case olvex::ConflictKind::NameClash:
        return "name_clash";
    case olvex::ConflictKind::RemovedChanged:
        return "removed_changed";
    case olvex::ConflictKind::Parameter:
        return "parameter";
    case olvex::ConflictKind::SourceUnmerged:
        return "source_unmerged";
    }
    return "unknown";
}

// Whatever is not Current reads as "incoming", so a third side would need its own case.
const char* side_name(olvex::Side side) { return side == olvex::Side::Current ? "current" : "incoming"; }

py::list cell_refs(const std::vector<olvex::CellRef>& cells) {
    py::list refs;
    for (const olvex::CellRef& cell : cells) refs.append(py::make_tuple(str_of(cell.cell_id), str_of(cell.name)));
    return refs;
}

py::list texts(const std::vector<std::string>& names) {
    py::list list;
    for (const std::string& name : names) list.append(str_of(name));
    return list;
}

// The result as plain Python values; olvex/_api.py makes the result classes of them.
py::dict result_object(const olvex::MergeResult& result, py::object merged) {
    // Builds Python objects throughout, so the GIL must be held. The notebook comes in already
    // converted, because its form, str or Python value, depends on how merge was called.
    py::list conflicts;
    for (const olvex::Conflict& c : result.conflicts) {
        conflicts.append(py::dict(py::arg("kind") = kind_name(c.kind), py::arg("cell_id") = str_of(c.cell_id),
                                  py::arg("name") = str_of(c.name), py::arg("side") = side_name(c.side),
                                  py::arg("decided") = c.decided, py::arg("marked") = c.marked,
                                  py::arg("other_cell_id") = str_of(c.other_cell_id),
                                  py::arg("other_name") = str_of(c.other_name)));
    }
    return py::dict(py::arg("merged") = std::move(merged), py::arg("conflicts") = conflicts,
                    py::arg("taken") = cell_refs(result.taken), py::arg("removed") = cell_refs(result.removed),
                    py::arg("merged_sources") = cell_refs(result.merged_sources),
                    py::arg("split_off") = cell_refs(result.split_off),
                    py::arg("parameters_taken") = texts(result.parameters_taken),
                    py::arg("parameters_removed") = texts(result.parameters_removed));
}

// The identity source of split-off cells, calling back into Python. It holds the callable by a
// plain pointer, so that the engine can copy it without the GIL; the caller keeps it alive.
olvex::IdSource id_source(py::handle new_id) {
    PyObject* callable = new_id.ptr();
    return [callable]() {
        // The engine runs with the GIL released, so it is taken for this call. It is declared
        // before id so that it is destroyed last, and id's reference is dropped while the GIL is
        // still held.
        py::gil_scoped_acquire gil;
        const py::object id = py::handle(callable)();
        if (!PyUnicode_Check(id.ptr())) {
            throw olvex::TypeError("new_id", std::string("must return a str, not ") + Py_TYPE(id.ptr())->tp_name);
        }
        // Returns a plain C++ string, so no Python reference leaves the part that holds the GIL.
        return utf8(id, Surrogates::Keep, "new_id");
    };
}

py::dict merge(py::handle base, py::handle current, py::handle incoming, py::handle file_path, bool text,
               const std::string& take, const py::list& cells, const py::list& parameters, unsigned workers,
               const std::string& source_merger, bool check_layout, py::handle new_id) {
    olvex::MergeOptions options;
    // "mark" is tested first because side_of knows only the two sides. "incoming" fails that test
    // and ends as TakeIncoming; "both" makes side_of throw.
    options.policy.others = take == "mark" ? olvex::Policy::Mark
                            : side_of(take, "take") == olvex::Side::Current ? olvex::Policy::TakeCurrent
                                                                             : olvex::Policy::TakeIncoming;
    options.policy.cells = decisions_of(cells, "cells");
    options.policy.parameters = decisions_of(parameters, "parameters");
    options.workers = workers;
    // Checked here because the choice below treats every text other than "in_process" as git.
    if (source_merger != "git" && source_merger != "in_process") {
        throw olvex::TypeError("source_merger", "must be 'git' or 'in_process', not '" + source_merger + "'");
    }
    options.source_merger = source_merger == "in_process" ? olvex::SourceMerger::InProcess : olvex::SourceMerger::Git;
    options.check_layout = check_layout;
    // With None the option keeps its default. Otherwise the callable is held by the arguments of
    // this call, which lasts longer than options does.
    if (!new_id.is_none()) options.new_id = id_source(new_id);
    const std::string path = utf8(file_path, Surrogates::Refuse, "file_path");

    olvex::MergeResult result;
    if (text) {
        // Declared outside the inner block, so the buffers are exported before the GIL is released
        // and given back after it is taken again.
        const TextArgument base_text(base, "base"), current_text(current, "current"), incoming_text(incoming, "incoming");
        std::string merged;
        {
            // Until the end of this block no Python object may be touched, except through the
            // new_id callback, which takes the GIL itself.
            py::gil_scoped_release released;
            // The current version is read first, so when several texts are broken its error is the
            // one reported.
            json::Value current_value = parse_version(current_text.text(), "current", path, check_layout);
            json::Value base_value = parse_version(base_text.text(), "ancestor", path, check_layout);
            json::Value incoming_value = parse_version(incoming_text.text(), "incoming", path, check_layout);
            result = olvex::merge_documents(std::move(base_value), std::move(current_value), std::move(incoming_value),
                                            path, options);
            // The text is written here too, so that a large notebook does not hold up other Python
            // threads.
            merged = json::to_text(result.merged);
        }
        return result_object(result, str_of(merged));
    }
    // Only the ancestor may be None, which becomes null as a blank text does on the text path. The
    // conversions read Python objects and so come before the GIL is released.
    json::Value base_value = base.is_none() ? json::Value() : to_value(base, "base");
    json::Value current_value = to_value(current, "current");
    json::Value incoming_value = to_value(incoming, "incoming");
    {
        py::gil_scoped_release released;
        result = olvex::merge_documents(std::move(base_value), std::move(current_value), std::move(incoming_value), path,
                                        options);
    }
    return result_object(result, to_python(result.merged));
}

py::object diff(py::handle prev, py::handle current, bool text) {
    if (text) {
        const TextArgument prev_text(prev, "prev"), current_text(current, "current");
        // Declared outside the block because the str is made from it only once the GIL is held
        // again.
        std::string changes;
        {
            py::gil_scoped_release released;
            json::Value prev_value = parse_argument(prev_text.text(), "prev");
            json::Value current_value = parse_argument(current_text.text(), "current");
            changes = json::to_text(olvex::diff_dicts(std::move(prev_value), std::move(current_value)));
        }
        return str_of(changes);
    }
    // Both versions are converted in full first; the comparison then works on the converted values
    // alone.
    json::Value prev_value = to_value(prev, "prev");
    json::Value current_value = to_value(current, "current");
    json::Value changes;
    {
        py::gil_scoped_release released;
        changes = olvex::diff_dicts(std::move(prev_value), std::move(current_value));
    }
    return to_python(changes);
}

py::object loads(py::handle text) {
    const TextArgument argument(text, "text");
    json::Value value;
    {
        py::gil_scoped_release released;
        // Parsing needs no GIL, since the argument keeps its bytes in place. Building the Python
        // objects does, so that waits until the block has ended.
        value = json::parse(argument.text());
    }
    return to_python(value);
}

py::str dumps(py::handle value) {
    // Converted with the GIL held; the writer below then reads only this value.
    const json::Value converted = to_value(value, "value");
    std::string text;
    {
        py::gil_scoped_release released;
        text = json::to_text(converted);
    }
    return str_of(text);
}

}  // namespace

}  // namespace olvex_python

// The name must match the file name of the built extension, since Python looks up the init
// function by it.
PYBIND11_MODULE(_olvex, m) {
    using namespace olvex_python;
    m.doc() = "The engines behind the olvex package; use the functions of olvex itself.";
    // Comes before the functions are defined, so a failure to load the error classes makes the
    // import fail early.
    register_errors();
    m.attr("__version__") = olvex::kVersion;
    // No argument has a default, so the Python caller must pass all twelve, by position or by
    // these names.
    m.def("merge", &merge, py::arg("base"), py::arg("current"), py::arg("incoming"), py::arg("file_path"),
          py::arg("text"), py::arg("take"), py::arg("cells"), py::arg("parameters"), py::arg("workers"),
          py::arg("source_merger"), py::arg("check_layout"), py::arg("new_id"),
          "merge(base, current, incoming, file_path, text, take, cells, parameters, workers, source_merger, "
          "check_layout, new_id)"
          " -> dict: the merge with checked arguments (see olvex.merge).");
    m.def("diff", &diff, py::arg("prev"), py::arg("current"), py::arg("text"),
          "diff(prev, current, text) -> dict or str (see olvex.diff).");
    m.def("loads", &loads, py::arg("text"), "loads(text) -> object (see olvex.loads).");
    m.def("dumps", &dumps, py::arg("value"), "dumps(value) -> str (see olvex.dumps).");
}
