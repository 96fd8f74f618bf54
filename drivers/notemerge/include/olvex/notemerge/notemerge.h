/** @file
 * The C interface of the merge engine: the three versions of a notebook as JSON texts in, the
 * merged notebook and a report of what the merge did as JSON texts out. Stable and free of
 * C++ types, for callers in other languages.
 *
 * Texts in are UTF-8 JSON read by the notebook file rules (strict UTF-8, no byte-order mark,
 * NaN/Infinity/-Infinity accepted, exact integers); an ancestor text that is empty or white
 * space only is a notebook without cells or parameters. Texts out are in the notebook text
 * form: one line, ASCII only, ", " and ": " separators, no final line feed. Every text the
 * library hands out is released with olvex_merge_free and nothing else. No call keeps state;
 * calls on different threads do not interfere. Source merges run git merge-file, found on
 * PATH. */
#ifndef OLVEX_NOTEMERGE_NOTEMERGE_H
#define OLVEX_NOTEMERGE_NOTEMERGE_H

#include <stddef.h>

#include "olvex/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/** What olvex_merge returns: 0 on success, otherwise the kind of error. */
enum {
    OLVEX_MERGE_OK = 0,
    OLVEX_MERGE_ERROR_TYPE = 1,      /**< a value of the wrong kind (a document that is not an object, ...) */
    OLVEX_MERGE_ERROR_KEY = 2,       /**< a required member is absent (a cell without canvas id, ...) */
    OLVEX_MERGE_ERROR_ASSERTION = 3, /**< a rule the engine checks was broken (one cell id added twice, ...) */
    OLVEX_MERGE_ERROR_PARSE = 4,     /**< a text that is not UTF-8 JSON */
    OLVEX_MERGE_ERROR_OTHER = 5,     /**< anything else (git cannot run, out of memory, a NULL argument, ...) */
    OLVEX_MERGE_ERROR_LAYOUT = 6     /**< with check_layout: a version that is not a pipeline notebook */
};

/** The two sides of a merge. */
enum { OLVEX_MERGE_CURRENT = 1, OLVEX_MERGE_INCOMING = 2 };

/** What the merge does with a conflict that no decision names. */
enum { OLVEX_MERGE_MARK = 0, OLVEX_MERGE_TAKE_CURRENT = 1, OLVEX_MERGE_TAKE_INCOMING = 2 };

/** Decide the conflicts of the cell or parameter `name` (a cell also by its canvas id; names
 * compared without conflict marks) for `side`. */
typedef struct olvex_merge_decision {
    const char* name; /**< the name (NUL-terminated UTF-8) */
    int side; /**< OLVEX_MERGE_CURRENT or OLVEX_MERGE_INCOMING */
} olvex_merge_decision;

/** The layout of olvex_merge_options that this header declares. */
#define OLVEX_MERGE_OPTIONS_VERSION 1

/** The options of one merge. Members are only ever added at the end, with a new version:
 * set them up with olvex_merge_options_init (or OLVEX_MERGE_OPTIONS_INIT), then change what
 * you need, so that a program built against this header keeps working with later libraries. */
typedef struct olvex_merge_options {
    unsigned int version;                   /**< OLVEX_MERGE_OPTIONS_VERSION */
    int policy;                             /**< conflicts that no decision names: OLVEX_MERGE_MARK (default), ... */
    const olvex_merge_decision* cells;      /**< cell_count decisions for cells (first match wins) */
    size_t cell_count;                      /**< how many `cells` there are */
    const olvex_merge_decision* parameters; /**< parameter_count decisions for parameters */
    size_t parameter_count;                 /**< how many `parameters` there are */
    unsigned int workers;                   /**< source merges at once: 0 chooses, 1 one at a time */
    int check_layout;                       /**< non-zero: refuse a version that is not a pipeline notebook */
} olvex_merge_options;

/** An initialiser of olvex_merge_options with the defaults of this layout. */
#define OLVEX_MERGE_OPTIONS_INIT {OLVEX_MERGE_OPTIONS_VERSION, OLVEX_MERGE_MARK, NULL, 0, NULL, 0, 0, 0}

/** Fills `options` with the defaults of layout `version` (OLVEX_MERGE_OPTIONS_VERSION).
 * Returns 0, or -1 when `options` is NULL or the version is unknown to this library. */
OLVEX_API int olvex_merge_options_init(olvex_merge_options* options, unsigned int version);

/** Merges the ancestor (`base`), the current and the incoming version of one notebook, each
 * given as `*_len` bytes (no terminating NUL needed). `file_path` (a NUL-terminated text; NULL
 * counts as "") forms the conflict labels "<file_path>-current" and "<file_path>-incoming" and
 * is named in front of error messages. `options` may be NULL for the defaults.
 *
 * On success returns OLVEX_MERGE_OK and sets *merged to the merged notebook as a
 * NUL-terminated text (*merged_len to its length, when merged_len is not NULL) and, when
 * `report` is not NULL, *report to a JSON object text saying what the merge did:
 *   {"has_conflicts": bool, "conflicts": [{"kind": "source_region" | "split_off" |
 *    "name_clash" | "removed_changed" | "parameter" | "source_unmerged", "cell_id": text, "name": text,
 *    "side": "current" | "incoming", "decided": bool, "marked": bool, "other_cell_id": text,
 *    "other_name": text}, ...], "taken": [{"cell_id": text, "name": text}, ...], "removed":
 *    [...], "merged_sources": [...], "split_off": [...], "parameters_taken": [text, ...],
 *    "parameters_removed": [text, ...]}
 * (*report_len set likewise); *error is set to NULL.
 * On failure returns the error kind, sets *merged and *report to NULL (lengths to 0) and
 * *error to a NUL-terminated one-line message (NULL if even that could not be allocated),
 * which names the version concerned ("ancestor version: ...", "incoming version: ...").
 * `merged` must not be NULL; `report`, the lengths and `error` may be NULL. */
OLVEX_API int olvex_merge(const char* base, size_t base_len, const char* current, size_t current_len,
                          const char* incoming, size_t incoming_len, const char* file_path,
                          const olvex_merge_options* options, char** merged, size_t* merged_len, char** report,
                          size_t* report_len, char** error);

/** Releases a text handed out by olvex_merge; NULL is accepted and ignored. */
OLVEX_API void olvex_merge_free(char* text);

/** The library version, "MAJOR.MINOR.PATCH" (a static text, not to be freed). */
OLVEX_API const char* olvex_merge_version(void);

#ifdef __cplusplus
}
#endif

#endif /**< OLVEX_NOTEMERGE_NOTEMERGE_H */
