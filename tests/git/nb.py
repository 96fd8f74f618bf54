"""Small pipeline notebooks for the git tests, written as the notebook editor writes them
(indent 1, raw UTF-8, a final line feed).

  nb.py write PATH [--plain] [--indent N] [--ascii] NAME=SOURCE... [@PARAM=VALUE...]
      one code cell per NAME (canvas id "id-NAME", parent: the cell before it); SOURCE's lines
      are separated by '|'; a parameter per @PARAM. --plain leaves out every canvas member (a
      plain notebook).
  nb.py json PATH      exit status 0 when PATH holds one JSON document
  nb.py source PATH NAME   prints the source of the cell named NAME
"""
import json
import sys


def notebook(specs, plain):
    cells, params, previous = [], [], None
    for spec in specs:
        key, _, value = spec.partition("=")
        if key.startswith("@"):
            params.append({"name": key[1:], "type": "float", "value": value})
            continue
        lines = value.split("|")
        source = [line + "\n" for line in lines[:-1]] + [lines[-1]]
        cell = {"cell_type": "code", "execution_count": None, "id": "id-" + key, "metadata": {}, "outputs": [],
                "source": source}
        if not plain:
            cell["metadata"]["canvas"] = {"id": "id-" + key, "name": key, "comments": [],
                                          "parents": [{"id": previous, "name": previous[3:]}] if previous else []}
        previous = "id-" + key
        cells.append(cell)
    metadata = {"kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"}}
    if not plain:
        metadata["canvas"] = {"parameters": params}
    return {"cells": cells, "metadata": metadata, "nbformat": 4, "nbformat_minor": 5}


def main(argv):
    command, path, rest = argv[1], argv[2], argv[3:]
    if command == "json":
        with open(path, encoding="utf-8") as f:
            json.load(f)
        return 0
    if command == "source":
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        for cell in doc["cells"]:
            if cell["metadata"].get("canvas", {}).get("name") == rest[0]:
                print("".join(cell["source"]), end="")
        return 0
    plain, indent, ascii_only, specs = False, 1, False, []
    while rest:
        arg = rest.pop(0)
        if arg == "--plain":
            plain = True
        elif arg == "--indent":
            indent = int(rest.pop(0))
        elif arg == "--ascii":
            ascii_only = True
        else:
            specs.append(arg)
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(notebook(specs, plain), indent=indent, ensure_ascii=ascii_only) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
