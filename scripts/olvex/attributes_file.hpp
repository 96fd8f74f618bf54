// AttributesFile: one git attributes file (a repository's .gitattributes, the user's or the
// system's attributes file), read whole, edited line by line and written back in one step.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace olvex::front {

class AttributesFile {
public:
    /// Reads the file at `path`; a file that does not exist reads as empty. Throws
    /// olvex::SystemError naming the path when it exists but cannot be read.
    explicit AttributesFile(std::string path);

    const std::string& path() const noexcept { return path_; }

    /// The line that sends files matching `pattern` to the merge driver `name`.
    static std::string driver_line(std::string_view pattern, std::string_view name);

    /// Whether some line is exactly "<pattern> merge=<name>" (white space aside).
    bool has_driver_line(std::string_view pattern, std::string_view name) const;

    /// Appends "<pattern> merge=<name>".
    void add_driver_line(std::string_view pattern, std::string_view name);

    /// Removes every line that holds only a pattern and "merge=<name>"; returns those lines.
    std::vector<std::string> remove_driver_lines(std::string_view name);

    /// The same for another attribute: lines "<pattern> <attribute>=<name>" ("diff", say).
    static std::string attribute_line(std::string_view pattern, std::string_view attribute, std::string_view name);
    bool has_attribute_line(std::string_view pattern, std::string_view attribute, std::string_view name) const;
    void add_attribute_line(std::string_view pattern, std::string_view attribute, std::string_view name);
    std::vector<std::string> remove_attribute_lines(std::string_view attribute, std::string_view name);

    /// Writes the lines back if they changed: a new file beside the old one, renamed over it
    /// (its permission bits kept), the folders above it created when missing.
    void save() const;

private:
    std::string path_;
    std::vector<std::string> lines_;  // each without its line feed
    bool final_newline_ = true;
    bool changed_ = false;
};

}  // namespace olvex::front
