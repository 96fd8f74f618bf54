// Fuzz target of the JSON reader, the writer's layouts and layout recognition. Whatever text
// the reader accepts must come back unchanged through the writer: writing and reading again
// gives an equal value and the very same text, and a deep copy is equal too; written in a
// layout drawn from the input, it reads back equal, and its layout is recognised and writes
// the same text again. Whatever the reader refuses, it refuses with ParseError or
// EncodingError. Recognising the layout of any bytes never fails. Read from a file mapping
// (json::parse_file_mapping, which gives passed pages back), the input behind a few pages of
// white space gives what parse() gives for it: the same value, or the same error.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/layout.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace {

[[noreturn]] void broken(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "property broken: %s\n  first:  %.400s\n  second: %.400s\n", what, a.c_str(), b.c_str());
    std::abort();
}

// The outcome of a read: the written text, or the kind and message of its error.
template <typename Read>
std::string outcome(Read read) {
    try {
        return olvex::json::to_text(read());
    } catch (const olvex::ParseError& e) {
        return std::string("ParseError: ") + e.what();
    } catch (const olvex::EncodingError& e) {
        return std::string("EncodingError: ") + e.what();
    }
}

void compare_with_mapped_read(std::string_view text) {
    std::string padded;
    for (int line = 0; line < 90; ++line) padded += std::string(99, ' ') + "\n";
    padded += text;
    const int fd = ::memfd_create("json_fuzzer", MFD_CLOEXEC);
    if (fd < 0) return;
    if (::write(fd, padded.data(), padded.size()) != static_cast<ssize_t>(padded.size())) {
        ::close(fd);
        return;
    }
    void* map = ::mmap(nullptr, padded.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return;
    const std::string mapped = outcome([&] {
        return olvex::json::parse_file_mapping(std::string_view(static_cast<const char*>(map), padded.size()));
    });
    ::munmap(map, padded.size());
    const std::string in_memory = outcome([&] { return olvex::json::parse(padded); });
    if (mapped != in_memory) broken("a mapped read differs from the read in memory", in_memory, mapped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace olvex;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)json::detect_layout(text);
    compare_with_mapped_read(text);
    json::Value v;
    try {
        v = json::parse(text);
    } catch (const ParseError&) {
        return 0;
    } catch (const EncodingError&) {
        return 0;
    }
    const std::string once = json::to_text(v);
    json::Value again;
    try {
        again = json::parse(once);
    } catch (const Error& e) {
        broken("the written text does not read back", once, e.what());
    }
    const std::string twice = json::to_text(again);
    if (once != twice) broken("writing the value read back gives other text", once, twice);
    if (!(v == again)) broken("the value read back is not equal", once, twice);
    if (!(v.deep_copy() == v)) broken("a deep copy is not equal", once, once);
    for (const char c : once) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) broken("the written text is not printable ASCII on one line", once, once);
    }

    // A layout drawn from the input's bytes.
    unsigned h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    const unsigned widths[] = {0, 1, 2, 4, 9};
    json::Layout layout;
    if (h % 6 != 5) layout.indent = widths[h % 6];
    layout.ensure_ascii = (h >> 4) % 2 == 0;
    layout.final_newline = (h >> 5) % 2 == 0;
    const std::string laid = json::to_text(v, layout);
    json::Value back;
    try {
        back = json::parse(laid);
    } catch (const Error& e) {
        broken("the text in a layout does not read back", laid, e.what());
    }
    if (!(back == v)) broken("the value read back from a layout is not equal", once, laid);
    const std::optional<json::Layout> found = json::detect_layout(laid);
    if (!found) broken("the layout of the writer's own text is not recognised", laid, laid);
    if (json::to_text(v, *found) != laid) broken("the recognised layout writes other text", laid, json::to_text(v, *found));
    return 0;
}
