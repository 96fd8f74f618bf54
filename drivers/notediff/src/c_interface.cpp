// The C interface: JSON text in, diff_dicts, JSON text out; every exception becomes an error
// kind and a message, so none crosses into the caller.
#include "olvex/notediff/notediff.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notediff/diff.hpp"
#include "olvex/version.hpp"

namespace {

using olvex::json::Value;

// A malloc'd copy of `text`, or nullptr when memory is short.
char* copy_out(std::string_view text) noexcept {
    // One byte is added for the closing NUL, so a text of 5 bytes takes 6 and an empty one still
    // takes 1. The memory must come from malloc because olvex_diff_free hands it to std::free.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

Value parse_argument(const char* text, std::size_t len, const char* name) {
    if (text == nullptr) {
        // An empty text may come as a null pointer with length 0; it is no JSON document either.
        if (len != 0) throw olvex::Error(std::string("'") + name + "' must not be NULL");
        text = "";
    }
    try {
        return olvex::json::parse(std::string_view(text, len));
    } catch (olvex::Error& e) {
        // The context goes into the caught object itself, and the bare throw passes that same
        // object on with its real type, so the catch clauses of olvex_diff can still tell a parse
        // error from the others.
        e.add_context(name);
        throw;
    }
}

int fail(int kind, std::string_view message, char** error) noexcept {
    if (error != nullptr) *error = copy_out(message);
    return kind;
}

}  // namespace

extern "C" int olvex_diff(const char* prev, size_t prev_len, const char* current, size_t current_len,
                          char** result, size_t* result_len, char** error) {
    // The outputs are cleared before any step that can fail, so a failure path only has to set the
    // message and return the kind.
    if (error != nullptr) *error = nullptr;
    if (result_len != nullptr) *result_len = 0;
    if (result == nullptr) return fail(OLVEX_DIFF_ERROR_OTHER, "'result' must not be NULL", error);
    *result = nullptr;
    // The first matching clause wins, so the specific kinds stand before std::exception. The plain
    // Error that parse_argument throws for a NULL text matches none of them and ends as
    // OLVEX_DIFF_ERROR_OTHER.
    try {
        // prev is parsed first, so its error is the one reported when both texts are broken.
        const Value prev_document = parse_argument(prev, prev_len, "prev");
        const Value current_document = parse_argument(current, current_len, "current");
        const std::string text = olvex::json::to_text(olvex::diff_dicts(prev_document, current_document));
        char* out = copy_out(text);
        // Thrown rather than returned, so that the bad_alloc clause below reports it like an
        // allocation that fails during the diff.
        if (out == nullptr) throw std::bad_alloc();
        *result = out;
        if (result_len != nullptr) *result_len = text.size();
        return OLVEX_DIFF_OK;
    } catch (const olvex::TypeError& e) {
        return fail(OLVEX_DIFF_ERROR_TYPE, e.what(), error);
    } catch (const olvex::KeyError& e) {
        return fail(OLVEX_DIFF_ERROR_KEY, e.what(), error);
    } catch (const olvex::AssertionError& e) {
        return fail(OLVEX_DIFF_ERROR_ASSERTION, e.what(), error);
    } catch (const olvex::ParseError& e) {
        return fail(OLVEX_DIFF_ERROR_PARSE, e.what(), error);
    } catch (const olvex::EncodingError& e) {
        return fail(OLVEX_DIFF_ERROR_PARSE, e.what(), error);
    } catch (const std::bad_alloc&) {
        return fail(OLVEX_DIFF_ERROR_OTHER, "out of memory", error);
    } catch (const std::exception& e) {
        return fail(OLVEX_DIFF_ERROR_OTHER, e.what(), error);
    } catch (...) {
        return fail(OLVEX_DIFF_ERROR_OTHER, "unknown error", error);
    }
}

extern "C" void olvex_diff_free(char* text) { std::free(text); }

extern "C" const char* olvex_diff_version(void) { return olvex::kVersion; }
