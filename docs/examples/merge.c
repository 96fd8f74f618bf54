/* Merges three versions of a pipeline notebook through the C interface, prints the report of
 * what the merge did, writes the merged notebook, and diffs the current version against the
 * ancestor.
 *
 * usage: merge BASE CURRENT INCOMING MERGED */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "olvex/notediff/notediff.h"
#include "olvex/notemerge/notemerge.h"

/* The whole file at `path`, or NULL. */
static char* read_all(const char* path, size_t* length) {
    FILE* f = fopen(path, "rb");
    char* text = NULL;
    long size;
    if (f == NULL) return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (size = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0 &&
        (text = malloc((size_t)size + 1)) != NULL && fread(text, 1, (size_t)size, f) != (size_t)size) {
        free(text);
        text = NULL;
    }
    fclose(f);
    *length = text != NULL ? (size_t)size : 0;
    return text;
}

int main(int argc, char** argv) {
    size_t lengths[3];
    char* texts[3];
    char *merged = NULL, *report = NULL, *error = NULL, *changes = NULL;
    size_t merged_length = 0;
    int i, status;
    FILE* out;

    if (argc != 5) {
        fprintf(stderr, "usage: merge BASE CURRENT INCOMING MERGED\n");
        return 2;
    }
    for (i = 0; i < 3; ++i) {
        if ((texts[i] = read_all(argv[i + 1], &lengths[i])) == NULL) {
            fprintf(stderr, "merge: cannot read %s\n", argv[i + 1]);
            return 1;
        }
    }

    /* The parameter "epochs" takes the incoming branch's value; every other conflict is marked. */
    olvex_merge_options options;
    olvex_merge_options_init(&options, OLVEX_MERGE_OPTIONS_VERSION);
    const olvex_merge_decision decisions[] = {{"epochs", OLVEX_MERGE_INCOMING}};
    options.parameters = decisions;
    options.parameter_count = 1;

    status = olvex_merge(texts[0], lengths[0], texts[1], lengths[1], texts[2], lengths[2], "pipelines/churn.ipynb",
                         &options, &merged, &merged_length, &report, NULL, &error);
    if (status != OLVEX_MERGE_OK) {
        fprintf(stderr, "merge: %s\n", error != NULL ? error : "out of memory");
        olvex_merge_free(error);
        return 1;
    }
    printf("report: %s\n", report);
    if ((out = fopen(argv[4], "wb")) == NULL || fwrite(merged, 1, merged_length, out) != merged_length ||
        fclose(out) != 0) {
        fprintf(stderr, "merge: cannot write %s\n", argv[4]);
        return 1;
    }
    olvex_merge_free(merged);
    olvex_merge_free(report);

    status = olvex_diff(texts[0], lengths[0], texts[1], lengths[1], &changes, NULL, &error);
    if (status != OLVEX_DIFF_OK) {
        fprintf(stderr, "diff: %s\n", error != NULL ? error : "out of memory");
        olvex_diff_free(error);
        return 1;
    }
    printf("diff: %s\n", strstr(changes, "\"diff_status\": \"modified\"") != NULL ? "modified cells" : "no modified cell");
    olvex_diff_free(changes);
    for (i = 0; i < 3; ++i) free(texts[i]);
    return 0;
}
