// The three versions as the merge takes them in: read from their files, the empty ancestor,
// the names that errors give them, and the check of the layout the merge reads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE

enum class Version { Ancestor, Current, Incoming };

/// "ancestor", "current" or "incoming".
const char* version_name(Version version) noexcept;

/// What goes in front of an error about `version`: "<name>: <version> version", or just
/// "<version> version" when `name` is empty.
std::string version_context(Version version, const std::string& name);

/// The document of one version from its bytes. An ancestor of no bytes, or of white space
/// only (git's add/add hands an empty file), is a notebook without cells or parameters.
/// Throws the reader's EncodingError or ParseError, whose messages name no file.
json::Value parse_version(std::string_view bytes, Version version);
/// parse_version of an input's bytes, giving a mapped file's pages back as they are read.
json::Value parse_version(const struct InputBytes& bytes, Version version);

/// A null ancestor document stands for an ancestor without cells or parameters.
json::Value empty_notebook();

/// The bytes of one input file: a read-only mapping of a large regular file, or a buffer
/// that is not cleared first.
struct InputBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    void* mapping = nullptr;  // when set, the bytes are this mapping's and `data` is empty

    InputBytes() = default;
    InputBytes(std::unique_ptr<char[]> d, std::size_t n) noexcept : data(std::move(d)), size(n) {}
    InputBytes(InputBytes&& other) noexcept
        : data(std::move(other.data)), size(other.size), mapping(std::exchange(other.mapping, nullptr)) {}
    InputBytes& operator=(InputBytes&&) = delete;
    ~InputBytes();

    std::string_view view() const noexcept {
        return {mapping != nullptr ? static_cast<const char*>(mapping) : data.get(), size};
    }
    /// Whether the bytes are a file mapping, which json::parse_file_mapping may read.
    bool mapped() const noexcept { return mapping != nullptr; }
};

/// Which files a version may be read from.
enum class InputKind {
    Written,   ///< the current file, which the merged notebook replaces: a regular file only
    ReadOnly,  ///< the ancestor and the incoming file: also a FIFO or a character device
};

/// The whole content of the file at `path`: a regular file, or for a ReadOnly input also a
/// FIFO or a character device, read to its end (at most kMaxStreamedInput bytes); a
/// directory, a socket or a block device is refused. SystemError messages name no file
/// ("cannot open: ...").
InputBytes read_input(const std::string& path, InputKind kind);

/// Regular files of at least this many bytes are mapped rather than read: the page cache's
/// pages are mapped many at a fault, where a copy would fill fresh pages one fault each
/// (a 1 MB merge takes a third fewer page faults and about a millisecond less).
inline constexpr std::size_t kMapInputFrom = std::size_t{64} << 10;

/// The most that read_input takes from a FIFO or a character device (/dev/zero never ends).
inline constexpr std::size_t kMaxStreamedInput = std::size_t{4} << 30;

/// Throws LayoutError naming `version` and what is wrong when `document` is not a pipeline
/// notebook of the layout the merge reads: an object with a "cells" array of cell objects
/// each with a text canvas id, source lines, name, parents and comments of the kinds the
/// cell view reads, and a canvas parameter list of objects each with a name.
void check_layout(const json::Value& document, Version version);

OLVEX_END_NAMESPACE
