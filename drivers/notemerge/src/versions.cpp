/*
 * Reads each version's bytes, parses them into a JSON value and checks that the value has the
 * layout the merge relies on. read_input returns bytes that own either a heap buffer or a file
 * mapping, and parse_version picks the JSON reader to match. Parsing accepts any JSON the reader
 * accepts; the shape is tested only by check_layout, which must pass before code assumes cells,
 * ids or parameters are there. Failures are thrown with no file name, so a caller can put
 * version_context in front.
 */
#include "versions.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

const char* version_name(Version version) noexcept {
    switch (version) {
        case Version::Ancestor: return "ancestor";
        case Version::Current: return "current";
        case Version::Incoming: return "incoming";
    }
    // Reached only by a value outside the three enumerators, such as one cast from an integer.
    return "?";
}

// With name "a.ipynb" and Version::Current this gives "a.ipynb: current version"; with an empty
// name, "current version".
std::string version_context(Version version, const std::string& name) {
    std::string context = name.empty() ? std::string() : name + ": ";
    return context + version_name(version) + " version";
}

Value empty_notebook() {
    return Value::object({{"cells", Value::array()},
                          {"metadata", Value::object({{"canvas", Value::object({{"parameters", Value::array()}})}})}});
}

namespace {

// The ancestor that JSON's own white space alone makes (what an empty document may hold and
// still be empty): a notebook without cells; any other version through `parse`.
Value parsed(std::string_view bytes, Version version, Value (*parse)(std::string_view)) {
    // The search also gives npos for an empty view, so a file of no bytes takes this branch as
    // well.
    if (version == Version::Ancestor && bytes.find_first_not_of(" \t\n\r") == std::string_view::npos) {
        return empty_notebook();
    }
    return parse(bytes);
}

}  // namespace

Value parse_version(std::string_view bytes, Version version) { return parsed(bytes, version, json::parse); }

Value parse_version(const InputBytes& bytes, Version version) {
    // The reader must match the storage: parse_file_mapping gives pages back as it goes, which
    // suits a mapping of a file but not a heap buffer.
    return parsed(bytes.view(), version, bytes.mapped() ? json::parse_file_mapping : json::parse);
}

InputBytes::~InputBytes() {
    // A moved-from InputBytes has a null mapping, so each mapping is released once; `size` must
    // still be the length given to mmap.
    if (mapping != nullptr) ::munmap(mapping, size);
}

namespace {

// Why a file of mode `mode` cannot be the version asked for, or nothing when it can.
const char* refusal(mode_t mode, InputKind kind) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "Is a directory";
    // Tested before the FIFO and device cases, which would otherwise let a Written input through.
    if (kind == InputKind::Written) return "not a regular file, which the merged notebook could replace";
    if (S_ISFIFO(mode) || S_ISCHR(mode)) return nullptr;
    if (S_ISSOCK(mode)) return "a socket, not a file";
    return "not a regular file, a FIFO or a character device";
}

}  // namespace

