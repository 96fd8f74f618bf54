"""The docs/ pages quote their examples exactly: after a line <!-- example: examples/FILE -->
comes a fenced block holding FILE's text, and every file in docs/examples/ is quoted so; and
their links to one another lead to pages that are there.

usage: pages_test.py DOCS-DIR [--update]   (--update rewrites the quotes from the files)"""
import os
import re
import sys
import unittest

DOCS = sys.argv[1]
UPDATE = "--update" in sys.argv[2:]
QUOTE = re.compile(r"^<!-- example: (?P<file>\S+) -->\n```[^\n]*\n(?P<code>.*?)^```$", re.M | re.S)


def pages():
    return sorted(f for f in os.listdir(DOCS) if f.endswith(".md"))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Pages(unittest.TestCase):
    def test_each_quote_is_its_example(self):
        for page in pages():
            text = read(os.path.join(DOCS, page))
            if UPDATE:
                text = QUOTE.sub(lambda m: m.group(0).replace(m.group("code"),
                                 read(os.path.join(DOCS, m.group("file")))), text)
                with open(os.path.join(DOCS, page), "w", encoding="utf-8") as f:
                    f.write(text)
            for quote in QUOTE.finditer(text):
                with self.subTest(page=page, example=quote.group("file")):
                    example = os.path.join(DOCS, quote.group("file"))
                    self.assertTrue(os.path.isfile(example), f"{page} quotes {example}, which is not there")
                    self.assertEqual(quote.group("code"), read(example),
                                     f"{page} quotes {quote.group('file')} otherwise than it is "
                                     "(pages_test.py DOCS --update copies it in)")

    def test_every_example_is_quoted(self):
        quoted = {m.group("file") for page in pages() for m in QUOTE.finditer(read(os.path.join(DOCS, page)))}
        examples = {"examples/" + f for f in os.listdir(os.path.join(DOCS, "examples"))}
        self.assertEqual(examples - quoted, set())

    def test_each_example_marker_is_followed_by_its_quote(self):
        for page in pages():
            text = read(os.path.join(DOCS, page))
            with self.subTest(page=page):
                self.assertEqual(text.count("<!-- example: "), len(QUOTE.findall(text)))


    def test_links_between_pages_lead_to_pages(self):
        for page in pages():
            for target in re.findall(r"\]\(([^)#:]+\.md)(?:#[^)]*)?\)", read(os.path.join(DOCS, page))):
                with self.subTest(page=page, link=target):
                    self.assertTrue(os.path.isfile(os.path.join(DOCS, target)), f"{page} links to {target}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
