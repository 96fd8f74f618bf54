"""The C interface of libnotemerge, loaded through ctypes as a caller in another language would:
three JSON texts in, the merged notebook and the report out, the versioned options struct, error
kinds and messages, and the library's own free function for every text it hands out.

usage: c_interface_test.py LIBNOTEMERGE [VERSION]"""
import ctypes
import json
import sys
import unittest

LIBRARY = sys.argv[1]
VERSION = sys.argv[2] if len(sys.argv) > 2 else None

OK, TYPE, KEY, ASSERTION, PARSE, OTHER, LAYOUT = range(7)
SIDE_CURRENT, SIDE_INCOMING = 1, 2
MARK, TAKE_CURRENT, TAKE_INCOMING = 0, 1, 2
OPTIONS_VERSION = 1


class Decision(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("side", ctypes.c_int)]


class Options(ctypes.Structure):
    _fields_ = [("version", ctypes.c_uint), ("policy", ctypes.c_int),
                ("cells", ctypes.POINTER(Decision)), ("cell_count", ctypes.c_size_t),
                ("parameters", ctypes.POINTER(Decision)), ("parameter_count", ctypes.c_size_t),
                ("workers", ctypes.c_uint), ("check_layout", ctypes.c_int)]


lib = ctypes.CDLL(LIBRARY)
lib.olvex_merge.restype = ctypes.c_int
lib.olvex_merge.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
                            ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.POINTER(Options),
                            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
                            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
                            ctypes.POINTER(ctypes.c_void_p)]
lib.olvex_merge_options_init.restype = ctypes.c_int
lib.olvex_merge_options_init.argtypes = [ctypes.POINTER(Options), ctypes.c_uint]
lib.olvex_merge_free.restype = None
lib.olvex_merge_free.argtypes = [ctypes.c_void_p]
lib.olvex_merge_version.restype = ctypes.c_char_p
lib.olvex_merge_version.argtypes = []


def take_text(pointer):
    """The NUL-terminated text at `pointer`, released through the library afterwards."""
    if not pointer:
        return None
    try:
        return ctypes.string_at(pointer)
    finally:
        lib.olvex_merge_free(pointer)


def options(policy=MARK, cells=(), parameters=(), check_layout=False):
    o = Options()
    assert lib.olvex_merge_options_init(ctypes.byref(o), OPTIONS_VERSION) == 0
    o.policy = policy
    o.check_layout = int(check_layout)
    # Kept on the struct, so that the arrays live as long as it does.
    o.cell_array = (Decision * len(cells))(*[Decision(n.encode(), s) for n, s in cells])
    o.parameter_array = (Decision * len(parameters))(*[Decision(n.encode(), s) for n, s in parameters])
    o.cells, o.cell_count = o.cell_array, len(cells)
    o.parameters, o.parameter_count = o.parameter_array, len(parameters)
    return o


def merge(base, current, incoming, file_path=b"nb.ipynb", opts=None):
    """(status, merged document or None, report or None, error message or None)."""
    texts = [t if isinstance(t, bytes) else json.dumps(t).encode() for t in (base, current, incoming)]
    merged, report, error = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    merged_len, report_len = ctypes.c_size_t(123), ctypes.c_size_t(456)
    status = lib.olvex_merge(texts[0], len(texts[0]), texts[1], len(texts[1]), texts[2], len(texts[2]), file_path,
                             ctypes.byref(opts) if opts is not None else None,
                             ctypes.byref(merged), ctypes.byref(merged_len), ctypes.byref(report),
                             ctypes.byref(report_len), ctypes.byref(error))
    merged_text, report_text, error_text = take_text(merged.value), take_text(report.value), take_text(error.value)
    if merged_text is not None:
        assert merged_len.value == len(merged_text)
        assert report_len.value == len(report_text)
    else:
        assert (merged_len.value, report_len.value) == (0, 0)
    return (status, merged_text and json.loads(merged_text), report_text and json.loads(report_text),
            error_text and error_text.decode())


def cell(cell_id, name=None, source=(), parents=()):
    canvas = {"id": cell_id, "parents": [{"id": p} for p in parents]}
    if name is not None:
        canvas["name"] = name
    return {"cell_type": "code", "metadata": {"canvas": canvas}, "source": list(source)}


def notebook(cells, parameters=()):
    return {"cells": cells, "metadata": {"canvas": {"parameters": list(parameters)}}, "nbformat": 4}


