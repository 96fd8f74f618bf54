// The C interface: JSON texts in, merge_documents, JSON texts out; every exception becomes an
// error kind and a message, so none crosses into the caller.
#include "olvex/notemerge/notemerge.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvex/version.hpp"
#include "report.hpp"
#include "versions.hpp"

namespace {

using olvex::json::Value;

// A malloc'd copy of `text`, or nullptr when memory is short.
char* copy_out(std::string_view text) noexcept {
    // One byte more than the text, for the closing NUL, so an empty text still allocates a byte
    // and nullptr can only mean failure.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

// Ends a failed call: the kind is returned even when the message cannot be copied, in which case
// *error becomes null. It does not throw, so it can be used inside a catch handler.
int fail(int kind, std::string_view message, char** error) noexcept {
    if (error != nullptr) *error = copy_out(message);
    return kind;
}

// One version's text as a document; with the layout check, text that is not JSON is a
// LayoutError like the other faults of layout.
Value parse_argument(const char* text, std::size_t len, olvex::Version version, const std::string& file_path,
                     bool check_layout) {
    const char* name = olvex::version_name(version);
    // A null pointer with a nonzero length is refused under the C parameter's name, which is why
    // the ancestor appears as 'base'.
    if (text == nullptr) {
        // An empty text may come as a null pointer with length 0.
        if (len != 0) throw olvex::Error(std::string("'") + (version == olvex::Version::Ancestor ? "base" : name) +
                                         "' must not be NULL");
        text = "";
    }
    try {
        return olvex::parse_version(std::string_view(text, len), version);
    } catch (olvex::Error& e) {
        // With the layout check on, the failure becomes a LayoutError that carries the original
        // message and, when there is one, the file path. Otherwise the caught object itself gains
        // the context and the bare throw keeps its dynamic type, so olvex_merge can still tell
        // which kind of error it was.
        if (check_layout) {
            olvex::LayoutError refused(name, std::string("not JSON: ") + e.what());
            if (!file_path.empty()) refused.add_context(file_path);
            throw refused;
        }
        e.add_context(olvex::version_context(version, file_path));
        throw;
    }
}

// A value other than the two constants is refused, not mapped to a default; `what` tells the
// caller which array held it.
olvex::Side side_of(int side, const char* what) {
    if (side == OLVEX_MERGE_CURRENT) return olvex::Side::Current;
    if (side == OLVEX_MERGE_INCOMING) return olvex::Side::Incoming;
    throw olvex::Error(std::string("'") + what + "' holds a side that is neither OLVEX_MERGE_CURRENT nor OLVEX_MERGE_INCOMING");
}

// Copies the caller's array in its order, duplicates included. A null array is accepted only with
// a count of zero, and one bad item throws, so a partial list never gets out.
std::vector<std::pair<std::string, olvex::Side>> decisions(const olvex_merge_decision* items, std::size_t count,
                                                           const char* what) {
    if (items == nullptr && count != 0) throw olvex::Error(std::string("'") + what + "' must not be NULL");
    std::vector<std::pair<std::string, olvex::Side>> out;
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i].name == nullptr) throw olvex::Error(std::string("a name in '") + what + "' is NULL");
        out.emplace_back(items[i].name, side_of(items[i].side, what));
    }
    return out;
}

olvex::MergeOptions merge_options(const olvex_merge_options* options) {
    olvex::MergeOptions out;
    if (options == nullptr) return out;
    // Checked before any other field is read: versions from 1 up to OLVEX_MERGE_OPTIONS_VERSION
    // pass, and zero, as in a struct that was merely zero-filled, is refused.
    if (options->version == 0 || options->version > OLVEX_MERGE_OPTIONS_VERSION) {
        throw olvex::Error("options of version " + std::to_string(options->version) + ", which this library does not know");
    }
    switch (options->policy) {
        case OLVEX_MERGE_MARK: out.policy.others = olvex::Policy::Mark; break;
        case OLVEX_MERGE_TAKE_CURRENT: out.policy.others = olvex::Policy::TakeCurrent; break;
        case OLVEX_MERGE_TAKE_INCOMING: out.policy.others = olvex::Policy::TakeIncoming; break;
        default: throw olvex::Error("'policy' is none of OLVEX_MERGE_MARK, OLVEX_MERGE_TAKE_CURRENT, OLVEX_MERGE_TAKE_INCOMING");
    }
    out.policy.cells = decisions(options->cells, options->cell_count, "cells");
    out.policy.parameters = decisions(options->parameters, options->parameter_count, "parameters");
    out.workers = options->workers;
    out.check_layout = options->check_layout != 0;
    return out;
}

