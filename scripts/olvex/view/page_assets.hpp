// The page's style sheet and script (page.css, page.js), built into the program.
#pragma once

namespace olvex::view {

extern const char* const kPageCss;
extern const char* const kPageJs;

}  // namespace olvex::view
