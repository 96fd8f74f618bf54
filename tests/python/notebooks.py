"""Small pipeline notebooks for the tests, and the bundled example of examples/pipeline."""
import json
import os

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "pipeline")


def example_text(version):
    """The text of examples/pipeline/<version>.ipynb ("base", "current" or "incoming")."""
    with open(os.path.join(EXAMPLES, version + ".ipynb"), encoding="utf-8") as f:
        return f.read()


def example(version):
    return json.loads(example_text(version))


def cell(cell_id, name, source=(), parents=(), cell_type="code"):
    return {"cell_type": cell_type, "id": "c-" + cell_id, "source": list(source), "outputs": [],
            "metadata": {"canvas": {"id": cell_id, "name": name, "parents": list(parents),
                                    "comments": []}}}


def parameter(name, value, type_="str"):
    return {"name": name, "type": type_, "value": value}


def notebook(*cells, parameters=()):
    return {"cells": list(cells), "metadata": {"canvas": {"parameters": list(parameters)}},
            "nbformat": 4, "nbformat_minor": 5}


def names(document):
    """The canvas names of a document's cells, in order."""
    return [c["metadata"]["canvas"].get("name") for c in document["cells"]]