// Hands `text` to the caller at *out (and its length at *len).
void hand_out(const std::string& text, char** out, size_t* len) {
    // The copy is made before *out is written, so running out of memory leaves the caller's
    // pointer and length as they were. The length leaves out the closing NUL.
    char* copy = copy_out(text);
    if (copy == nullptr) throw std::bad_alloc();
    *out = copy;
    if (len != nullptr) *len = text.size();
}

}  // namespace

extern "C" int olvex_merge_options_init(olvex_merge_options* options, unsigned int version) {
    if (options == nullptr || version == 0 || version > OLVEX_MERGE_OPTIONS_VERSION) return -1;
    *options = olvex_merge_options OLVEX_MERGE_OPTIONS_INIT;
    // Set last, because the assignment above overwrites the whole struct.
    options->version = version;
    return 0;
}

extern "C" int olvex_merge(const char* base, size_t base_len, const char* current, size_t current_len,
                           const char* incoming, size_t incoming_len, const char* file_path,
                           const olvex_merge_options* options, char** merged, size_t* merged_len, char** report,
                           size_t* report_len, char** error) {
    // Outputs are cleared before anything can fail, so after an error the caller finds no stale
    // pointer or length. `error` has to be cleared before the check on `merged`, which already
    // reports through it.
    if (error != nullptr) *error = nullptr;
    if (merged_len != nullptr) *merged_len = 0;
    if (report_len != nullptr) *report_len = 0;
    if (report != nullptr) *report = nullptr;
    if (merged == nullptr) return fail(OLVEX_MERGE_ERROR_OTHER, "'merged' must not be NULL", error);
    *merged = nullptr;
    try {
        // Options are read first, then the texts are parsed in the order current, base, incoming;
        // when several arguments are faulty, the first in that order decides the error.
        const olvex::MergeOptions opts = merge_options(options);
        const std::string path = file_path != nullptr ? file_path : "";
        Value current_document = parse_argument(current, current_len, olvex::Version::Current, path, opts.check_layout);
        Value base_document = parse_argument(base, base_len, olvex::Version::Ancestor, path, opts.check_layout);
        Value incoming_document = parse_argument(incoming, incoming_len, olvex::Version::Incoming, path, opts.check_layout);
        const olvex::MergeResult result = olvex::merge_documents(std::move(base_document), std::move(current_document),
                                                                 std::move(incoming_document), path, opts);
        hand_out(olvex::json::to_text(result.merged), merged, merged_len);
        if (report != nullptr) {
            try {
                hand_out(olvex::json::to_text(olvex::report_of(result)), report, report_len);
            } catch (...) {
                // The merged text has already been handed over, so it is taken back: the caller
                // gets both texts or neither. hand_out writes its pointer only after a successful
                // copy, so *report is still null here. The rethrow lets the handlers below choose
                // the error kind.
                olvex_merge_free(*merged);
                *merged = nullptr;
                if (merged_len != nullptr) *merged_len = 0;
                throw;
            }
        }
        return OLVEX_MERGE_OK;
    } catch (const olvex::TypeError& e) {
        // The first matching handler wins, so the specific kinds stand before the general ones.
        return fail(OLVEX_MERGE_ERROR_TYPE, e.what(), error);
    } catch (const olvex::KeyError& e) {
        return fail(OLVEX_MERGE_ERROR_KEY, e.what(), error);
    } catch (const olvex::AssertionError& e) {
        return fail(OLVEX_MERGE_ERROR_ASSERTION, e.what(), error);
    } catch (const olvex::ParseError& e) {
        return fail(OLVEX_MERGE_ERROR_PARSE, e.what(), error);
    } catch (const olvex::EncodingError& e) {
        return fail(OLVEX_MERGE_ERROR_PARSE, e.what(), error);
    } catch (const olvex::LayoutError& e) {
        return fail(OLVEX_MERGE_ERROR_LAYOUT, e.what(), error);
    } catch (const std::bad_alloc&) {
        // This message needs an allocation too; if that fails as well, *error stays null and the
        // returned kind is all the caller gets.
        return fail(OLVEX_MERGE_ERROR_OTHER, "out of memory", error);
    } catch (const std::exception& e) {
        return fail(OLVEX_MERGE_ERROR_OTHER, e.what(), error);
    } catch (...) {
        return fail(OLVEX_MERGE_ERROR_OTHER, "unknown error", error);
    }
}

// Pairs with the malloc in copy_out, so it serves the merged, report and error texts alike; a null
// pointer is ignored by free.
extern "C" void olvex_merge_free(char* text) { std::free(text); }

// This text does not come from copy_out, so it must not be passed to olvex_merge_free.
extern "C" const char* olvex_merge_version(void) { return olvex::kVersion; }
