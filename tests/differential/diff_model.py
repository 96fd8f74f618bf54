"""A small, literal Python model of the notebook diff, written from the diff rules alone and
independent of the C++ code, used to cross-check olvexdiff on random document pairs."""
import json
import math

UNCHANGED, ADDED, REMOVED, MODIFIED = "unchanged", "added", "removed", "modified"


class Key:
    """A JSON scalar as a map key under JSON equality (true is no number, 1 == 1.0)."""

    def __init__(self, v):
        if isinstance(v, (list, dict)):
            raise TypeError("unhashable key")
        self.v = v

    def _norm(self):
        v = self.v
        if isinstance(v, bool) or v is None:
            return ("lit", v)
        if isinstance(v, float):
            if math.isnan(v):
                return ("nan",)
            if v.is_integer():
                return ("num", int(v))
            return ("num", v)
        if isinstance(v, int):
            return ("num", v)
        return ("str", v)

    def __hash__(self):
        return hash(self._norm())

    def __eq__(self, other):
        return self._norm() == other._norm()


def canvas(cell):
    return cell["metadata"]["canvas"]


def split_lf(text):
    out, start = [], 0
    while start < len(text):
        nl = text.find("\n", start)
        end = len(text) if nl < 0 else nl + 1
        out.append(text[start:end])
        start = end
    return out


def listed(owner, key):
    v = owner.get(key)
    if v is None:
        return []
    if key == "source" and isinstance(v, str):
        return split_lf(v)
    if not isinstance(v, list):
        raise TypeError(key)
    return v


def get_list(cell, key, default_new=True):
    v = canvas(cell).get(key)
    if v is None and key not in canvas(cell):
        return []
    if v is not None and not isinstance(v, list):
        raise TypeError(key)
    return v


def set_list(cell, key, value):
    if not isinstance(value, list):
        raise TypeError("value")
    canvas(cell)[key] = value


def diff_cell(data):
    if not isinstance(data, dict):
        raise TypeError("cell")
    canvas(data)["diff_status"] = UNCHANGED
    return data


def cell_map(doc):
    cells = doc.get("cells", [])
    if not isinstance(cells, list):
        raise TypeError("cells")
    m = {}
    for c in cells:
        if not isinstance(c, dict):
            raise TypeError("cell")
        if c["cell_type"] != "code":
            continue
        cid = canvas(c)["id"]
        m[Key(cid)] = c
    return m


def cell_names(doc):
    """Canvas id -> name of every cell of doc that has a canvas id, whatever its type; a later
    cell with the same id wins; no name (or a null one) is the empty name."""
    names = {}
    cells = doc.get("cells")
    if not isinstance(cells, list):
        return names
    for c in cells:
        md = c.get("metadata") if isinstance(c, dict) else None
        cv = md.get("canvas") if isinstance(md, dict) else None
        if not isinstance(cv, dict) or "id" not in cv or isinstance(cv["id"], (list, dict)):
            continue
        name = cv.get("name")
        names[Key(cv["id"])] = "" if name is None else name
    return names


def parents_map(cell, doc):
    """Parent id -> name; an entry without "name" takes the name of the cell it points at."""
    m = {}
    for p in listed(canvas(cell), "parents"):
        if "name" in p:
            m[Key(p["id"])] = p["name"]
        else:
            m[Key(p["id"])] = cell_names(doc).get(Key(p["id"]), "")
    return m


def diff_dicts(prev, current):
    if not isinstance(prev, dict):
        raise TypeError("prev")
    if not isinstance(current, dict):
        raise TypeError("current")
    cur_cells, prev_cells = cell_map(current), cell_map(prev)
    out = []
    for k, c in prev_cells.items():
        if k in cur_cells:
            continue
        d = diff_cell(dict(c))
        canvas(d)["diff_status"] = REMOVED
        set_list(d, "prev_source", listed(d, "source"))
        d["source"] = []
        set_list(d, "removed_parents", listed(canvas(d), "parents"))
        canvas(d)["parents"] = []
        out.append(d)
    for k, c in cur_cells.items():
        if k in prev_cells:
            continue
        d = diff_cell(dict(c))
        canvas(d)["diff_status"] = ADDED
        set_list(d, "prev_source", [])
        set_list(d, "added_parents", listed(canvas(d), "parents"))
        canvas(d)["parents"] = []
        out.append(d)
    for k, c in cur_cells.items():
        if k not in prev_cells:
            continue
        p = prev_cells[k]
        d = diff_cell(dict(c))
        set_list(d, "prev_source", listed(p, "source"))
        prev_source = get_list(d, "prev_source")
        if len(prev_source) != len(listed(d, "source")) or any(a != b for a, b in zip(prev_source, listed(d, "source"))):
            canvas(d)["diff_status"] = MODIFIED
        cp, pp = parents_map(c, current), parents_map(p, prev)
        set_list(d, "added_parents", [{"id": i.v, "name": n} for i, n in cp.items() if i not in pp])
        set_list(d, "removed_parents", [{"id": i.v, "name": n} for i, n in pp.items() if i not in cp])
        canvas(d)["parents"] = [{"id": i.v, "name": n} for i, n in cp.items() if i in pp]
        out.append(d)

    def pmap(doc):
        try:
            ps = doc["metadata"]["canvas"]["parameters"]
            m = {}
            for prm in ps:
                name = prm["name"]
                if not isinstance(prm, dict):
                    raise TypeError("data")
                prm["diff_status"] = UNCHANGED
                m[Key(name)] = prm
            return m
        except KeyError:
            return {}

    def text_or_null(prm, key):
        v = prm[key]
        if v is not None and not isinstance(v, str):
            raise TypeError(key)
        return v

    cur_p, prev_p = pmap(current), pmap(prev)
    params = []
    for k, prm in prev_p.items():
        if k not in cur_p:
            prm["diff_status"] = REMOVED
            params.append(prm)
    for k, prm in cur_p.items():
        if k not in prev_p:
            continue
        params.append(prm)
        old = prev_p[k]
        if text_or_null(prm, "value") != text_or_null(old, "value"):
            prm["diff_status"] = MODIFIED
            t = text_or_null(old, "type")
            if not isinstance(t, str):
                raise TypeError("value")
            prm["prev_type"] = t
            v = text_or_null(old, "value")
            if not isinstance(v, str):
                raise TypeError("value")
            prm["prev_value"] = v
    for k, prm in cur_p.items():
        if k not in prev_p:
            prm["diff_status"] = ADDED
            params.append(prm)
    return {"cells": out, "metadata": {"canvas": {"parameter": params}}}


def diff_files(prev_path, current_path):
    with open(prev_path, encoding="utf-8") as f:
        prev = json.load(f)
    with open(current_path, encoding="utf-8") as f:
        current = json.load(f)
    return json.dumps(diff_dicts(prev, current))
