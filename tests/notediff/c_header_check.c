/* The C interface header compiles as plain C, with nothing from C++ in it. */
#include "olvex/notediff/notediff.h"

int olvex_diff_header_check(void) {
    char* result = 0;
    char* error = 0;
    size_t length = 0;
    const int status = olvex_diff("{}", 2, "{}", 2, &result, &length, &error);
    olvex_diff_free(result);
    olvex_diff_free(error);
    return status == OLVEX_DIFF_OK && olvex_diff_version() != 0;
}
