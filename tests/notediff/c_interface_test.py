"""The C interface of libnotediff, loaded through ctypes as a caller in another language would:
JSON text in, the diff as notebook text out, error kinds and messages, and the library's own
free function for every text it hands out.

usage: c_interface_test.py LIBNOTEDIFF [VERSION]"""
import ctypes
import json
import sys
import unittest

LIBRARY = sys.argv[1]
VERSION = sys.argv[2] if len(sys.argv) > 2 else None

OK, TYPE, KEY, ASSERTION, PARSE, OTHER = range(6)

lib = ctypes.CDLL(LIBRARY)
lib.olvex_diff.restype = ctypes.c_int
lib.olvex_diff.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
                           ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
                           ctypes.POINTER(ctypes.c_void_p)]
lib.olvex_diff_free.restype = None
lib.olvex_diff_free.argtypes = [ctypes.c_void_p]
lib.olvex_diff_version.restype = ctypes.c_char_p
lib.olvex_diff_version.argtypes = []


def take_text(pointer):
    """The NUL-terminated text at `pointer`, released through the library afterwards."""
    if not pointer:
        return None
    try:
        return ctypes.string_at(pointer)
    finally:
        lib.olvex_diff_free(pointer)


def diff(prev: bytes, current: bytes):
    """(status, result bytes or None, reported length, error message or None)."""
    result, error = ctypes.c_void_p(), ctypes.c_void_p()
    length = ctypes.c_size_t(12345)
    status = lib.olvex_diff(prev, len(prev), current, len(current),
                            ctypes.byref(result), ctypes.byref(length), ctypes.byref(error))
    return status, take_text(result.value), length.value, take_text(error.value)


def cell(cell_id, source, parents=()):
    return {"cell_type": "code", "source": source,
            "metadata": {"canvas": {"id": cell_id, "parents": list(parents)}}}


PREV = {"cells": [cell("a", ["x = 1\n"]), cell("b", ["y\n"], [{"id": "a", "name": "load"}])],
        "metadata": {"canvas": {"parameters": [{"name": "lr", "type": "float", "value": "0.1"}]}}}
CURRENT = {"cells": [cell("a", ["x = 2\n"]), cell("c", ["caf\u00e9 \U0001F600\n"])],
           "metadata": {"canvas": {"parameters": [{"name": "lr", "type": "float", "value": "0.1"}]}}}


class Diff(unittest.TestCase):
    def test_two_documents(self):
        status, out, length, error = diff(json.dumps(PREV).encode(), json.dumps(CURRENT).encode())
        self.assertEqual((status, error), (OK, None))
        self.assertEqual(length, len(out))
        # The notebook text form: one line, ASCII only, the separators of json.dumps' defaults.
        self.assertEqual(out, json.dumps(json.loads(out)).encode())
        self.assertFalse(out.endswith(b"\n"))
        self.assertIn(b"caf\\u00e9 \\ud83d\\ude00\\n", out)
        result = json.loads(out)
        self.assertEqual([(c["metadata"]["canvas"]["id"], c["metadata"]["canvas"]["diff_status"]) for c in result["cells"]],
                         [("b", "removed"), ("c", "added"), ("a", "modified")])
        self.assertEqual(result["cells"][0]["metadata"]["canvas"]["removed_parents"], [{"id": "a", "name": "load"}])
        self.assertEqual(result["metadata"], {"canvas": {"parameter": [
            {"name": "lr", "type": "float", "value": "0.1", "diff_status": "unchanged"}]}})

    def test_reads_by_the_notebook_rules(self):
        # Exact big integers and the NaN literal come back as they were written.
        prev = b'{"metadata": {"canvas": {"parameters": [{"name": 123456789012345678901234567890, "value": NaN}]}}}'
        status, out, _, error = diff(prev, b"{}")
        self.assertEqual((status, error), (OK, None))
        self.assertEqual(out, b'{"cells": [], "metadata": {"canvas": {"parameter": ['
                              b'{"name": 123456789012345678901234567890, "value": NaN, "diff_status": "removed"}]}}}')

    def test_error_kinds_and_messages(self):
        cases = [
            (b"[]", b"{}", TYPE, b"'prev'"),
            (b"{}", b'"x"', TYPE, b"'current'"),
            (b'{"cells": [{"source": []}]}', b"{}", KEY, b"'cell_type'"),
            (b"{}", b'{"cells": [{"cell_type": "code", "metadata": {}}]}', KEY, b"'canvas'"),
            (b"{", b"{}", PARSE, b"prev: "),
            (b"{}", b"{} x", PARSE, b"current: "),
            (b"{}", b'{"a": "\xff"}', PARSE, b"current: "),
            (b"\xef\xbb\xbf{}", b"{}", PARSE, b"prev: "),
            (b"", b"{}", PARSE, b"prev: "),
            (b"{}\x00", b"{}", PARSE, b"prev: "),  # the length counts, not a NUL
        ]
        for prev, current, kind, fragment in cases:
            with self.subTest(prev=prev, current=current):
                status, out, length, error = diff(prev, current)
                self.assertEqual(status, kind, error)
                self.assertIsNone(out)
                self.assertEqual(length, 0)
                self.assertIn(fragment, error)
                self.assertNotIn(b"\n", error)

    def test_error_message_is_optional(self):
        result = ctypes.c_void_p()
        status = lib.olvex_diff(b"[", 1, b"{}", 2, ctypes.byref(result), None, None)
        self.assertEqual(status, PARSE)
        self.assertIsNone(result.value)

    def test_null_arguments(self):
        error = ctypes.c_void_p()
        self.assertEqual(lib.olvex_diff(b"{}", 2, b"{}", 2, None, None, ctypes.byref(error)), OTHER)
        self.assertIn(b"'result'", take_text(error.value))
        result = ctypes.c_void_p()
        self.assertEqual(lib.olvex_diff(None, 2, b"{}", 2, ctypes.byref(result), None, ctypes.byref(error)), OTHER)
        self.assertIn(b"'prev'", take_text(error.value))
        self.assertIsNone(result.value)
        # A NULL text of length 0 is the empty text: not a document.
        self.assertEqual(lib.olvex_diff(b"{}", 2, None, 0, ctypes.byref(result), None, ctypes.byref(error)), PARSE)
        take_text(error.value)
        lib.olvex_diff_free(None)

    def test_many_calls(self):
        text = json.dumps(PREV).encode()
        for _ in range(200):
            status, out, _, _ = diff(text, text)
            self.assertEqual(status, OK)
        self.assertEqual([c["metadata"]["canvas"]["diff_status"] for c in json.loads(out)["cells"]],
                         ["unchanged", "unchanged"])

    def test_version(self):
        version = lib.olvex_diff_version().decode()
        if VERSION:
            self.assertEqual(version, VERSION)
        self.assertRegex(version, r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
