"""The olvexdiff command: output on standard output with one final line feed, standard input
for one side, exit status 0 after a diff, 1 on failure with one "olvexdiff: error:" line, 2 on
a usage error with the usage line; --version and --help.

usage: olvexdiff_test.py OLVEXDIFF VERSION"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = sys.argv[1]
VERSION = sys.argv[2]
USAGE = "usage: olvexdiff [-h] [--version] PREV CURRENT"

PREV = {"cells": [{"cell_type": "code", "source": ["x = 1\n"], "metadata": {"canvas": {"id": "a", "parents": []}}}],
        "metadata": {"canvas": {"parameters": [{"name": "lr", "type": "float", "value": "0.1"}]}}}
CURRENT = {"cells": [{"cell_type": "code", "source": ["x = 2\n"], "metadata": {"canvas": {"id": "a", "parents": []}}}],
           "metadata": {"canvas": {"parameters": [{"name": "lr", "type": "float", "value": "0.2"}]}}}
EXPECTED = ('{"cells": [{"cell_type": "code", "source": ["x = 2\\n"], "metadata": {"canvas": {"id": "a", "parents": [], '
            '"diff_status": "modified", "prev_source": ["x = 1\\n"], "added_parents": [], "removed_parents": []}}}], '
            '"metadata": {"canvas": {"parameter": [{"name": "lr", "type": "float", "value": "0.2", "diff_status": "modified", '
            '"prev_type": "float", "prev_value": "0.1"}]}}}\n')


def run(*args, stdin=b""):
    return subprocess.run([PROGRAM, *args], input=stdin, capture_output=True, timeout=60)


class Olvexdiff(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="olvexdiff-test-")
        self.prev = self.write("prev.ipynb", json.dumps(PREV, indent=1).encode())
        self.current = self.write("current.ipynb", json.dumps(CURRENT).encode())

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data: bytes):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assert_failure(self, proc, fragment):
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertEqual(proc.stdout, b"")
        lines = proc.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, proc.stderr)
        self.assertTrue(lines[0].startswith("olvexdiff: error: "), lines[0])
        self.assertIn(fragment, lines[0])

    def assert_usage_error(self, proc, fragment):
        self.assertEqual(proc.returncode, 2, proc.stderr)
        self.assertEqual(proc.stdout, b"")
        lines = proc.stderr.decode().splitlines()
        self.assertEqual(lines[0], USAGE)
        self.assertTrue(lines[-1].startswith("olvexdiff: error: "), lines)
        self.assertIn(fragment, lines[-1])

    def test_two_files(self):
        proc = run(self.prev, self.current)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertEqual(proc.stdout.decode(), EXPECTED)

    def test_standard_input_for_either_side(self):
        with open(self.prev, "rb") as f:
            prev_bytes = f.read()
        with open(self.current, "rb") as f:
            current_bytes = f.read()
        self.assertEqual(run("-", self.current, stdin=prev_bytes).stdout.decode(), EXPECTED)
        self.assertEqual(run(self.prev, "-", stdin=current_bytes).stdout.decode(), EXPECTED)
        self.assert_failure(run("-", self.current, stdin=b"{"), "<stdin>")

    def test_a_file_named_like_an_option_after_double_dash(self):
        os.rename(self.prev, os.path.join(self.dir.name, "-prev"))
        proc = subprocess.run([PROGRAM, "--", "-prev", self.current], cwd=self.dir.name, capture_output=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout.decode(), EXPECTED)

    def test_failures(self):
        missing = os.path.join(self.dir.name, "missing.ipynb")
        self.assert_failure(run(missing, self.current), missing)
        self.assert_failure(run(self.prev, self.dir.name), self.dir.name)
        self.assert_failure(run(self.write("bad.ipynb", b'{"cells": ['), self.current), "bad.ipynb")
        self.assert_failure(run(self.write("list.ipynb", b"[]"), self.current), "list.ipynb")
        self.assert_failure(run(self.write("latin1.ipynb", b'{"a": "\xe9"}'), self.current), "latin1.ipynb")
        no_id = {"cells": [{"cell_type": "code", "metadata": {"canvas": {}}}]}
        self.assert_failure(run(self.prev, self.write("noid.ipynb", json.dumps(no_id).encode())), "missing key 'id'")
        self.assert_failure(run(self.write("two\nlines.ipynb", b"{"), self.current), "two\\nlines.ipynb")

    def test_big_files_read_as_small_ones(self):
        # Files of a megabyte or more are read from a mapping of the file: the same diff, and the
        # same errors, as when the bytes come through standard input.
        pad = b" " * (1 << 20)
        big_prev = self.write("big-prev.ipynb", json.dumps(PREV).encode() + pad)
        big_current = self.write("big-current.ipynb", pad + json.dumps(CURRENT).encode())
        proc = run(big_prev, big_current)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertEqual(proc.stdout.decode(), EXPECTED)
        for name, data in [("cut.ipynb", pad + b'{"cells": [\n'), ("nul.ipynb", pad + b'{"a": "\xff"}'),
                           ("list.ipynb", pad + b"[]")]:
            path = self.write(name, data)
            mapped = run(path, self.current)
            self.assert_failure(mapped, path)
            streamed = run("-", self.current, stdin=data)
            self.assert_failure(streamed, "<stdin>")
            self.assertEqual(mapped.stderr.decode().replace(path, "<stdin>"), streamed.stderr.decode(), name)

    def test_big_notebooks_read_in_parts(self):
        # Where the process may use several CPUs, a notebook of several megabytes has its cells
        # read in parts on several threads, cut where the text looks like a boundary between
        # cells. Whatever the text, the diff and the errors are those of reading it whole (as
        # standard input is read): cuts that fall inside a cell, a later "cells" key, nesting
        # at the reader's limit, a fault in a late cell.
        def cell(i, extra=None):
            canvas = {"id": "c%d" % i, "name": "n%d" % i, "parents": [{"id": "c%d" % (i - 1)}] if i else []}
            metadata = {"canvas": canvas}
            if extra is not None:
                metadata["extra"] = extra
            return {"cell_type": "code", "metadata": metadata, "source": ["line %d of cell %d\n" % (k, i) for k in range(40)]}

        def notebook(cells, indent=1):
            return json.dumps({"cells": cells, "metadata": {"canvas": {"parameters": []}}}, indent=indent).encode()

        n = 8000
        plain = [cell(i) for i in range(n)]
        current = self.write("current-big.ipynb", notebook([dict(c, source=c["source"][:-1]) if i % 7 == 0 else c
                                                            for i, c in enumerate(plain)]))
        # Objects that begin with "cell_type" inside every cell: cuts land inside cells.
        decoy = [{"cell_type": "markdown", "metadata": {}}, {"cell_type": "code"}]
        # A cell's "extra" is at depth 4; the reader takes 16384 levels.
        def nested(levels):
            return notebook(plain[:n // 2] + [cell(n, "nested")] + plain[n // 2:]).replace(
                b'"extra": "nested"', b'"extra": ' + b"[" * levels + b"]" * levels)
        repeated = notebook(plain)[:-2] + b',\n "cells": []\n}'
        # The same key written with escapes, which the reader decodes before it compares keys.
        escaped = [notebook(plain)[:-2] + b',\n "' + key + b'": []\n}'
                   for key in (rb"c\u0065lls", rb"\u0063ells", rb"cel\u006Cs", rb"cell\u0073")]
        cases = {
            "indented": notebook(plain),
            "one line": notebook(plain, None),
            "cuts inside cells": notebook([cell(i, decoy) for i in range(n)]),
            "a cell of several parts' size": notebook(plain[:50] + [dict(cell(n), source=["x" * 99 + "\n"] * 50000)]
                                                      + plain[50:]),
            "a later cells key": repeated,
            **{"a later cells key with escapes %d" % i: data for i, data in enumerate(escaped)},
            "nesting at the limit": nested(16384 - 4),
            "nesting past the limit": nested(16384 - 3),
            "a syntax error late": notebook(plain).replace(b'"line 3 of cell 7000\\n"', b'"line 3 of cell 7000\\n" x'),
            "bad UTF-8 late": notebook(plain).replace(b"line 3 of cell 7000", b"line 3 of \xff cell 7000"),
            "cut short": notebook(plain)[:-10],
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.assertGreater(len(data), 6 << 20)
                path = self.write("big.ipynb", data)
                for args, stdin in [((path, current), b""), ((current, path), b"")]:
                    streamed_args = tuple("-" if a == path else a for a in args)
                    mapped, streamed = run(*args), run(*streamed_args, stdin=data)
                    self.assertEqual(mapped.returncode, streamed.returncode, mapped.stderr)
                    self.assertEqual(mapped.stdout, streamed.stdout)
                    self.assertEqual(mapped.stderr.decode().replace(path, "<stdin>"), streamed.stderr.decode())
                if name.startswith(("indented", "one line", "cuts", "nesting at")):
                    self.assertEqual(mapped.returncode, 0, mapped.stderr)

    def test_a_failed_write_is_a_failure(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "wb") as full:
            proc = subprocess.run([PROGRAM, self.prev, self.current], stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertTrue(proc.stderr.decode().startswith("olvexdiff: error: "), proc.stderr)

    def test_usage_errors(self):
        self.assert_usage_error(run(), "the following arguments are required: PREV, CURRENT")
        self.assert_usage_error(run(self.prev), "the following argument is required: CURRENT")
        self.assert_usage_error(run(self.prev, self.current, self.current), "")
        self.assert_usage_error(run("--frobnicate", self.prev, self.current), "--frobnicate")
        self.assert_usage_error(run("-", "-"), "standard input")

    def test_version_and_help(self):
        proc = run("--version")
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, f"olvexdiff {VERSION}\n".encode(), b""))
        for flag in ("-h", "--help"):
            proc = run(flag)
            self.assertEqual(proc.returncode, 0)
            self.assertEqual(proc.stdout.decode().splitlines()[0], USAGE)
            self.assertIn("--version", proc.stdout.decode())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