# The incoming branch renamed train to tr; the current branch edited its source; both
# changed the parameter lr.
BASE = notebook([cell("a", "load", ["x = 1\n"]), cell("b", "train", ["fit()\n"], ["a"])], [{"name": "lr", "value": 1}])
CURRENT = notebook([cell("a", "load", ["x = 1\n"]), cell("b", "train", ["fit(2)\n"], ["a"])], [{"name": "lr", "value": 2}])
INCOMING = notebook([cell("a", "load", ["x = 1\n", "caf\u00e9\n"]), cell("b", "tr", ["fit()\n"], ["a"])],
                    [{"name": "lr", "value": 3}])


def names(document):
    return [c["metadata"]["canvas"].get("name") for c in document["cells"]]


class Merge(unittest.TestCase):
    def test_merges_and_reports(self):
        status, merged, report, error = merge(BASE, CURRENT, INCOMING)
        self.assertEqual((status, error), (OK, None))
        self.assertEqual(names(merged), ["load", "<<< train", ">>> tr"])
        self.assertEqual(merged["cells"][0]["source"], ["x = 1\n", "caf\u00e9\n"])
        self.assertEqual([p["name"] for p in merged["metadata"]["canvas"]["parameters"]], ["<<< lr", ">>> lr"])
        split_id = merged["cells"][2]["metadata"]["canvas"]["id"]
        self.assertTrue(report["has_conflicts"])
        self.assertEqual(report["conflicts"], [
            {"kind": "split_off", "cell_id": "b", "name": "train", "side": "incoming", "decided": False, "marked": True,
             "other_cell_id": split_id, "other_name": "tr"},
            {"kind": "parameter", "cell_id": "", "name": "lr", "side": "incoming", "decided": False, "marked": True,
             "other_cell_id": "", "other_name": ""}])
        self.assertEqual(report["taken"], [{"cell_id": "a", "name": "load"}])
        self.assertEqual(report["split_off"], [{"cell_id": split_id, "name": "tr"}])
        for key in ("removed", "merged_sources", "parameters_taken", "parameters_removed"):
            self.assertEqual(report[key], [], key)

    def test_the_text_form_and_no_report_asked_for(self):
        texts = [json.dumps(d).encode() for d in (BASE, CURRENT, INCOMING)]
        merged, error = ctypes.c_void_p(), ctypes.c_void_p()
        status = lib.olvex_merge(texts[0], len(texts[0]), texts[1], len(texts[1]), texts[2], len(texts[2]), None,
                                 None, ctypes.byref(merged), None, None, None, ctypes.byref(error))
        out = take_text(merged.value)
        self.assertEqual((status, error.value), (OK, None))
        # One line, ASCII only, the separators of json.dumps' defaults, no final line feed.
        self.assertEqual(out, json.dumps(json.loads(out)).encode())
        self.assertIn(b"caf\\u00e9", out)

    def test_a_policy_decides_for_one_side(self):
        for policy, want in ((TAKE_CURRENT, (["load", "train"], ["fit(2)\n"], 2)),
                             (TAKE_INCOMING, (["load", "tr"], ["fit()\n"], 3))):
            status, merged, report, error = merge(BASE, CURRENT, INCOMING, opts=options(policy))
            self.assertEqual((status, error), (OK, None))
            self.assertEqual((names(merged), merged["cells"][1]["source"],
                              merged["metadata"]["canvas"]["parameters"][0]["value"]), want)
            self.assertFalse(report["has_conflicts"])
            self.assertTrue(all(c["decided"] for c in report["conflicts"]))

    def test_decisions_by_name_leave_the_rest_marked(self):
        opts = options(cells=[("tr", SIDE_INCOMING)], parameters=[("lr", SIDE_CURRENT)])
        status, merged, report, error = merge(BASE, CURRENT, INCOMING, opts=opts)
        self.assertEqual((status, error), (OK, None))
        self.assertEqual(names(merged), ["load", "tr"])
        self.assertEqual(merged["metadata"]["canvas"]["parameters"], [{"name": "lr", "value": 2}])
        self.assertEqual([(c["kind"], c["side"], c["decided"]) for c in report["conflicts"]],
                         [("split_off", "incoming", True), ("parameter", "current", True)])

    def test_an_empty_ancestor_is_a_notebook_without_cells(self):
        # git's add/add: two notebooks made apart, one of their cells alike.
        theirs = notebook([cell("n", "load"), cell("b", "train", ["fit(2)\n"], ["a"])])
        for ancestor in (b"", b" \n\t"):
            status, merged, report, error = merge(ancestor, CURRENT, theirs)
            self.assertEqual((status, error), (OK, None))
            self.assertEqual(names(merged), ["<<< load", "train", ">>> load"])

    def test_options_init_and_versions(self):
        o = Options()
        self.assertEqual(lib.olvex_merge_options_init(ctypes.byref(o), OPTIONS_VERSION), 0)
        self.assertEqual((o.version, o.policy, o.cell_count, o.parameter_count, o.workers, o.check_layout),
                         (OPTIONS_VERSION, MARK, 0, 0, 0, 0))
        self.assertEqual(lib.olvex_merge_options_init(ctypes.byref(o), OPTIONS_VERSION + 1), -1)
        self.assertEqual(lib.olvex_merge_options_init(None, OPTIONS_VERSION), -1)
        o.version = OPTIONS_VERSION + 1
        status, merged, _, error = merge(BASE, CURRENT, INCOMING, opts=o)
        self.assertEqual((status, merged), (OTHER, None))
        self.assertIn("version 2", error)

    def test_version(self):
        version = lib.olvex_merge_version().decode()
        self.assertRegex(version, r"^\d+\.\d+\.\d+$")
        if VERSION:
            self.assertEqual(version, VERSION)


