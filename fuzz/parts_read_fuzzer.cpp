// Fuzz target of olvexdiff's reading of a big notebook in parts (scripts/olvexdiff/parts_read).
// The input's first byte chooses the most parts (2 to 8), its second the least bytes a part
// takes (1 to 256); the rest is the file's text. Whenever the parts give a document, reading the
// whole text gives the same one (the same text written back); whenever the whole text does not
// read, the parts give none, so the whole is read and its error reported.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvexdiff/parts_read.hpp"

namespace {

[[noreturn]] void broken(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "property broken: %s\n  whole: %.400s\n  parts: %.400s\n", what, a.c_str(), b.c_str());
    std::abort();
}

// The text written back, or the refusal's kind and message.
std::string outcome(const olvex::json::Value& v) {
    try {
        return olvex::json::to_text(v);
    } catch (const olvex::Error& e) {
        return std::string("refused: ") + e.what();
    }
}

// A file of `text` for the parts' mappings, in memory.
int file_of(std::string_view text) {
    const int fd = ::memfd_create("parts_read_fuzzer", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned parts = 2 + data[0] % (olvex::diffcli::kMaxParts - 1);
    const std::size_t part_bytes = 1 + data[1];
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::optional<std::string> whole;
    std::string whole_error;
    try {
        whole = outcome(olvex::json::parse(text));
    } catch (const olvex::Error& e) {
        whole_error = e.what();
    }

    const int fd = file_of(text);
    std::array<olvex::diffcli::MappedSpan, olvex::diffcli::kMaxParts> spans;
    const std::string message = "olvexdiff: error: the file changed while it was read\n";
    const std::optional<olvex::json::Value> in_parts =
        olvex::diffcli::parse_in_parts(text, fd, parts, spans, message, part_bytes);
    ::close(fd);
    for (const auto& span : spans) {
        if (span.begin.load() != nullptr) broken("a mapping still published", "", "");
    }
    if (!in_parts) return 0;
    const std::string got = outcome(*in_parts);
    if (!whole) broken("the parts read a text that does not read whole", whole_error, got);
    if (got != *whole) broken("the parts read another document", *whole, got);
    return 0;
}
