"""The errors olvex raises: one class per kind of error of the engines, all derived from
olvex.Error, and each also derived from the built-in exception that Python code would
expect for it, so that ``except TypeError`` or ``except ValueError`` catches it too."""
import builtins

__all__ = ["Error", "TypeError", "KeyError", "AssertionError", "ParseError", "EncodingError",
           "LayoutError", "SystemError"]


class Error(Exception):
    """Base of every error olvex raises. ``str(error)`` is one line meant for a person."""


class TypeError(Error, builtins.TypeError):
    """A value of the wrong kind: a document that is not an object, a member of the wrong
    kind, or a Python object that JSON cannot hold (bytes, a set, a key that is not a str,
    a circular reference). ``argument`` names the argument or member concerned."""

    def __init__(self, message: str = "", argument: str = ""):
        super().__init__(message)
        self.argument = argument


class KeyError(Error, builtins.KeyError):
    """A required member is absent (a cell without canvas id, ...); ``key`` names it."""

    def __init__(self, message: str = "", key: str = ""):
        super().__init__(message)
        self.key = key

    # The built-in KeyError shows its argument quoted, as a key; this one carries a message.
    def __str__(self) -> str:
        return Exception.__str__(self)


class AssertionError(Error, builtins.AssertionError):
    """A rule that the engine checks was broken (two cells of one id added by both
    branches, ...). The message says which, where it can."""


class ParseError(Error, ValueError):
    """A text that is not a JSON document, with the line and column of the fault; also a
    document nested deeper than the engines read."""


class EncodingError(Error, UnicodeError):
    """Bytes that are not UTF-8, or a text that cannot be written as UTF-8 (a lone
    surrogate in a JSON text, or in a cell source that git must merge)."""


class LayoutError(Error, ValueError):
    """A version is not a pipeline notebook of the layout the merge reads (raised where the
    layout is checked before merging). ``version`` is "ancestor", "current" or
    "incoming"."""

    def __init__(self, message: str = "", version: str = ""):
        super().__init__(message)
        self.version = version


class SystemError(Error, OSError):
    """An operation of the operating system failed (git could not be started, ...). It
    derives from OSError: Python's own SystemError means a fault of the interpreter."""


# Shown, and pickled, as olvex.TypeError and so on: the package's names for them.
for _error in (Error, TypeError, KeyError, AssertionError, ParseError, EncodingError, LayoutError, SystemError):
    _error.__module__ = "olvex"
del _error
