/* Diffs two small notebooks through the installed C interface of notediff. */
#include <stdio.h>
#include <string.h>

#include "olvex/notediff/notediff.h"

/* Diffs an empty notebook against one with a single cell and exits with 0 only if that cell is
   reported as added. */
int main(void) {
    const char* prev = "{\"cells\": []}";
    const char* current =
        "{\"cells\": [{\"cell_type\": \"code\", \"source\": [], \"metadata\": {\"canvas\": {\"id\": \"a\"}}}]}";
    char* result = NULL;
    char* error = NULL;
    size_t length = 0;
    if (olvex_diff(prev, strlen(prev), current, strlen(current), &result, &length, &error) != OLVEX_DIFF_OK) {
        fprintf(stderr, "olvex_diff failed: %s\n", error ? error : "?");
        olvex_diff_free(error);
        return 1;
    }
    /* The returned length must equal strlen, so it leaves out the closing NUL and the text holds
       none inside. */
    const int added = strstr(result, "\"diff_status\": \"added\"") != NULL && strlen(result) == length;
    printf("notediff %s: %s\n", olvex_diff_version(), added ? "added" : result);
    olvex_diff_free(result);
    return added ? 0 : 1;
}
