/* A C program on the merge engine's C interface, built as strict C99 with every warning an
 * error: it merges a notebook whose source both sides edited, once marking the conflict and
 * once deciding it for the incoming side by the cell's name. */
#include <stdio.h>
#include <string.h>

#include "olvex/notemerge/notemerge.h"

static const char base[] =
    "{\"cells\": [{\"metadata\": {\"canvas\": {\"id\": \"a\", \"name\": \"train\"}}, \"source\": [\"x = 1\\n\"]}],"
    " \"metadata\": {\"canvas\": {\"parameters\": []}}}";
static const char current[] =
    "{\"cells\": [{\"metadata\": {\"canvas\": {\"id\": \"a\", \"name\": \"train\"}}, \"source\": [\"x = 2\\n\"]}],"
    " \"metadata\": {\"canvas\": {\"parameters\": []}}}";
static const char incoming[] =
    "{\"cells\": [{\"metadata\": {\"canvas\": {\"id\": \"a\", \"name\": \"train\"}}, \"source\": [\"x = 3\\n\"]}],"
    " \"metadata\": {\"canvas\": {\"parameters\": []}}}";

/* Merges with `options`; 0 when the merged text holds `want` and the report `report_want`. */
static int check(const olvex_merge_options* options, const char* want, const char* report_want) {
    char* merged = NULL;
    char* report = NULL;
    char* error = NULL;
    size_t merged_len = 0;
    int failed = 0;
    const int status = olvex_merge(base, sizeof base - 1, current, sizeof current - 1, incoming, sizeof incoming - 1,
                                   "nb.ipynb", options, &merged, &merged_len, &report, NULL, &error);
    if (status != OLVEX_MERGE_OK) {
        fprintf(stderr, "olvex_merge failed (%d): %s\n", status, error != NULL ? error : "?");
        failed = 1;
    } else if (strlen(merged) != merged_len || strstr(merged, want) == NULL || strstr(report, report_want) == NULL) {
        fprintf(stderr, "unexpected result:\n  %s\n  %s\n", merged, report);
        failed = 1;
    }
    olvex_merge_free(merged);
    olvex_merge_free(report);
    olvex_merge_free(error);
    return failed;
}

int main(void) {
    olvex_merge_options options = OLVEX_MERGE_OPTIONS_INIT;
    olvex_merge_decision decisions[1];
    int failed = 0;

    failed |= check(NULL, "<<<<<<< nb.ipynb-current", "\"has_conflicts\": true");

    if (olvex_merge_options_init(&options, OLVEX_MERGE_OPTIONS_VERSION) != 0) return 1;
    decisions[0].name = "train";
    decisions[0].side = OLVEX_MERGE_INCOMING;
    options.cells = decisions;
    options.cell_count = 1;
    options.workers = 1;
    failed |= check(&options, "\"source\": [\"x = 3\\n\"]", "\"decided\": true");

    printf("olvex_merge %s: %s\n", olvex_merge_version(), failed ? "FAILED" : "ok");
    return failed;
}
