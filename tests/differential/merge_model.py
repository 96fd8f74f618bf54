"""A small, literal Python model of the notebook merge, written from the merge rules alone and
independent of the C++ code, used to cross-check olvexmerge byte for byte on random triples."""
import copy
import json
import math
import os
import subprocess
import tempfile
import uuid


class Marker:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return self.name


DELETE, REPLACE = Marker("$delete"), Marker("$replace")


class ListDiff:
    """Two lists that differ: iterating yields the newer items that equal no older item."""

    def __init__(self, old, new):
        self.old, self.new = old, new

    def items(self):
        return [x for x in self.new if not any(jeq(x, o) for o in self.old)]


def jeq(a, b):
    if isinstance(a, bool) or isinstance(b, bool) or a is None or b is None:
        return type(a) is type(b) and a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
            return True
        return a == b
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(jeq(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(jeq(x, y) for x, y in zip(a, b))
    if type(a) is not type(b):
        return False
    return a == b


def difference(a, b):
    if jeq(a, b):
        return {}
    if isinstance(a, dict) and isinstance(b, dict):
        common = [k for k in a if k in b]
        if not common:
            return {REPLACE: b}
        d = {}
        for k in common:
            if not jeq(a[k], b[k]):
                d[k] = entry(a[k], b[k])
        for k in b:
            if k not in a:
                d[k] = b[k]
        gone = [k for k in a if k not in b]
        if gone:
            d[DELETE] = gone
        return d
    return entry(a, b)


def entry(a, b):
    if isinstance(a, dict) and isinstance(b, dict):
        return difference(a, b)
    if isinstance(b, dict):
        return {REPLACE: b}
    if isinstance(b, list):
        return ListDiff(a if isinstance(a, list) else [], b)
    return b


def iterate_comments(e):
    if isinstance(e, ListDiff):
        return e.items()
    if e is None:
        return []
    if isinstance(e, list):
        return list(e)
    raise TypeError("comments")


class Cell:
    def __init__(self, data, kind):
        if not isinstance(data, dict):
            raise TypeError("cell")
        self.data, self.kind = data, kind

    def canvas(self):
        return self.data["metadata"]["canvas"]

    @property
    def name(self):
        v = self.canvas().get("name")
        if v is not None and not isinstance(v, str):
            raise TypeError("name")
        return v

    @name.setter
    def name(self, v):
        self.canvas()["name"] = v

    def _list(self, owner, key):
        v = owner.get(key)
        if v is None:
            return []
        if key == "source" and isinstance(v, str):
            return split_lf(v)
        if not isinstance(v, list):
            raise TypeError(key)
        return v

    @property
    def source(self):
        return self._list(self.data, "source")

    @source.setter
    def source(self, v):
        self.data["source"] = v

    @property
    def parents(self):
        return self._list(self.canvas(), "parents")

    @parents.setter
    def parents(self, v):
        self.canvas()["parents"] = v

    @property
    def comments(self):
        return self._list(self.canvas(), "comments")

    def add_comment(self, c):
        cv = self.canvas()
        if cv.get("comments") is None:
            cv["comments"] = [c]
        else:
            cv["comments"].append(c)

    def add_conflict_mark(self):
        n = self.name
        if not n:
            return
        mark = {"current": "<<< ", "incoming": ">>> "}.get(self.kind)
        if mark and not n.startswith(mark):
            self.name = mark + n


def split_lf(text):
    out, start = [], 0
    while start < len(text):
        nl = text.find("\n", start)
        end = len(text) if nl < 0 else nl + 1
        out.append(text[start:end])
        start = end
    return out


def cell_changed(c0, c1):
    for p in c0.parents + c1.parents:
        if not isinstance(p, dict):
            raise TypeError("parent")
        p.pop("name", None)
    d = difference(c0.data, c1.data)
    d.pop("execution_count", None)
    return d


def merge_source(current, base, incoming, current_name, incoming_name):
    with tempfile.TemporaryDirectory() as tmp:
        paths = [os.path.join(tmp, n) for n in ("current", "base", "incoming")]
        for p, lines in zip(paths, (current, base, incoming)):
            with open(p, "w", encoding="utf-8") as f:
                f.write("".join(lines))
        subprocess.run(["git", "merge-file"] + paths, capture_output=True)
        with open(paths[0], encoding="utf-8") as f:
            text = f.read()
    out = []
    for line in split_lf(text):
        if current_name:
            line = line.replace(paths[0], current_name)
        if incoming_name:
            line = line.replace(paths[2], incoming_name)
        out.append(line)
    return out


def cell_map(doc, kind):
    m = {}
    for c in doc["cells"]:
        view = Cell(c, kind)
        cid = c["metadata"]["canvas"]["id"]
        if not isinstance(cid, str):
            raise TypeError("id")
        m[cid] = view
    return m


def comp_names_of(merged):
    names = {}
    for cid, view in merged.items():
        if view.name:
            names[view.name] = cid
    return names


def copy_incoming(view):
    return Cell(dict(view.data), "incoming")


def same_apart_from_outputs(a, b):
    """Two cell objects equal but for their outputs and execution count."""
    ignored = ("outputs", "execution_count")
    return jeq({k: v for k, v in a.items() if k not in ignored}, {k: v for k, v in b.items() if k not in ignored})


def without_parent_names(cell):
    cell = copy.deepcopy(cell)
    for p in Cell(cell, "base").parents:
        if not isinstance(p, dict):
            raise TypeError("parent")
        p.pop("name", None)
    return cell


def merge(base, current, incoming, file_path, new_id=lambda: str(uuid.uuid4())):
    cur_cells, merged = cell_map(current, "current"), cell_map(current, "current")
    base_cells, inc_cells = cell_map(base, "base"), cell_map(incoming, "incoming")

    for cid in [k for k in base_cells if k not in cur_cells]:
        if cid in inc_cells and cell_changed(base_cells[cid], inc_cells[cid]):
            merged[cid] = copy_incoming(inc_cells[cid])
            merged[cid].add_conflict_mark()

    comp = comp_names_of(merged)
    for cid in [k for k in inc_cells if k not in base_cells]:
        if cid in cur_cells:
            # Both added it: the same cell is there already; two different ones are an error.
            assert same_apart_from_outputs(without_parent_names(cur_cells[cid].data),
                                           without_parent_names(inc_cells[cid].data))
            continue
        name = inc_cells[cid].name
        merged[cid] = copy_incoming(inc_cells[cid])
        if name in comp:
            merged[comp[name]].add_conflict_mark()
            merged[cid].add_conflict_mark()

    def both_changed(cid, icd):
        nonlocal merged
        ccn, icn = cur_cells[cid].name, inc_cells[cid].name

        def source_merge():
            merged[cid].source = merge_source(cur_cells[cid].source, base_cells[cid].source,
                                              inc_cells[cid].source, file_path + "-current",
                                              file_path + "-incoming")

        def split():
            nonlocal merged
            new = copy_incoming(inc_cells[cid])
            new.canvas()["id"] = new_id()
            new.data["id"] = new_id()
            if ccn and icn:
                merged[cid].add_conflict_mark()
                new.add_conflict_mark()
            items = list(merged.items())
            at = [k for k, _ in items].index(cid)
            merged = dict(items[:at + 1] + [(new.canvas()["id"], new)] + items[at + 1:])

        meta = icd.get("metadata")
        change = meta.get("canvas") if isinstance(meta, dict) else None
        if isinstance(meta, dict) and "canvas" in meta:
            keys = set(change.keys())
            if keys == {"headerColor"}:
                if "source" in icd:
                    source_merge()
            elif keys <= {"comments", "headerColor"}:
                for c in iterate_comments(change["comments"]):
                    if not any(jeq(c, x) for x in merged[cid].comments):
                        merged[cid].add_comment(c)
                if "source" in icd:
                    source_merge()
            elif not ccn and not icn:
                source_merge()
            else:
                split()
        elif bool(ccn) != bool(icn):
            split()
        else:
            source_merge()

    for cid in [k for k in base_cells if k in cur_cells]:
        ccd = cell_changed(base_cells[cid], cur_cells[cid])
        ccd.pop("outputs", None)
        if ccd:
            if cid not in inc_cells:
                if merged[cid].name:
                    merged[cid].add_conflict_mark()
            else:
                icd = cell_changed(base_cells[cid], inc_cells[cid])
                icd.pop("outputs", None)
                # The same change on both sides stands as it is.
                if icd and not same_apart_from_outputs(cur_cells[cid].data, inc_cells[cid].data):
                    both_changed(cid, icd)
        elif cid not in inc_cells:
            comp = comp_names_of(merged)
            pop = merged[cid].name or ""
            if ">>> " + pop in comp:
                merged[comp[">>> " + pop]].name = pop
            del merged[cid]
        else:
            comp = comp_names_of(merged)
            icd = cell_changed(base_cells[cid], inc_cells[cid])
            icd.pop("outputs", None)
            if icd:
                name = inc_cells[cid].name
                merged[cid] = copy_incoming(inc_cells[cid])
                if name in comp and comp[name] != cid:
                    merged[comp[name]].add_conflict_mark()
                    merged[cid].add_conflict_mark()

    comp_ids = [cid for cid, v in merged.items() if v.name]
    ids = set(comp_ids)
    for cid in comp_ids:
        merged[cid].parents = [{"id": p["id"]} for p in merged[cid].parents
                               if isinstance(p["id"], str) and p["id"] in ids]

    merged_parameters = merge_parameters(current, base, incoming)
    result = dict(current)
    result["cells"] = [v.data for v in merged.values()]
    result["metadata"]["canvas"]["parameters"] = list(merged_parameters.values())
    return result


def merge_parameters(current, base, incoming):
    def pmap(doc):
        m = {}
        for p in doc["metadata"]["canvas"]["parameters"]:
            m[p["name"]] = p
        return m

    cur, bas, inc = pmap(current), pmap(base), pmap(incoming)
    merged = dict(cur)

    def mark(obj, prefix):
        if not isinstance(obj["name"], str):
            raise TypeError("name")
        obj["name"] = prefix + obj["name"]
        merged[obj["name"]] = obj

    for name in [n for n in cur if n in bas]:
        if not jeq(cur[name], bas[name]):
            if name not in inc:
                mark(merged[name], "<<< ")
                del merged[name]
            elif jeq(inc[name], bas[name]) or jeq(cur[name], inc[name]):
                pass
            else:
                mark(merged[name], "<<< ")
                mark(inc[name], ">>> ")
                del merged[name]
        else:
            if name not in inc:
                del merged[name]
            elif not jeq(inc[name], bas[name]):
                merged[name] = inc[name]
    for name in [n for n in bas if n not in cur]:
        if name in inc and not jeq(inc[name], bas[name]):
            mark(inc[name], ">>> ")
    for name in [n for n in inc if n not in bas]:
        if name in cur:
            if not jeq(cur[name], inc[name]):
                mark(merged[name], "<<< ")
                mark(inc[name], ">>> ")
                del merged[name]
        else:
            merged[name] = inc[name]
    return merged


def load(path, ancestor=False):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # An ancestor of nothing but white space (git's add/add) has no cells and no parameters.
    if ancestor and text.strip(" \t\n\r") == "":
        return {"cells": [], "metadata": {"canvas": {"parameters": []}}}
    return json.loads(text)


def merge_files(base_path, current_path, incoming_path, file_path):
    current, base, incoming = load(current_path), load(base_path, ancestor=True), load(incoming_path)
    return json.dumps(merge(base, current, incoming, file_path))
