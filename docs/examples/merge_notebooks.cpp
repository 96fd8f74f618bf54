// Merges three versions of a pipeline notebook in memory, says what conflicted, writes the
// merged notebook, and lists what changed on the current branch.
//
// usage: merge_notebooks BASE CURRENT INCOMING MERGED
#include <fstream>
#include <iostream>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notediff/diff.hpp"
#include "olvex/notemerge/merge.hpp"

namespace {

const char* kind_name(olvex::ConflictKind kind) {
    switch (kind) {
    case olvex::ConflictKind::SourceRegion: return "source_region";
    case olvex::ConflictKind::SplitOff: return "split_off";
    case olvex::ConflictKind::NameClash: return "name_clash";
    case olvex::ConflictKind::RemovedChanged: return "removed_changed";
    case olvex::ConflictKind::Parameter: return "parameter";
    case olvex::ConflictKind::SourceUnmerged: return "source_unmerged";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: merge_notebooks BASE CURRENT INCOMING MERGED\n";
        return 2;
    }
    try {
        const olvex::json::Value base = olvex::json::read_file(argv[1]);
        const olvex::json::Value current = olvex::json::read_file(argv[2]);
        const olvex::json::Value incoming = olvex::json::read_file(argv[3]);

        // The parameter "epochs" takes the incoming branch's value; every other conflict is marked.
        olvex::MergeOptions options;
        options.policy.parameters = {{"epochs", olvex::Side::Incoming}};
        // The merge writes into the documents it is given: copies keep these as they are.
        const olvex::MergeResult result = olvex::merge_documents(
            base.deep_copy(), current.deep_copy(), incoming.deep_copy(), "pipelines/churn.ipynb", options);
        for (const olvex::Conflict& conflict : result.conflicts) {
            std::cout << "conflict: " << kind_name(conflict.kind) << " '" << conflict.name << "', "
                      << (conflict.decided ? "decided" : "marked") << "\n";
        }
        std::ofstream(argv[4]) << olvex::json::to_text(result.merged);

        const olvex::json::Value changes = olvex::diff_dicts(base.deep_copy(), current.deep_copy());
        for (const olvex::json::Value& cell : changes.as_object().at("cells").as_array()) {
            const olvex::json::Object& canvas = cell.as_object().at("metadata").as_object().at("canvas").as_object();
            std::cout << "cell '" << canvas.at("name").as_string_view() << "': "
                      << canvas.at("diff_status").as_string_view() << "\n";
        }
    } catch (const olvex::Error& error) {
        // Every failure is an olvex::Error; KeyError, TypeError, ParseError ... tell them apart.
        std::cerr << "merge_notebooks: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
