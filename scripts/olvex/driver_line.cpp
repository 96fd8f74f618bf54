#include "driver_line.hpp"

namespace olvex::front {

namespace {

// Characters that mean nothing to the shell anywhere in a word. '=' is left out (a first word
// holding it is an assignment), and so is '~' (expanded at the start of a word).
bool harmless(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '/' || c == '.' || c == ',' || c == ':' || c == '+' || c == '@' ||
           c == '-' || c == '%';
}

}  // namespace

std::string shell_quote(std::string_view text) {
    bool plain = !text.empty();
    for (const char c : text) plain = plain && harmless(c);
    if (plain) return std::string(text);
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out += "'";
    return out;
}

std::string escape_placeholders(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

std::string driver_line(std::string_view driver_path) {
    return escape_placeholders(shell_quote(driver_path)) + " " + std::string(kDriverArguments);
}

std::string driver_line(std::string_view driver_path, DriverMode mode) {
    std::string line = driver_line(driver_path);
    if (mode == DriverMode::Git) line += " " + std::string(kGitModeArguments);
    return line;
}

}  // namespace olvex::front
