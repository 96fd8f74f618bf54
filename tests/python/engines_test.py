"""The merge and the diff through the Python package: the same results as the merge driver
and the C interface give, on Python objects and on texts, with the inputs left as they were,
the conflict policy passed through, and calls from several threads at once."""
import copy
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
            (lambda: olvex.merge_text("{}", '{"cells": [', "{}", "nb.ipynb"), olvex.ParseError, "current: "),
            (lambda: olvex.merge_text("{}", "{}", b'{"cells": ["\xff"]}', "nb.ipynb"), olvex.EncodingError,
             "incoming: "),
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
