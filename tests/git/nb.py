"""Small pipeline notebooks for the git tests, written as the notebook editor writes them
(indent 1, raw UTF-8, a final line feed).

  nb.py write PATH [--plain] [--id-parents] [--indent N] [--ascii] NAME=SOURCE... [@PARAM=VALUE...]
      one code cell per NAME (canvas id "id-NAME", parent: the cell before it, by id and name,
      or with --id-parents by id alone, as a merge leaves parent entries); SOURCE's lines are
      separated by '|'; a parameter per @PARAM. --plain leaves out every canvas member (a plain
      notebook).
"""
import json
import sys


def parent(cell_id, id_only):
    return {"id": cell_id} if id_only else {"id": cell_id, "name": cell_id[3:]}


def notebook(specs, plain, id_parents):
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
                                          "parents": [parent(previous, id_parents)] if previous else []}
        previous = "id-" + key
        cells.append(cell)
    metadata = {"kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"}}
    if not plain:
        metadata["canvas"] = {"parameters": params}
    return {"cells": cells, "metadata": metadata, "nbformat": 4, "nbformat_minor": 5}


def main(argv):
    if argv[1] != "write":
        sys.exit(__doc__)
    path, rest = argv[2], argv[3:]
    plain, id_parents, indent, ascii_only, specs = False, False, 1, False, []
    while rest:
        arg = rest.pop(0)
        if arg == "--plain":
            plain = True
        elif arg == "--id-parents":
            id_parents = True
        elif arg == "--indent":
            indent = int(rest.pop(0))
        elif arg == "--ascii":
            ascii_only = True
        else:
            specs.append(arg)
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(notebook(specs, plain, id_parents), indent=indent, ensure_ascii=ascii_only) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
