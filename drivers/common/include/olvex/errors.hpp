// The error kinds that both engines raise. Every failure is an exception derived from
// olvex::Error; callers that need to tell the kinds apart catch the derived types.
#pragma once

#include <exception>
#include <string>

namespace olvex {

/// Base of every error the engines raise; what() is one line meant for a person.
class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    /// Puts "<context>: " in front of the message (a file name, say), keeping the kind.
    void add_context(const std::string& context) { message_ = context + ": " + message_; }

private:
    std::string message_;
};

/// An operation received the wrong kind of value; names the argument or member.
class TypeError : public Error {
public:
    TypeError(std::string argument, const std::string& problem)
        : Error("'" + argument + "' " + problem), argument_(std::move(argument)) {}
    const std::string& argument() const noexcept { return argument_; }

private:
    std::string argument_;
};

/// A required JSON member is absent; names the key.
class KeyError : public Error {
public:
    explicit KeyError(std::string key)
        : Error("missing key '" + key + "'"), key_(std::move(key)) {}
    const std::string& key() const noexcept { return key_; }

private:
    std::string key_;
};

/// A rule that an operation checks was broken. The message may be empty; when it is not,
/// it says which rule broke.
class AssertionError : public Error {
public:
    explicit AssertionError(const std::string& message = "")
        : Error(message.empty() ? "assertion failed" : message) {}
};

/// Text that is not a JSON document (or not one of the accepted spellings).
class ParseError : public Error {
public:
    using Error::Error;
};

/// Bytes that are not UTF-8, or a text that cannot be encoded as UTF-8.
class EncodingError : public Error {
public:
    using Error::Error;
};

/// A version handed to the merge is not a pipeline notebook of the layout it reads (not JSON,
/// no "cells", a cell without canvas id, no canvas metadata). Raised only where a caller asks
/// for the layout to be checked first, so that it can fall back to a text merge.
class LayoutError : public Error {
public:
    LayoutError(std::string version, const std::string& reason)
        : Error(version + " version: " + reason), version_(std::move(version)) {}
    /// "ancestor", "current" or "incoming".
    const std::string& version() const noexcept { return version_; }

private:
    std::string version_;
};

/// A file or process operation of the operating system failed.
class SystemError : public Error {
public:
    using Error::Error;
};

}  // namespace olvex
