// The error kinds that both engines raise. Every failure is an exception derived from
// olvex::Error; callers that need to tell the kinds apart catch the derived types.
//
// Each class declares its destructor here and defines it in libolvexcommon: that out-of-line
// virtual member anchors the class's vtable and type information in the one library, so an
// error thrown inside either engine is caught by its kind in any program.
#pragma once

#include <exception>
#include <string>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

/// Base of every error the engines raise; what() is one line meant for a person.
class OLVEX_API Error : public std::exception {
public:
    ~Error() override;
    /// An error saying `message`.
    explicit Error(std::string message) : message_(std::move(message)) {}
    /// The message.
    const char* what() const noexcept override { return message_.c_str(); }
    /// Puts "<context>: " in front of the message (a file name, say), keeping the kind.
    void add_context(const std::string& context) { message_ = context + ": " + message_; }

private:
    std::string message_;
};

/// An operation received the wrong kind of value; names the argument or member.
class OLVEX_API TypeError : public Error {
public:
    ~TypeError() override;
    /// The message is "'<argument>' <problem>".
    TypeError(std::string argument, const std::string& problem)
        : Error("'" + argument + "' " + problem), argument_(std::move(argument)) {}
    /// The argument or member of the wrong kind.
    const std::string& argument() const noexcept { return argument_; }

private:
    std::string argument_;
};

/// A required JSON member is absent; names the key.
class OLVEX_API KeyError : public Error {
public:
    ~KeyError() override;
    /// The message is "missing key '<key>'".
    explicit KeyError(std::string key)
        : Error("missing key '" + key + "'"), key_(std::move(key)) {}
    /// The absent key.
    const std::string& key() const noexcept { return key_; }

private:
    std::string key_;
};

/// A rule that an operation checks was broken. The message may be empty; when it is not,
/// it says which rule broke.
class OLVEX_API AssertionError : public Error {
public:
    ~AssertionError() override;
    /// The message, or "assertion failed" when it is empty.
    explicit AssertionError(const std::string& message = "")
        : Error(message.empty() ? "assertion failed" : message) {}
};

/// Text that is not a JSON document (or not one of the accepted spellings).
class OLVEX_API ParseError : public Error {
public:
    ~ParseError() override;
    using Error::Error;  ///< An error saying `message`.
};

/// Bytes that are not UTF-8, or a text that cannot be encoded as UTF-8.
class OLVEX_API EncodingError : public Error {
public:
    ~EncodingError() override;
    using Error::Error;  ///< An error saying `message`.
};

/// A version handed to the merge is not a pipeline notebook of the layout it reads (not JSON,
/// no "cells", a cell without canvas id, no canvas metadata). Raised only where a caller asks
/// for the layout to be checked first, so that it can fall back to a text merge.
class OLVEX_API LayoutError : public Error {
public:
    ~LayoutError() override;
    /// The message is "<version> version: <reason>".
    LayoutError(std::string version, const std::string& reason)
        : Error(version + " version: " + reason), version_(std::move(version)) {}
    /// "ancestor", "current" or "incoming".
    const std::string& version() const noexcept { return version_; }

private:
    std::string version_;
};

/// A file or process operation of the operating system failed.
class OLVEX_API SystemError : public Error {
public:
    ~SystemError() override;
    using Error::Error;  ///< An error saying `message`.
};

OLVEX_END_NAMESPACE
