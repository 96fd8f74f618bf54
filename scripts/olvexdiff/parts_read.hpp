// Reading a big notebook file in parts on several threads: its cells are cut into runs at
// textual boundaries between cells, and each run is parsed on a thread of its own from a
// private mapping of its part of the file, the bytes around it rewritten there so that it reads
// as a document by itself. The parts' cells then go into one array, in file order.
//
// Why the result is exactly what parsing the whole text gives: the text is
//   H L0 S1 L1 ... Sk Lk R
// with H the opening up to the cells array's first item ({"cells": [), Si a comma and
// whitespace, and Lk R the last run of cells and the rest of the document. Every run Li but the
// last is read as [[Li]] and must give one array (so Li is a list of values at the depth the
// cells have in the whole); H Lk R is read as a document. When all of them read, the whole text
// is a document whose cells are the runs' values in order, every value read as in the whole
// text (values do not depend on what is around them). The one exception, a later "cells" key
// replacing the first, is excluded by refusing any "cells" in the last part, plain or with an
// escape for one of its letters. Whenever something does not fit (no such opening, no boundary
// found, a part that does not read), the caller reads the whole text, which gives the errors
// with their places.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "olvex/json/value.hpp"

namespace olvex::diffcli {

/// A mapping of an input file that a SIGBUS may hit (the file shortened while it is read):
/// [begin, end), and the line to write then. A slot is published (begin set) only once its
/// message and end are in place.
struct MappedSpan {
    std::atomic<const char*> begin{nullptr};
    std::atomic<const char*> end{nullptr};
    std::atomic<const std::string*> message{nullptr};
};

/// A mapping of `size` bytes at `data`, published in `span` with `message` for as long as it
/// lives; when it goes, it is taken out of the span, then unmapped.
class PublishedMapping {
public:
    PublishedMapping(void* data, std::size_t size, MappedSpan& span, const std::string& message) noexcept;
    ~PublishedMapping();
    PublishedMapping(const PublishedMapping&) = delete;
    PublishedMapping& operator=(const PublishedMapping&) = delete;

    char* data() const noexcept { return data_; }

private:
    char* data_;
    std::size_t size_;
    MappedSpan& span_;
};

/// The most parts one file is read in.
inline constexpr unsigned kMaxParts = 8;

/// A part takes at least this many bytes of the file: smaller files are cut in fewer parts.
inline constexpr std::size_t kPartBytes = std::size_t{1} << 20;

/// The document of `text`, the whole of the file open as `fd` (mapped read-only), read in up to
/// `parts` parts (the calling thread reads one, threads of their own the others); `spans` (at
/// least `parts` slots) record the parts' mappings for the SIGBUS handler, with `message`.
/// None when the text does not split or a part does not read: the caller then parses the
/// whole text. `part_bytes` is the least a part takes (smaller in tests and fuzzing).
std::optional<json::Value> parse_in_parts(std::string_view text, int fd, unsigned parts,
                                          std::span<MappedSpan> spans, const std::string& message,
                                          std::size_t part_bytes = kPartBytes);

}  // namespace olvex::diffcli
