/* What the olvex libraries export, and the namespace their C++ names live in. Included by
 * every public header, C and C++ alike.
 *
 * The libraries are built with hidden visibility: a name is exported only when its public
 * declaration carries OLVEX_API (a class, so that its out-of-line members, vtable and type
 * information are exported with it; or a function). Error classes are exported whole, so that
 * an exception thrown inside one library is caught by its type anywhere.
 *
 * Every C++ declaration and definition of the libraries, public or internal, sits between
 * OLVEX_BEGIN_NAMESPACE and OLVEX_END_NAMESPACE, which open and close the inline ABI namespace
 * olvex::v0. Callers write olvex::Cell, olvex::json::Value as ever; the linker sees
 * olvex::v0::..., so a library of another ABI (a later SONAME) cannot be mixed up with this
 * one. A nested namespace is opened inside the macros:
 *
 *     OLVEX_BEGIN_NAMESPACE
 *     namespace json {
 *     ...
 *     }  // namespace json
 *     OLVEX_END_NAMESPACE
 *
 * A definition written in plain `namespace olvex { ... }` instead would define another entity,
 * olvex::name beside olvex::v0::name, and a declaration there makes uses of the name
 * ambiguous. */
#ifndef OLVEX_EXPORT_H
#define OLVEX_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
/* On ELF one attribute serves both the library that defines a name and the programs using it. */
#define OLVEX_API __attribute__((visibility("default")))
#else
#define OLVEX_API
#endif

#ifdef __cplusplus
#define OLVEX_BEGIN_NAMESPACE \
    namespace olvex {         \
    inline namespace v0 {
#define OLVEX_END_NAMESPACE \
    }                       \
    }
#endif

#endif /* OLVEX_EXPORT_H */
