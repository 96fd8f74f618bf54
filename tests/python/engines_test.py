"""The merge and the diff through the Python package: the same results as the merge driver
and the C interface give, on Python objects and on texts, with the inputs left as they were,
the conflict policy passed through, and calls from several threads at once."""
import copy
import dataclasses
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import olvex
from notebooks import cell, example, example_text, names, notebook, parameter

OLVEXMERGE = os.environ.get("OLVEXMERGE")
LIBNOTEMERGE = os.environ.get("LIBNOTEMERGE")


def both_edited(current_line="b = 2\n", incoming_line="b = 3\n"):
    """Three versions of one cell whose middle line both branches changed."""
    lines = ["a = 1\n", "b = 1\n", "c = 1\n"]
    def version(line):
        return notebook(cell("x", "prepare", [lines[0], line, lines[2]]))
    return notebook(cell("x", "prepare", lines)), version(current_line), version(incoming_line)


class Merge(unittest.TestCase):
    @unittest.skipUnless(OLVEXMERGE, "OLVEXMERGE names the merge driver")
    def test_the_example_merges_as_the_merge_driver_merges_it(self):
        with tempfile.TemporaryDirectory() as scratch:
            paths = {}
            for version in ("base", "current", "incoming"):
                paths[version] = os.path.join(scratch, version + ".ipynb")
                with open(paths[version], "w", encoding="utf-8") as f:
                    f.write(example_text(version))
            subprocess.run([OLVEXMERGE, "--base-file", paths["base"], "--current-file", paths["current"],
                            "--incoming-file", paths["incoming"], "--file-path", "pipelines/churn.ipynb"],
                           check=True)
            with open(paths["current"], encoding="ascii") as f:
                driver = f.read()
        texts = olvex.merge_text(example_text("base"), example_text("current"), example_text("incoming"),
                                 "pipelines/churn.ipynb")
        objects = olvex.merge(example("base"), example("current"), example("incoming"), "pipelines/churn.ipynb")
        self.assertEqual(texts.merged, driver)
        self.assertEqual(olvex.dumps(objects.merged), driver)
        self.assertEqual(objects.merged, json.loads(driver))

    def test_texts_may_be_bytes(self):
        versions = [example_text(v).encode("utf-8") for v in ("base", "current", "incoming")]
        self.assertEqual(olvex.merge_text(*versions, "nb.ipynb").merged,
                         olvex.merge_text(*[v.decode() for v in versions], "nb.ipynb").merged)

    def test_the_inputs_are_left_as_they_were(self):
        versions = [example(v) for v in ("base", "current", "incoming")]
        before = copy.deepcopy(versions)
        result = olvex.merge(*versions, "nb.ipynb")
        self.assertEqual(versions, before)
        result.merged["cells"].clear()
        self.assertEqual(versions, before)

    def test_conflict_regions_are_labelled_with_the_file_path(self):
        result = olvex.merge(*both_edited(), "pipelines/train.ipynb")
        self.assertEqual(result.merged["cells"][0]["source"], [
            "a = 1\n", "<<<<<<< pipelines/train.ipynb-current\n", "b = 2\n", "=======\n", "b = 3\n",
            ">>>>>>> pipelines/train.ipynb-incoming\n", "c = 1\n"])

    def test_workers_one_gives_the_same_merge(self):
        self.assertEqual(olvex.merge(*both_edited(), "nb.ipynb", workers=1).merged,
                         olvex.merge(*both_edited(), "nb.ipynb").merged)

    def test_integers_and_odd_numbers_pass_through_the_merge(self):
        big = 123456789012345678901234567890
        def version(rate):
            return notebook(cell("x", "train", ["fit()\n"]),
                            parameters=[parameter("seed", big, "int"), parameter("rate", rate, "float")])
        result = olvex.merge(version(0.5), version(float("inf")), version(0.5), "nb.ipynb")
        self.assertEqual(result.merged["metadata"]["canvas"]["parameters"],
                         [parameter("seed", big, "int"), parameter("rate", float("inf"), "float")])

    def test_split_off_cells_take_the_ids_that_new_id_makes(self):
        base = notebook(cell("x", "train", ["fit()\n"]))
        current = notebook(cell("x", "train", ["fit(1)\n"]))
        incoming = notebook(cell("x", "retrain", ["fit()\n"]))
        made = []
        def new_id():
            made.append("split-%d" % len(made))
            return made[-1]
        result = olvex.merge(base, current, incoming, "nb.ipynb", new_id=new_id)
        ids = [(c["metadata"]["canvas"]["id"], c["id"]) for c in result.merged["cells"]]
        self.assertEqual(made, ["split-0", "split-1"])
        self.assertEqual(ids, [("x", "c-x"), ("split-0", "split-1")])  # the canvas id, then the cell's own
        self.assertEqual(names(result.merged), ["<<< train", ">>> retrain"])

    def test_an_error_in_new_id_reaches_the_caller(self):
        base = notebook(cell("x", "train", ["fit()\n"]))
        current = notebook(cell("x", "train", ["fit(1)\n"]))
        incoming = notebook(cell("x", "retrain", ["fit()\n"]))

        class Refused(Exception):
            pass

        def refuse():
            raise Refused("no ids today")
        with self.assertRaises(Refused):
            olvex.merge(base, current, incoming, "nb.ipynb", new_id=refuse)
        with self.assertRaisesRegex(olvex.TypeError, "'new_id' must return a str, not int"):
            olvex.merge(base, current, incoming, "nb.ipynb", new_id=lambda: 7)

    def test_merges_in_several_threads_at_once(self):
        versions = [example(v) for v in ("base", "current", "incoming")]
        edited = both_edited()
        expected = (olvex.merge(*versions, "nb.ipynb").merged, olvex.merge(*edited, "nb.ipynb").merged)
        results, errors = [], []
        def run():
            try:
                for _ in range(10):
                    results.append((olvex.merge(*versions, "nb.ipynb").merged, olvex.merge(*edited, "nb.ipynb").merged))
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)
        threads = [threading.Thread(target=run) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertEqual(len(results), 80)
        for result in results:
            self.assertEqual(result, expected)

    def test_errors_of_the_engine_arrive_as_their_classes(self):
        def missing_id():
            broken = notebook(cell("x", "a"))
            del broken["cells"][0]["metadata"]["canvas"]["id"]
            return olvex.merge(notebook(), broken, notebook(), "nb.ipynb")
        cases = [
            (missing_id, olvex.KeyError, "id"),
            (lambda: olvex.merge(notebook(), notebook(cell("x", "a")), notebook(cell("x", "b")), "nb.ipynb"),
             olvex.AssertionError, "cell id 'x' was added on both branches"),
            (lambda: olvex.merge_text("{}", '{"cells": [', "{}", "nb.ipynb"), olvex.ParseError,
             "nb.ipynb: current version: Expecting value: line 1 column 12"),
            (lambda: olvex.merge_text("{}", "{}", b'{"cells": ["\xff"]}', ""), olvex.EncodingError,
             "incoming version: not UTF-8"),
            (lambda: olvex.merge_text("{}", "{}", '{"cells": ["\udc00"]}', "nb.ipynb"), olvex.EncodingError,
             "'incoming' holds the surrogate code point U+DC00 at index 12"),
            (lambda: olvex.merge_text({}, "{}", "{}", "nb.ipynb"), olvex.TypeError, "'base' must be a JSON text"),
        ]
        for call, error, says in cases:
            with self.subTest(says=says):
                with self.assertRaises(error) as caught:
                    call()
                self.assertIn(says, str(caught.exception) if error is not olvex.KeyError else caught.exception.key)

    def test_git_that_cannot_be_started_is_a_system_error(self):
        # In a child process, so that PATH (which the merge searches for git) is its own.
        program = ("import olvex, sys; sys.path.insert(0, %r); from engines_test import both_edited\n"
                   "try:\n    olvex.merge(*both_edited(), 'nb.ipynb')\n"
                   "except olvex.SystemError as e:\n    print(isinstance(e, OSError), e)\n") % os.path.dirname(__file__)
        env = dict(os.environ, PATH=tempfile.gettempdir() + "/no-such-folder")
        out = subprocess.run([sys.executable, "-c", program], env=env, capture_output=True, text=True, check=True)
        self.assertTrue(out.stdout.startswith("True "), out.stdout + out.stderr)
        self.assertIn("git", out.stdout)

    def test_policy_arguments_are_checked(self):
        versions = both_edited()
        cases = [
            ({"take": "theirs"}, "take", "'take' must be 'current' or 'incoming', not 'theirs'"),
            ({"take": 1}, "take", "not 1"),
            ({"cells": {"prepare": "mine"}}, "cells", "'cells' must be 'current' or 'incoming'"),
            ({"cells": "prepare"}, "cells", "must map names to sides, not str"),
            ({"cells": 5}, "cells", "must map names to sides, not int"),
            ({"cells": [("prepare",)]}, "cells", "must hold (name, side) pairs"),
            ({"parameters": {1: "current"}}, "parameters", "'parameters' must be a str, not int"),
            ({"workers": -1}, "workers", "'workers' must be a whole number from 0"),
            ({"workers": True}, "workers", "not True"),
            ({"workers": 2**32}, "workers", "'workers' must be a whole number"),
            ({"source_merger": "svn"}, "source_merger", "'source_merger' must be 'git' or 'in_process'"),
            ({"new_id": "abc"}, "new_id", "'new_id' must be callable, not str"),
        ]
        for options, argument, says in cases:
            with self.subTest(options=options):
                with self.assertRaises(olvex.TypeError) as caught:
                    olvex.merge(*versions, "nb.ipynb", **options)
                self.assertEqual(caught.exception.argument, argument)
                self.assertIn(says, str(caught.exception))
        with self.assertRaisesRegex(olvex.TypeError, "'file_path' must be a str, not NoneType"):
            olvex.merge(*versions, None)
        with self.assertRaisesRegex(olvex.EncodingError, "'file_path' holds the surrogate code point U\\+D800"):
            olvex.merge(*versions, "nb\ud800.ipynb")

    def test_decisions_may_be_a_mapping_or_pairs(self):
        versions = both_edited()
        for cells in ({"prepare": "incoming"}, [("prepare", "incoming")], (("prepare", "incoming"),)):
            with self.subTest(cells=cells):
                olvex.merge(*versions, "nb.ipynb", cells=cells)


def pipeline():
    """Three versions in which every part of the result has something to report: a source that
    both branches edited on one line, a cell the incoming branch changed alone, one it removed,
    one it added, a parameter both changed, one the incoming branch changed and one it removed."""
    base = notebook(cell("a", "load", ["read()\n"]), cell("b", "clean", ["x = 1\n", "y = 1\n", "z = 1\n"]),
                    cell("c", "train", ["fit()\n"]), cell("d", "report", ["show()\n"]),
                    parameters=[parameter("rate", "0.1"), parameter("seed", "1"), parameter("old", "x")])
    current = copy.deepcopy(base)
    current["cells"][1]["source"][1] = "y = 2\n"
    current["metadata"]["canvas"]["parameters"][0]["value"] = "0.2"
    incoming = copy.deepcopy(base)
    incoming["cells"][1]["source"][1] = "y = 3\n"
    incoming["cells"][2]["source"] = ["fit(epochs=3)\n"]
    del incoming["cells"][3]
    incoming["cells"].append(cell("e", "export", ["save()\n"], parents=[{"id": "c", "name": "train"}]))
    incoming["metadata"]["canvas"]["parameters"] = [parameter("rate", "0.3"), parameter("seed", "2")]
    return base, current, incoming


class Policy(unittest.TestCase):
    def test_what_the_merge_did(self):
        result = olvex.merge(*pipeline(), "nb.ipynb")
        self.assertEqual(result.conflicts, (
            olvex.Conflict("source_region", "b", "clean", "incoming", decided=False, marked=True),
            olvex.Conflict("parameter", "", "rate", "incoming", decided=False, marked=True)))
        self.assertTrue(result.has_conflicts)
        self.assertEqual(result.taken, (olvex.CellRef("e", "export"), olvex.CellRef("c", "train")))
        self.assertEqual(result.removed, (olvex.CellRef("d", "report"),))
        self.assertEqual(result.merged_sources, (olvex.CellRef("b", "clean"),))
        self.assertEqual(result.split_off, ())
        self.assertEqual(result.parameters_taken, ("seed",))
        self.assertEqual(result.parameters_removed, ("old",))
        self.assertEqual(names(result.merged), ["load", "clean", "train", "export"])

    def test_decisions_for_a_side(self):
        cases = [
            ({"take": "incoming"}, "y = 3\n", ["rate"], "0.3"),
            ({"take": "current"}, "y = 2\n", ["rate"], "0.2"),
            ({"take": "incoming", "cells": {"clean": "current"}}, "y = 2\n", ["rate"], "0.3"),
            ({"cells": [("b", "incoming")], "parameters": {"rate": "current"}}, "y = 3\n", ["rate"], "0.2"),
        ]
        for options, line, parameter_names, rate in cases:
            with self.subTest(options=options):
                result = olvex.merge(*pipeline(), "nb.ipynb", **options)
                self.assertEqual(result.merged["cells"][1]["source"], ["x = 1\n", line, "z = 1\n"])
                parameters = result.merged["metadata"]["canvas"]["parameters"]
                self.assertEqual([p["name"] for p in parameters if p["name"] == "rate"], parameter_names)
                self.assertEqual([p["value"] for p in parameters if p["name"] == "rate"], [rate])
                self.assertFalse(result.has_conflicts)
                self.assertTrue(all(c.decided and not c.marked for c in result.conflicts))
        marked = olvex.merge(*pipeline(), "nb.ipynb", cells={"clean": "current"})
        self.assertEqual([(c.kind, c.decided) for c in marked.conflicts], [("source_region", True), ("parameter", False)])

    def test_a_split_off_names_the_cell_it_made(self):
        base = notebook(cell("x", "train", ["fit()\n"]))
        current = notebook(cell("x", "train", ["fit(1)\n"]))
        incoming = notebook(cell("x", "retrain", ["fit()\n"]))
        ids = iter(["split", "split-cell"])
        result = olvex.merge(base, current, incoming, "nb.ipynb", new_id=lambda: next(ids))
        self.assertEqual(result.conflicts, (olvex.Conflict("split_off", "x", "train", "incoming", marked=True,
                                                           other_cell_id="split", other_name="retrain"),))
        self.assertEqual(result.split_off, (olvex.CellRef("split", "retrain"),))

    def test_no_ancestor(self):
        current = notebook(cell("a", "load", ["read()\n"]))
        incoming = notebook(cell("b", "train", ["fit()\n"]))
        expected = olvex.merge(notebook(), current, incoming, "nb.ipynb").merged
        self.assertEqual(olvex.merge(None, current, incoming, "nb.ipynb").merged, expected)
        for blank in ("", " \n\t", b""):
            with self.subTest(base=blank):
                self.assertEqual(olvex.loads(olvex.merge_text(blank, olvex.dumps(current), olvex.dumps(incoming),
                                                              "nb.ipynb").merged), expected)

    def test_check_layout_refuses_what_is_no_pipeline_notebook(self):
        cases = [
            (lambda: olvex.merge(notebook(), {"cells": {}}, notebook(), "nb.ipynb", check_layout=True), "current"),
            (lambda: olvex.merge({"cells": [{"cell_type": "code"}]}, notebook(), notebook(), "nb.ipynb",
                                 check_layout=True), "ancestor"),
            (lambda: olvex.merge_text("{}", "{}", "[", "nb.ipynb", check_layout=True), "incoming"),
        ]
        for call, version in cases:
            with self.subTest(version=version):
                with self.assertRaises(olvex.LayoutError) as caught:
                    call()
                self.assertEqual(caught.exception.version, version)
                self.assertTrue(str(caught.exception).startswith("nb.ipynb: " + version + " version: "))

    @unittest.skipUnless(LIBNOTEMERGE, "LIBNOTEMERGE names the merge library")
    def test_the_same_result_and_errors_as_the_c_interface(self):
        import ctypes
        lib = ctypes.CDLL(LIBNOTEMERGE)
        lib.olvex_merge.argtypes = [ctypes.c_char_p, ctypes.c_size_t] * 3 + [
            ctypes.c_char_p, ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_void_p), ctypes.c_void_p] * 2 + [
            ctypes.POINTER(ctypes.c_void_p)]
        lib.olvex_merge_free.argtypes = [ctypes.c_void_p]

        def take(pointer):
            try:
                return ctypes.string_at(pointer.value).decode("ascii") if pointer.value else None
            finally:
                lib.olvex_merge_free(pointer.value)

        def c_merge(texts, file_path):
            encoded = [t.encode("utf-8") for t in texts]
            merged, report, error = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
            lib.olvex_merge(encoded[0], len(encoded[0]), encoded[1], len(encoded[1]), encoded[2], len(encoded[2]),
                            file_path.encode(), None, ctypes.byref(merged), None, ctypes.byref(report), None,
                            ctypes.byref(error))
            return take(merged), take(report), take(error)

        texts = [olvex.dumps(v) for v in pipeline()]
        cases = [texts, [texts[0], texts[1], texts[2][:-1]], ["", texts[1], texts[2]], [texts[0], "{}", texts[2]],
                 [texts[0], texts[1], '{"cells": [{"metadata": {"canvas": {"id": 1}}}]}']]
        for case in cases:
            for file_path in ("pipelines/nb.ipynb", ""):
                with self.subTest(case=case, file_path=file_path):
                    merged, report, error = c_merge(case, file_path)
                    try:
                        result = olvex.merge_text(*case, file_path)
                    except olvex.Error as e:
                        self.assertEqual(str(e), error)
                        continue
                    self.assertIsNone(error)
                    self.assertEqual(result.merged, merged)
                    mine = {k: v for k, v in dataclasses.asdict(result).items() if k != "merged"}
                    mine["has_conflicts"] = result.has_conflicts
                    self.assertEqual(json.loads(olvex.dumps(mine)), json.loads(report))


