"""The package as Python code meets it: the error classes and what they carry, the result
classes, what ``from olvex import *`` binds, and the typing stub of the extension."""
import ast
import builtins
import dataclasses
import os
import pickle
import unittest

import olvex
from olvex import _olvex
from notebooks import cell, notebook


class Errors(unittest.TestCase):
    def test_each_kind_is_an_olvex_error_and_the_builtin_python_code_expects(self):
        cases = [
            (olvex.TypeError, builtins.TypeError), (olvex.KeyError, builtins.KeyError),
            (olvex.AssertionError, builtins.AssertionError), (olvex.ParseError, ValueError),
            (olvex.EncodingError, UnicodeError), (olvex.LayoutError, ValueError), (olvex.SystemError, OSError),
        ]
        for error, builtin in cases:
            with self.subTest(error=error.__name__):
                self.assertTrue(issubclass(error, olvex.Error))
                self.assertTrue(issubclass(error, builtin))
                self.assertEqual(repr(error("x")), f"{error.__name__}('x')")
                self.assertEqual(f"{error.__module__}.{error.__qualname__}", f"olvex.{error.__name__}")
        self.assertTrue(issubclass(olvex.Error, Exception))
        # Python's SystemError is a fault of the interpreter; olvex's is one of the operating system.
        self.assertFalse(issubclass(olvex.SystemError, builtins.SystemError))

    def test_an_error_carries_what_it_names_and_survives_pickling(self):
        with self.assertRaises(olvex.KeyError) as caught:
            broken = notebook(cell("x", "a"))
            del broken["cells"][0]["metadata"]["canvas"]["id"]
            olvex.merge(notebook(), broken, notebook(), "nb.ipynb")
        error = caught.exception
        self.assertEqual(error.key, "id")
        self.assertEqual(str(error), "nb.ipynb: current version: missing key 'id'")  # not quoted as a built-in KeyError's
        with self.assertRaises(olvex.TypeError) as caught:
            olvex.diff([], {})
        for error, attribute in ((caught.exception, "argument"), (error, "key")):
            with self.subTest(error=type(error).__name__):
                back = pickle.loads(pickle.dumps(error))
                self.assertIs(type(back), type(error))
                self.assertEqual(str(back), str(error))
                self.assertEqual(getattr(back, attribute), getattr(error, attribute))

    def test_star_import_hides_no_builtin(self):
        scope = {}
        exec("from olvex import *", scope)
        for name in ("TypeError", "KeyError", "AssertionError", "SystemError"):
            self.assertNotIn(name, scope)
        for name in ("merge", "diff", "Error", "ParseError", "MergeResult"):
            self.assertIn(name, scope)
        self.assertEqual(sorted(n for n in scope if n != "__builtins__"), sorted(olvex.__all__))


class Results(unittest.TestCase):
    def test_results_are_frozen_dataclasses(self):
        result = olvex.merge(notebook(), notebook(), notebook(), "nb.ipynb")
        self.assertIsInstance(result, olvex.MergeResult)
        self.assertFalse(result.has_conflicts)
        self.assertEqual(dataclasses.asdict(result)["conflicts"], ())
        with self.assertRaises(dataclasses.FrozenInstanceError):
            result.merged = {}
        conflict = olvex.Conflict("parameter", "", "rate", "incoming", False)
        self.assertTrue(olvex.MergeResult({}, conflicts=(conflict,)).has_conflicts)
        self.assertFalse(olvex.MergeResult({}, conflicts=(dataclasses.replace(conflict, decided=True),)).has_conflicts)

    def test_version(self):
        self.assertRegex(olvex.__version__, r"^\d+\.\d+\.\d+$")


class Stub(unittest.TestCase):
    def test_the_stub_declares_what_the_extension_has(self):
        with open(os.path.join(os.path.dirname(olvex.__file__), "_olvex.pyi"), encoding="utf-8") as f:
            stub = ast.parse(f.read())
        declared = {node.name for node in stub.body if isinstance(node, ast.FunctionDef)}
        declared |= {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
        present = {name for name in dir(_olvex) if not name.startswith("__") or name == "__version__"}
        self.assertEqual(declared, present)
        for node in stub.body:
            if isinstance(node, ast.FunctionDef):
                with self.subTest(function=node.name):
                    parameters = [a.arg for a in node.args.args]
                    self.assertIn("(" + ", ".join(parameters) + ")", getattr(_olvex, node.name).__doc__)


if __name__ == "__main__":
    unittest.main()
