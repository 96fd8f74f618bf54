// Fuzz target of the diff engine. The input is split at the first record separator (0x1E) into
// the previous and the current document (one part: compared with itself). Both entries are
// driven: diff_dicts on the parsed documents and the C interface on the raw texts. The property:
// either a result that is a notebook-shaped object and reads back from its own text, or an
// olvex::Error (C interface: an error code with a one-line message) — never a crash, never
// another exception.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notediff/diff.hpp"
#include "olvex/notediff/notediff.h"

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

void check_shape(const olvex::json::Value& result) {
    using olvex::json::Value;
    if (!result.is_object() || result.as_object().size() != 2) broken("the result is not an object of two members");
    const Value& cells = result.as_object().at("cells");
    if (!cells.is_array()) broken("the result's \"cells\" is not an array");
    const Value& metadata = result.as_object().at("metadata");
    const Value& canvas = metadata.as_object().at("canvas");
    if (!canvas.as_object().at("parameter").is_array()) broken("the result's parameter list is not an array");
}

void diff_values(std::string_view prev_text, std::string_view current_text) {
    olvex::json::Value prev, current;
    try {
        prev = olvex::json::parse(prev_text);
        current = olvex::json::parse(current_text);
    } catch (const olvex::Error&) {
        return;
    }
    try {
        const olvex::json::Value result = olvex::diff_dicts(prev, current);
        check_shape(result);
        const std::string text = olvex::json::to_text(result);
        if (olvex::json::to_text(olvex::json::parse(text)) != text) broken("the result's text does not read back");
    } catch (const olvex::Error&) {
    } catch (const std::exception& e) {
        broken(std::string("an exception that is not an olvex::Error: ") + e.what());
    }
}

void diff_texts(std::string_view prev_text, std::string_view current_text) {
    char* result = nullptr;
    char* error = nullptr;
    std::size_t len = 0;
    const int rc = olvex_diff(prev_text.data(), prev_text.size(), current_text.data(), current_text.size(),
                              &result, &len, &error);
    if (rc == OLVEX_DIFF_OK) {
        if (result == nullptr || error != nullptr || std::strlen(result) != len) broken("olvex_diff: bad success");
        try {
            check_shape(olvex::json::parse(std::string_view(result, len)));
        } catch (const olvex::Error& e) {
            broken(std::string("olvex_diff: the result is not JSON: ") + e.what());
        }
    } else {
        if (rc < OLVEX_DIFF_ERROR_TYPE || rc > OLVEX_DIFF_ERROR_OTHER) broken("olvex_diff: unknown code");
        if (result != nullptr || len != 0) broken("olvex_diff: a result beside an error");
        if (error == nullptr || std::strchr(error, '\n') != nullptr) broken("olvex_diff: the message is not one line");
    }
    olvex_diff_free(result);
    olvex_diff_free(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t at = text.find('\x1e');
    const std::string_view prev = text.substr(0, at);
    const std::string_view current = at == std::string_view::npos ? prev : text.substr(at + 1);
    diff_values(prev, current);
    diff_texts(prev, current);
    return 0;
}