InputBytes read_input(const std::string& path, InputKind kind) {
    // Refused before it is opened: opening a socket fails with a puzzling error, and the
    // current file must be one that a renamed file can replace (never /dev/null).
    struct stat st {};
    // A failing stat is not reported here: the open below meets the path again and gives the error
    // text.
    if (::stat(path.c_str(), &st) == 0) {
        if (const char* why = refusal(st.st_mode, kind)) throw SystemError(std::string("cannot read: ") + why);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw SystemError(std::string("cannot open: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) throw SystemError(std::string("cannot read: ") + std::strerror(errno));
    // Asked again of the open descriptor, because the path may have come to name another file
    // since the stat.
    if (const char* why = refusal(st.st_mode, kind)) throw SystemError(std::string("cannot read: ") + why);
    const bool regular = S_ISREG(st.st_mode);
    // A large regular file is mapped: read through json::parse_file_mapping, its pages leave
    // memory as its tree fills it, instead of staying there in a copy until the tree is made.
    if (regular && static_cast<std::size_t>(st.st_size) >= kMapInputFrom) {
        const auto size = static_cast<std::size_t>(st.st_size);
        // The mapping outlives the descriptor, which closer closes on return. If mmap fails, the
        // read loop below takes the file instead.
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            InputBytes bytes;
            bytes.mapping = mapped;
            bytes.size = size;
            return bytes;
        }
    }
    // One byte more than a regular file's size, so that its end is seen without growing.
    std::size_t capacity = regular && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
    InputBytes bytes{std::unique_ptr<char[]>(new char[capacity]), 0};
    for (;;) {
        if (bytes.size == capacity) {
            // The limit is looked at only when the buffer is full; doubling from 4096 (2^12) lands
            // exactly on 2^32 after 20 steps. Regular files have no limit here.
            if (!regular && bytes.size >= kMaxStreamedInput) {
                throw SystemError("cannot read: more than " + std::to_string(kMaxStreamedInput >> 30) +
                                  " GiB from a FIFO or device");
            }
            capacity *= 2;
            std::unique_ptr<char[]> bigger(new char[capacity]);
            // Only the first `size` bytes are copied; the rest of the new buffer is uninitialised
            // until read fills it.
            std::memcpy(bigger.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(bigger);
        }
        const ssize_t n = ::read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
        if (n < 0) {
            // A signal interrupted the read before any byte came, so it is tried again.
            if (errno == EINTR) continue;
            throw SystemError(std::string("cannot read: ") + std::strerror(errno));
        }
        // Only 0 means the end; a short read, usual with a FIFO, just goes round again.
        if (n == 0) return bytes;
        bytes.size += static_cast<std::size_t>(n);
    }
}

namespace {

// Never returns, so code after a failed check may use the pointer that was tested.
[[noreturn]] void refuse(Version version, const std::string& reason) { throw LayoutError(version_name(version), reason); }

// Gives null both for a missing key and for a value that is no object, so lookups can be chained
// without testing each level.
const Value* member(const Value& object, std::string_view key) {
    return object.is_object() ? object.as_object().find(key) : nullptr;
}

// Absent and null count as the same for optional members; `kind` is the Value test that any other
// value must pass.
bool is_null_or(const Value* v, bool (Value::*kind)() const noexcept) { return v == nullptr || v->is_null() || ((*v).*kind)(); }

void check_cell(const Value& cell, std::size_t number, Version version) {
    const std::string which = "cell " + std::to_string(number);
    if (!cell.is_object()) refuse(version, which + " is not an object");
    const Value* metadata = member(cell, "metadata");
    const Value* canvas = metadata != nullptr ? member(*metadata, "canvas") : nullptr;
    if (canvas == nullptr || !canvas->is_object()) refuse(version, which + " has no canvas metadata");
    const Value* id = member(*canvas, "id");
    if (id == nullptr) refuse(version, which + " has no canvas id");
    if (!id->is_string()) refuse(version, which + ": its canvas id is not a text");

    const Value* source = member(cell, "source");
    if (source != nullptr && source->is_array()) {
        for (const Value& line : source->as_array()) {
            if (!line.is_string()) refuse(version, which + ": a source line is not a text");
        }
    } else if (!is_null_or(source, &Value::is_string)) {
        refuse(version, which + ": its source is neither lines nor a text");
    }
    if (!is_null_or(member(*canvas, "name"), &Value::is_string)) refuse(version, which + ": its name is not a text");
    const Value* parents = member(*canvas, "parents");
    if (!is_null_or(parents, &Value::is_array)) refuse(version, which + ": its parents are not a list");
    if (parents != nullptr && parents->is_array()) {
        for (const Value& parent : parents->as_array()) {
            // An entry that is not an object ends here too, as member gives null for it. Only the
            // id's presence is tested, not its kind.
            if (member(parent, "id") == nullptr) refuse(version, which + ": a parent entry has no id");
        }
    }
    if (!is_null_or(member(*canvas, "comments"), &Value::is_array)) refuse(version, which + ": its comments are not a list");
}

}  // namespace

void check_layout(const Value& document, Version version) {
    if (!document.is_object()) refuse(version, std::string("not a JSON object but ") + json::kind_name(document.kind()));
    const Value* metadata = member(document, "metadata");
    const Value* canvas = metadata != nullptr ? member(*metadata, "canvas") : nullptr;
    const Value* cells = member(document, "cells");
    if (cells == nullptr) refuse(version, "no \"cells\"");
    if (!cells->is_array()) refuse(version, "\"cells\" is not a list");

    // A notebook without any canvas metadata is a plain notebook, not a pipeline.
    bool any_canvas = canvas != nullptr;
    for (const Value& cell : cells->as_array()) {
        const Value* m = member(cell, "metadata");
        // Presence is enough, even with a null value; the stricter object tests come later.
        any_canvas = any_canvas || (m != nullptr && member(*m, "canvas") != nullptr);
    }
    // Comes before the cell checks, so that a plain notebook is refused as such and not for its
    // first cell's missing metadata.
    if (!any_canvas) refuse(version, "not a pipeline notebook (no canvas metadata)");

    std::size_t number = 0;
    // Cells are numbered from 1 in messages, and the first bad cell ends the check.
    for (const Value& cell : cells->as_array()) check_cell(cell, ++number, version);

    if (canvas == nullptr || !canvas->is_object()) refuse(version, "the notebook has no canvas metadata");
    const Value* parameters = member(*canvas, "parameters");
    if (parameters == nullptr) refuse(version, "the notebook has no canvas parameter list");
    if (!parameters->is_array()) refuse(version, "the canvas parameters are not a list");
    number = 0;
    for (const Value& parameter : parameters->as_array()) {
        ++number;
        const Value* name = member(parameter, "name");
        if (!parameter.is_object()) refuse(version, "parameter " + std::to_string(number) + " is not an object");
        if (name == nullptr) refuse(version, "parameter " + std::to_string(number) + " has no name");
        // A name that is no text could not carry a conflict mark.
        if (!name->is_string()) refuse(version, "parameter " + std::to_string(number) + ": its name is not a text");
    }
}

OLVEX_END_NAMESPACE
