/*
 * Decides whether text is coloured, wraps it in terminal escape sequences and makes control
 * characters readable. use_colour reduces the mode, the environment and the terminal test to one
 * bool, and a Style built with such a bool paints text or passes it through. visible has to run
 * before Style does, because it would also escape the sequences Style adds.
 */
#include "style.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "olvex/errors.hpp"

namespace olvex::view {

ColorMode parse_color_mode(std::string_view text) {
    if (text == "auto") return ColorMode::Auto;
    if (text == "always" || text == "true") return ColorMode::Always;
    if (text == "never" || text == "false") return ColorMode::Never;
    throw TypeError("--color", "must be always, never or auto, not '" + std::string(text) + "'");
}

bool use_colour(ColorMode mode, bool terminal) {
    // An explicit always or never wins over the environment and the terminal test.
    if (mode != ColorMode::Auto) return mode == ColorMode::Always;
    const char* no_colour = std::getenv("NO_COLOR");
    // A NO_COLOR that is set but empty does not turn colour off.
    if (no_colour != nullptr && *no_colour != '\0') return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
    return terminal;
}

// The comparison yields a bool, which selects the other overload; passing the int itself would
// call this one again.
bool use_colour(ColorMode mode, int fd) { return use_colour(mode, ::isatty(fd) == 1); }

std::string Style::operator()(Paint paint, std::string_view text) const {
    if (!colour_) return std::string(text);
    const char* code = "";
    switch (paint) {
        case Paint::Meta: code = "\x1b[1m"; break;
        case Paint::Frag: code = "\x1b[36m"; break;
        case Paint::Old: code = "\x1b[31m"; break;
        case Paint::New: code = "\x1b[32m"; break;
        case Paint::Heading: code = "\x1b[1m"; break;
        case Paint::Dim: code = "\x1b[2m"; break;
        case Paint::Added: code = "\x1b[1;32m"; break;
        case Paint::Removed: code = "\x1b[1;31m"; break;
        case Paint::Modified: code = "\x1b[1;33m"; break;
        case Paint::Changed: code = "\x1b[1;36m"; break;
        case Paint::Conflict: code = "\x1b[1;7;31m"; break;
        case Paint::Marker: code = "\x1b[1;31m"; break;
        case Paint::CurrentSide: code = "\x1b[33m"; break;
        case Paint::IncomingSide: code = "\x1b[35m"; break;
        case Paint::BaseSide: code = "\x1b[2m"; break;
    }
    // The closing sequence resets every attribute, so painted text placed inside other painted
    // text also ends the outer colour.
    return std::string(code) + std::string(text) + "\x1b[m";
}

std::string visible(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could be negative
        // and would be escaped instead of kept.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out.push_back(ch);
        } else if (c == '\t') {
            out.push_back(ch);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += "\\x";
            // The high half comes first: 0x1b gives hex[1] and hex[11], written \x1b.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace olvex::view
