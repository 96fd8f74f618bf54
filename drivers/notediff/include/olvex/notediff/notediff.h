/** @file
 * The C interface of the diff engine: two notebook documents as JSON text in, their diff as
 * JSON text out. Stable and free of C++ types, for callers in other languages.
 *
 * Texts in are UTF-8 JSON read by the notebook file rules (strict UTF-8, no byte-order mark,
 * NaN/Infinity/-Infinity accepted, exact integers). The text out is the notebook text form:
 * one line, ASCII only, ", " and ": " separators, no final line feed. Every text the library
 * hands out is released with olvex_diff_free and nothing else. No call keeps state; calls on
 * different threads do not interfere. */
#ifndef OLVEX_NOTEDIFF_NOTEDIFF_H
#define OLVEX_NOTEDIFF_NOTEDIFF_H

#include <stddef.h>

#include "olvex/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/** What olvex_diff returns: 0 on success, otherwise the kind of error. */
enum {
    OLVEX_DIFF_OK = 0,
    OLVEX_DIFF_ERROR_TYPE = 1,      /**< a value of the wrong kind (a document that is not an object, ...) */
    OLVEX_DIFF_ERROR_KEY = 2,       /**< a required member is absent (a code cell without canvas id, ...) */
    OLVEX_DIFF_ERROR_ASSERTION = 3, /**< a rule the engine checks was broken */
    OLVEX_DIFF_ERROR_PARSE = 4,     /**< a text that is not UTF-8 JSON */
    OLVEX_DIFF_ERROR_OTHER = 5      /**< anything else (out of memory, a NULL argument, ...) */
};

/** Compares the previous and the current notebook document, given as `prev_len` bytes at
 * `prev` and `current_len` bytes at `current` (no terminating NUL needed).
 *
 * On success returns OLVEX_DIFF_OK, sets *result to the diff as a NUL-terminated text and,
 * when result_len is not NULL, *result_len to its length; *error is set to NULL.
 * On failure returns the error kind, sets *result to NULL (and *result_len to 0) and *error
 * to a NUL-terminated one-line message (NULL if even that could not be allocated); a parse
 * message begins with "prev: " or "current: ".
 * `error` may be NULL when the message is not wanted; `result` must not be NULL. */
OLVEX_API int olvex_diff(const char* prev, size_t prev_len, const char* current, size_t current_len,
                         char** result, size_t* result_len, char** error);

/** Releases a text handed out by olvex_diff; NULL is accepted and ignored. */
OLVEX_API void olvex_diff_free(char* text);

/** The library version, "MAJOR.MINOR.PATCH" (a static text, not to be freed). */
OLVEX_API const char* olvex_diff_version(void);

#ifdef __cplusplus
}
#endif

#endif /**< OLVEX_NOTEDIFF_NOTEDIFF_H */
