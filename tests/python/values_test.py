"""Python objects in and out of the engines: what each kind of value becomes in the text form
and back, and that nothing a Python caller hands in makes the library write text that is not
JSON — or crash: what JSON cannot hold is refused with an error that says where."""
import json
import math
import random
import sys
import unittest

import olvex

DEPTH = 16384  # the deepest nesting the JSON reader takes

def huge():
    """An integer too long for Python's own int/str conversion (sys.get_int_max_str_digits)."""
    return 7 * 10**6000 + 1


def huge_text():
    limit = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(0)
    try:
        return str(huge())
    finally:
        sys.set_int_max_str_digits(limit)


def nested(depth):
    value = []
    for _ in range(depth - 1):
        value = [value]
    return value


class RoundTrip(unittest.TestCase):
    def test_each_kind_of_value_is_written_and_read_back(self):
        cases = [
            (None, "null"), (True, "true"), (False, "false"),
            (0, "0"), (-1, "-1"), (2**63 - 1, "9223372036854775807"),
            (2**63, "9223372036854775808"), (-2**63 - 1, "-9223372036854775809"),
            (10**40, "1" + "0" * 40),
            (0.5, "0.5"), (-0.0, "-0.0"), (100.0, "100.0"), (1e16, "1e+16"), (1e-5, "1e-05"),
            (float("inf"), "Infinity"), (float("-inf"), "-Infinity"),
            ("", '""'), ("é—x", '"\\u00e9\\u2014x"'), ("\U0001F600", '"\\ud83d\\ude00"'),
            ("\x00\x1f\"\\/\x7f", '"\\u0000\\u001f\\"\\\\/\\u007f"'),
            # A lone surrogate is kept, and written as its escape.
            ("a\ud800b", '"a\\ud800b"'), ("\udfff", '"\\udfff"'),
            ([], "[]"), ((1, "a"), '[1, "a"]'), ({}, "{}"),
            ({"z": 1, "a": [2, {"m": None}]}, '{"z": 1, "a": [2, {"m": null}]}'),
        ]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertEqual(olvex.dumps(value), text)
                back = olvex.loads(text)
                self.assertEqual(back, list(value) if isinstance(value, tuple) else value)
                self.assertEqual(type(back), list if isinstance(value, tuple) else type(value))

    def test_nan_goes_both_ways(self):
        self.assertEqual(olvex.dumps(float("nan")), "NaN")
        self.assertTrue(math.isnan(olvex.loads("NaN")))

    def test_integers_beyond_pythons_own_conversion_limit_are_exact(self):
        self.assertEqual(olvex.dumps(huge()), huge_text())
        self.assertEqual(olvex.dumps(-huge()), "-" + huge_text())
        self.assertEqual(olvex.loads(huge_text()), huge())
        self.assertEqual(olvex.loads("[-" + huge_text() + "]"), [-huge()])

    def test_subclasses_count_as_their_base_kind(self):
        from collections import OrderedDict
        from enum import IntEnum

        class Level(IntEnum):
            HIGH = 3

        class Name(str):
            pass

        self.assertEqual(olvex.dumps(OrderedDict([("b", Level.HIGH), ("a", Name("x"))])), '{"b": 3, "a": "x"}')

    def test_a_surrogate_pair_in_a_str_is_the_character_it_encodes(self):
        # As json.loads and the library's reader both make of the escapes "\ud83d\ude00".
        self.assertEqual(olvex.dumps("\ud83d\ude00"), '"\\ud83d\\ude00"')
        self.assertEqual(olvex.loads(olvex.dumps("\ud83d\ude00")), "\U0001F600")
        self.assertEqual(olvex.loads(olvex.dumps("\ude00\ud83d")), "\ude00\ud83d")

    def test_keys_keep_their_order_and_their_surrogates(self):
        value = {"\ud800": 1, "b": 2, "a": 3, "\U0001F600": 4}
        self.assertEqual(list(olvex.loads(olvex.dumps(value))), list(value))

    def test_reading_follows_the_notebook_file_rules(self):
        cases = [
            ("-0", 0), ("1e400", float("inf")), ("-1e400", float("-inf")), ("1E2", 100.0),
            ('{"a": 1, "b": 2, "a": 3}', {"a": 3, "b": 2}),
            (b'{"k": "\xc3\xa9"}', {"k": "é"}), (bytearray(b"[1]"), [1]), (memoryview(b" [2] "), [2]),
        ]
        for text, value in cases:
            with self.subTest(text=text):
                self.assertEqual(olvex.loads(text), value)
        self.assertEqual(list(olvex.loads('{"a": 1, "b": 2, "a": 3}')), ["a", "b"])

    def test_nesting_to_the_readers_depth_goes_both_ways(self):
        text = olvex.dumps(nested(DEPTH))
        self.assertEqual(text, "[" * DEPTH + "]" * DEPTH)
        back = olvex.loads(text)
        for _ in range(DEPTH - 1):
            back = back[0]
        self.assertEqual(back, [])


