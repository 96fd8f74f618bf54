// Style: the colours of the text views, as git paints a diff (bold meta lines, cyan hunk
// headers, red and green for the two sides), and when to use them: --color=always|never|auto,
// auto meaning a terminal that is not "dumb" and no NO_COLOR in the environment.
#pragma once

#include <string>
#include <string_view>

namespace olvex::view {

enum class ColorMode { Auto, Always, Never };

/// "auto", "always", "never" (also "true"/"false" as git's config takes them); olvex::TypeError
/// naming "--color" otherwise.
ColorMode parse_color_mode(std::string_view text);

/// Whether output to `fd` is painted. `terminal` overrides the isatty test when given (git
/// running olvex behind its pager, say).
bool use_colour(ColorMode mode, int fd);
bool use_colour(ColorMode mode, bool terminal);

enum class Paint { Meta, Frag, Old, New, Heading, Dim, Added, Removed, Modified, Changed, Conflict, Marker, CurrentSide, IncomingSide, BaseSide };

class Style {
public:
    explicit Style(bool colour = false) : colour_(colour) {}
    bool colour() const noexcept { return colour_; }
    /// `text` between the escape sequences of `paint`, or as it is without colour.
    std::string operator()(Paint paint, std::string_view text) const;

private:
    bool colour_;
};

/// `text` with control characters (all but the tab) written as escapes ("\x1b", "\r"), so
/// that notebook content cannot steer the terminal.
std::string visible(std::string_view text);

}  // namespace olvex::view
