// Fuzz target of the JSON reader. Whatever text it accepts must come back unchanged through the
// writer: writing and reading again gives an equal value and the very same text, and a deep copy
// is equal too. Whatever it refuses, it refuses with ParseError or EncodingError.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace {

[[noreturn]] void broken(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "property broken: %s\n  first:  %.400s\n  second: %.400s\n", what, a.c_str(), b.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace olvex;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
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
    return 0;
}
