// Reads one JSON file and writes its notebook text form to standard output; exits 1 with the
// error on standard error when the file is refused. Used to compare the text form with python3.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: json_roundtrip FILE\n");
        return 2;
    }
    try {
        olvex::json::write_fd(olvex::json::read_file(argv[1]), STDOUT_FILENO);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