class Diff(unittest.TestCase):
    def test_the_example_diffs_as_the_text_interface_diffs_it(self):
        changes = olvex.diff(example("base"), example("current"))
        self.assertEqual(olvex.dumps(changes), olvex.diff_text(example_text("base"), example_text("current")))
        statuses = {c["metadata"]["canvas"]["id"]: c["metadata"]["canvas"]["diff_status"] for c in changes["cells"]}
        self.assertIn("added", statuses.values())
        self.assertNotIn("doc", statuses)  # markdown cells are no part of the diff
        self.assertEqual(set(changes), {"cells", "metadata"})

    def test_the_inputs_are_left_as_they_were(self):
        prev, current = example("base"), example("current")
        before = copy.deepcopy((prev, current))
        olvex.diff(prev, current)
        self.assertEqual((prev, current), before)

    def test_a_parameter_that_changed_and_a_cell_that_did_not(self):
        prev = notebook(cell("x", "train", ["fit()\n"]),
                        parameters=[parameter("rate", "0.1", "float"), parameter("seed", "7", "int")])
        current = notebook(cell("x", "train", ["fit()\n"]),
                           parameters=[parameter("rate", "0.2", "float"), parameter("seed", "7", "int")])
        current["cells"][0]["execution_count"] = 2**70
        changes = olvex.diff(prev, current)
        parameters = changes["metadata"]["canvas"]["parameter"]
        self.assertEqual([(p["name"], p["diff_status"]) for p in parameters], [("rate", "modified"), ("seed", "unchanged")])
        self.assertEqual(parameters[0]["prev_value"], "0.1")
        self.assertEqual(changes["cells"][0]["metadata"]["canvas"]["diff_status"], "unchanged")
        self.assertEqual(changes["cells"][0]["execution_count"], 2**70)

    def test_errors_name_the_argument(self):
        with self.assertRaises(olvex.TypeError) as caught:
            olvex.diff(notebook(), [])
        self.assertEqual(caught.exception.argument, "current")
        with self.assertRaisesRegex(olvex.ParseError, "^prev: "):
            olvex.diff_text("{", "{}")


if __name__ == "__main__":
    unittest.main()
