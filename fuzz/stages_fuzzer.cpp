// Fuzz target of what olvex resolve and the merge tool read from outside: git's list of
// conflict stages, the record an earlier run left under the git folder, and an answer typed at
// the prompt. The same bytes go to each. The properties: the list is read or refused with a
// ParseError, and what is read is what the format allows; a record that reads is written and
// read back to the same record; an answer never fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "olvex/decisions.hpp"
#include "olvex/errors.hpp"
#include "olvex/mergetool_answer.hpp"
#include "olvex/resolve_record.hpp"
#include "olvex/stage_listing.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    __builtin_trap();
}

void listing(std::string_view text) {
    try {
        const std::vector<olvex::front::StageEntry> entries = olvex::front::parse_unmerged_listing(text);
        for (const olvex::front::StageEntry& e : entries) {
            if (e.mode.size() != 6 || e.stage < 1 || e.stage > 3 || e.path.empty() ||
                e.path.find('\0') != std::string::npos || (e.object.size() != 40 && e.object.size() != 64)) {
                broken("an entry outside the format was read");
            }
        }
        std::size_t stages = 0;
        for (const olvex::front::PathStages& p : olvex::front::group_by_path(entries)) {
            for (const auto& s : p.stages) stages += s ? 1 : 0;
        }
        if (stages != entries.size()) broken("grouping lost or made up a stage");
    } catch (const olvex::ParseError&) {
    }
}

void record(std::string_view text) {
    const std::optional<olvex::front::ResolveRecord> r = olvex::front::parse_record(text);
    if (!r) return;
    const std::optional<olvex::front::ResolveRecord> again = olvex::front::parse_record(olvex::front::record_text(*r));
    if (!again || again->path != r->path || again->versions != r->versions || again->written != r->written ||
        !olvex::front::same_decisions(again->decisions, r->decisions)) {
        broken("a record does not read back as itself");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    listing(text);
    record(text);
    (void)olvex::front::parse_answer(text);
    return 0;
}