class Errors(unittest.TestCase):
    def test_kinds_and_messages(self):
        two_ids = notebook([cell("a"), cell("z", source=["mine\n"])])
        cases = [
            ("not JSON", (BASE, b"{", INCOMING), None, PARSE, "nb.ipynb: current version: Expecting"),
            ("not UTF-8", (b'{"cells": ["\xff"]}', CURRENT, INCOMING), None, PARSE, "nb.ipynb: ancestor version: not UTF-8"),
            ("empty incoming", (BASE, CURRENT, b""), None, PARSE, "nb.ipynb: incoming version: Expecting value"),
            ("not an object", (BASE, CURRENT, b"[]"), None, TYPE, "nb.ipynb: incoming version: 'notebook' must be an object"),
            ("no canvas id", (BASE, notebook([{"metadata": {"canvas": {}}}]), INCOMING), None, KEY,
             "nb.ipynb: current version: missing key 'id'"),
            ("one id added twice", (notebook([cell("a")]), two_ids,
                                    notebook([cell("a"), cell("z", source=["theirs\n"])])), None, ASSERTION, "'z'"),
            ("layout checked: plain notebook", (BASE, CURRENT, {"cells": [], "metadata": {}}), options(check_layout=True),
             LAYOUT, "nb.ipynb: incoming version: not a pipeline notebook"),
            ("layout checked: not JSON", (BASE, b"{", INCOMING), options(check_layout=True), LAYOUT,
             "nb.ipynb: current version: not JSON: Expecting"),
            ("a side that is none", (BASE, CURRENT, INCOMING), options(cells=[("train", 7)]), OTHER, "'cells'"),
            ("a policy that is none", (BASE, CURRENT, INCOMING), options(policy=9), OTHER, "'policy'"),
        ]
        for what, texts, opts, kind, message in cases:
            with self.subTest(what):
                status, merged, report, error = merge(*texts, opts=opts)
                self.assertEqual((status, merged, report), (kind, None, None))
                self.assertIn(message, error)
                self.assertNotIn("\n", error)

    def test_null_arguments(self):
        text = json.dumps(BASE).encode()
        merged, error = ctypes.c_void_p(), ctypes.c_void_p()
        status = lib.olvex_merge(text, len(text), text, len(text), text, len(text), b"nb", None,
                                 None, None, None, None, ctypes.byref(error))
        self.assertEqual(status, OTHER)
        self.assertIn("'merged' must not be NULL", take_text(error.value).decode())
        status = lib.olvex_merge(None, 3, text, len(text), text, len(text), b"nb", None,
                                 ctypes.byref(merged), None, None, None, None)
        self.assertEqual((status, merged.value), (OTHER, None))
        # A NULL ancestor of no bytes is an empty one.
        status = lib.olvex_merge(None, 0, text, len(text), text, len(text), b"nb", None,
                                 ctypes.byref(merged), None, None, None, None)
        self.assertEqual(status, OK)
        take_text(merged.value)
        lib.olvex_merge_free(None)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
