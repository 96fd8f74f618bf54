// Reads one JSON file and writes its text to standard output, in the layout the options give
// (by default the one-line form), or in the layout recognised in the file (--keep). --detect
// prints the recognised layout instead ("indent=1 raw newline", "one-line ascii", or
// "unrecognised"). Exits 1 with the error on standard error when the file is refused. Used to
// compare the writer and the layout detection with python3's json module.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Reads one JSON file and writes its text in a layout."};
    std::string path;
    std::optional<unsigned> indent;
    bool raw = false, newline = false, keep = false, detect = false;
    app.add_option("file", path)->required();
    app.add_option("--indent", indent, "spaces a level");
    app.add_flag("--raw", raw, "raw UTF-8 instead of ASCII escapes");
    app.add_flag("--newline", newline, "a final line feed");
    app.add_flag("--keep", keep, "the layout recognised in the file");
    app.add_flag("--detect", detect, "print the layout recognised in the file");
    CLI11_PARSE(app, argc, argv);
    try {
        std::optional<olvex::json::Layout> found;
        const olvex::json::Value doc = olvex::json::read_file(path, &found);
        if (detect) {
            if (!found) {
                std::printf("unrecognised\n");
            } else {
                const std::string width = found->indent ? "indent=" + std::to_string(*found->indent) : "one-line";
                std::printf("%s %s %s\n", width.c_str(), found->ensure_ascii ? "ascii" : "raw",
                            found->final_newline ? "newline" : "none");
            }
            return 0;
        }
        const olvex::json::Layout layout =
            keep ? found.value_or(olvex::json::Layout{}) : olvex::json::Layout{indent, !raw, newline};
        olvex::json::write_fd(doc, STDOUT_FILENO, layout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
