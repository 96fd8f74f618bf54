/*
 * Parses the three versions, works out what the file in place holds, and runs the merges that
 * resolve it. The constructor settles the state by blob ids where a record fits and otherwise by
 * repeating the plain merge and comparing. A caller then passes a policy to prepare, which builds
 * the result in a separate file, and hands that to commit, which moves it into place and saves the
 * record. The file itself is not touched before commit.
 */
#include "resolution.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "git_index.hpp"
#include "merge_match.hpp"
#include "olvex/errors.hpp"
#include "file_io.hpp"
#include "olvex/json/reader.hpp"

namespace olvex::front {

namespace {

// The order is the same as in ResolutionSource::versions and documents_, so one index serves all
// three.
constexpr const char* kVersionNames[3] = {"ancestor", "current", "incoming"};

// What stands for a missing ancestor (both sides added the file): a notebook with nothing in it.
constexpr std::string_view kEmptyNotebook = R"({"cells": [], "metadata": {"canvas": {"parameters": []}}})";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, or the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::optional<std::string> read_if_present(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing file counts as absent. Any other failure, such as a folder without search
        // permission, is thrown, so that content which may be there is not taken for nothing to
        // lose.
        if (errno == ENOENT) return std::nullopt;
        throw SystemError(path + ": cannot read: " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) throw SystemError(path + ": not a regular file");
    return json::read_file_bytes(path);
}

}  // namespace

// store_ is built from source_, not from the moved-from parameter, so source_ must stay declared
// before store_ in the class.
Resolution::Resolution(ResolutionSource source) : source_(std::move(source)), store_(source_.record_dir) {
    for (std::size_t i = 0; i < 3; ++i) {
        try {
            const std::optional<std::string>& bytes = source_.versions[i].bytes;
            documents_[i] = json::parse(bytes ? std::string_view(*bytes) : kEmptyNotebook);
        } catch (Error& e) {
            e.add_context(source_.label + ": the " + kVersionNames[i] + " version");
            throw;
        }
    }
    std::array<std::string, 3> ids;
    for (std::size_t i = 0; i < 3; ++i) ids[i] = source_.versions[i].id;

    present_ = read_if_present(source_.file);
    const std::optional<ResolveRecord> record = store_.load(source_.record_key);
    // All three ids must match, with an empty id for a missing ancestor. Decisions made on other
    // versions are dropped, since their conflicts need not be the same ones.
    const bool same_versions = record && record->versions == ids;
    if (same_versions) recorded_ = record->decisions;
    // With no file there is no edit to lose, so the recorded decisions carry on at once.
    if (!present_) {
        state_ = FileState::Absent;
        decisions_ = recorded_;
        return;
    }
    present_id_ = blob_ids({source_.file}).front();
    // Equal blob ids mean equal bytes, so a single changed character leads past this branch.
    // Content that matches only put_back keeps the decisions but sets shows_decisions_ to false.
    if (same_versions && (present_id_ == record->written || present_id_ == record->put_back)) {
        state_ = FileState::AsResolved;
        decisions_ = recorded_;
        shows_decisions_ = present_id_ == record->written;
        return;
    }

    // Made again, the merge draws other ids for the cells it splits off; these stand in for
    // them, so the comparison can set them aside.
    auto fresh = std::make_shared<std::set<std::string>>();
    // The lambda holds the set through a shared pointer, so copies of it keep counting in the same
    // set. The number is taken before the insert: the first id is olvex-fresh-1, the next
    // olvex-fresh-2.
    const MergeResult merged = merge_with({}, [fresh] {
        std::string id = "olvex-fresh-" + std::to_string(fresh->size() + 1);
        fresh->insert(id);
        return id;
    });
    json::Value file;
    try {
        file = json::parse(*present_);
    } catch (const Error&) {
        // Text that is not JSON, such as a file with line-based conflict markers, cannot be the
        // merge's own output.
        state_ = FileState::Changed;
        return;
    }
    // In both outcomes decisions_ stays empty, while recorded_ may still hold the last run's
    // decisions for a caller that chooses to replace the file.
    state_ = same_but_fresh_ids(file, merged.merged, *fresh) ? FileState::AsMerged : FileState::Changed;
}

MergeResult Resolution::merge(const ConflictPolicy& policy) const { return merge_with(policy, {}); }

MergeResult Resolution::merge_with(const ConflictPolicy& policy, IdSource new_id) const {
    MergeOptions options;
    options.policy = policy;
    options.new_id = std::move(new_id);
    options.check_layout = true;
    try {
        // The merge works on copies, so documents_ stays as parsed for later merges and for
        // callers of documents().
        return merge_documents(documents_[0].deep_copy(), documents_[1].deep_copy(), documents_[2].deep_copy(),
                               source_.label, options);
    } catch (Error& e) {
        e.add_context(source_.label);
        throw;
    }
}

std::string Resolution::keep_copy() const {
    const std::string path = store_.copy_path(source_.record_key);
    replace_with(path, present_ ? *present_ : std::string(), 0600);
    return path;
}

PendingWrite Resolution::prepare(const ConflictPolicy& policy) const {
    const std::string target = io::write_target(source_.file);
    const Version& ancestor = source_.versions[0];
    PendingFile base(target, ancestor.bytes ? std::string_view(*ancestor.bytes) : kEmptyNotebook, 0600);
    // The incoming and current bytes are read without a check, so whoever builds the source must
    // fill both; only the ancestor may be missing.
    PendingFile incoming(target, *source_.versions[2].bytes, 0600);
    PendingWrite pending;
    // This file starts out as the current version, and merge_files leaves its result in it, much
    // as git has a merge driver do. That is how the result can keep the current version's layout.
    pending.file = std::make_unique<PendingFile>(target, *source_.versions[1].bytes,
                                                 present_ ? file_mode(target, source_.new_mode) : source_.new_mode);
    pending.policy = policy;
    MergeOptions options;
    options.policy = policy;
    options.keep_layout = true;
    options.check_layout = true;
    try {
        pending.result = merge_files(base.path(), pending.file->path(), incoming.path(), source_.label, options);
    } catch (const Error& e) {
        // The merge names the files it read; say which versions they hold instead.
        std::string message = e.what();
        message = replace_all(message, base.path(), "the ancestor version");
        message = replace_all(message, pending.file->path(), "the current version");
        message = replace_all(message, incoming.path(), "the incoming version");
        throw Error(source_.label + ": " + message);
    }
    // Taken from the merged file on disk, so that the next run can recognise exactly these bytes
    // as its own.
    pending.written_id = blob_ids({pending.file->path()}).front();
    return pending;
}

void Resolution::commit(PendingWrite& pending, bool put_back_expected) {
    // The rename comes before the record. If it fails, no record claims a result that was not
    // written; if saving the record fails instead, the error says that the file is already in
    // place.
    pending.file->commit();
    ResolveRecord record;
    record.path = source_.record_key;
    for (std::size_t i = 0; i < 3; ++i) record.versions[i] = source_.versions[i].id;
    record.written = pending.written_id;
    record.decisions = pending.policy;
    // present_id_ still stands for the content the constructor found, not for what was just
    // written.
    if (put_back_expected) record.put_back = present_id_;
    try {
        store_.save(record);
    } catch (Error& e) {
        e.add_context(source_.label + " is written, but the decisions could not be kept for a later run");
        throw;
    }
    state_ = FileState::AsResolved;
    // Both are brought up to date, so this object answers as a new one would after reading the
    // file and record just written.
    decisions_ = recorded_ = pending.policy;
    shows_decisions_ = true;
}

void Resolution::forget() const { store_.remove(source_.record_key); }

}  // namespace olvex::front