class Refused(unittest.TestCase):
    def test_what_json_cannot_hold_is_a_type_error_that_says_where(self):
        class Thing:
            pass

        from decimal import Decimal
        circular_list = [1]
        circular_list.append({"k": circular_list})
        circular_dict = {"a": {}}
        circular_dict["a"]["b"] = circular_dict
        cases = [
            ({"cells": [{"source": [b"x = 1\n"]}]}, "holds a value of type bytes at [\"cells\"][0][\"source\"][0]"),
            ({"s": bytearray(b"x")}, "type bytearray at [\"s\"]"),
            ({"tags": {"a", "b"}}, "type set at [\"tags\"]"),
            ([frozenset()], "type frozenset at [0]"),
            ([Thing()], "type Thing at [0]"),
            ([1j], "type complex at [0]"),
            ([Decimal("1.5")], "type decimal.Decimal at [0]"),
            ({"a": {1: "x"}}, "holds a key of type int in the object at [\"a\"]"),
            ({None: 1}, "key of type NoneType in the object at the top"),
            ({("a", "b"): 1}, "key of type tuple"),
            ({b"k": 1}, "key of type bytes"),
            (circular_list, "holds itself at [1][\"k\"]"),
            (circular_dict, "holds itself at [\"a\"][\"b\"]"),
        ]
        for value, where in cases:
            with self.subTest(where=where):
                with self.assertRaises(olvex.TypeError) as caught:
                    olvex.dumps(value)
                self.assertIn(where, str(caught.exception))
                self.assertEqual(caught.exception.argument, "value")

    def test_the_argument_is_named_in_the_engines_too(self):
        with self.assertRaises(olvex.TypeError) as caught:
            olvex.diff({"cells": []}, {"cells": [], "x": {1, 2}})
        self.assertEqual(caught.exception.argument, "current")
        self.assertTrue(str(caught.exception).startswith("'current' holds a value of type set"))

    def test_nesting_deeper_than_the_reader_takes_is_refused_like_text(self):
        with self.assertRaisesRegex(olvex.ParseError, "nests deeper than 16384 levels"):
            olvex.dumps(nested(DEPTH + 1))
        with self.assertRaisesRegex(olvex.ParseError, "Nesting deeper than 16384 levels"):
            olvex.loads("[" * (DEPTH + 1) + "]" * (DEPTH + 1))
        deep = {"a": None}
        for _ in range(100000):
            deep = {"a": deep}
        with self.assertRaises(olvex.ParseError):
            olvex.dumps(deep)

    def test_texts_that_are_not_utf8_json(self):
        cases = [
            (b"\xff", olvex.EncodingError), (b'"\xed\xa0\x80"', olvex.EncodingError),
            ("[\"\ud800\"]", olvex.EncodingError),  # a raw surrogate: no UTF-8 text holds one
            (b"\xef\xbb\xbf{}", olvex.ParseError), ("[1,", olvex.ParseError), ("{} x", olvex.ParseError),
            ("", olvex.ParseError), ("nan", olvex.ParseError),
            (memoryview(b"[1, 2]")[::2], olvex.TypeError),  # not in one piece
        ]
        for text, error in cases:
            with self.subTest(text=text):
                with self.assertRaises(error):
                    olvex.loads(text)
        with self.assertRaisesRegex(olvex.TypeError, "'text' must be a JSON text \\(str or bytes\\), not dict"):
            olvex.loads({})


class LikePythonsJson(unittest.TestCase):
    """On any document that Python's json module can write, the text form is the same text, so
    it is JSON, and reads back to the same document."""

    def test_generated_documents(self):
        rng = random.Random(20261218)
        alphabet = ["a", "é", "\x00", "\x1f", '"', "\\", "/", "\x7f", "\u2028", "\ufeff", "\U0001F600",
                    "\U0010FFFF", "\ud800", "\udbff", "\udc00", "\udfff"]

        def text():
            return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 6)))

        def number():
            return rng.choice([
                rng.randint(-10**6, 10**6), rng.randint(-10**30, 10**30), rng.random() * 10**rng.randint(-320, 308),
                -0.0, 5e-324, 1.7976931348623157e308, float("inf"), float("-inf"), float("nan"), True, False, None])

        def value(depth=0):
            r = rng.random()
            if depth < 4 and r < 0.2:
                return {text(): value(depth + 1) for _ in range(rng.randint(0, 4))}
            if depth < 4 and r < 0.4:
                return [value(depth + 1) for _ in range(rng.randint(0, 4))]
            return text() if r < 0.7 else number()

        for _ in range(2000):
            document = value()
            expected = json.dumps(document)
            with self.subTest(document=expected):
                written = olvex.dumps(document)
                self.assertEqual(written, expected)
                self.assertTrue(written.isascii())
                self.assertEqual(olvex.dumps(olvex.loads(written)), json.dumps(json.loads(written)))


if __name__ == "__main__":
    unittest.main()
