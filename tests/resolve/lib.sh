# Shared by the resolve tests: a throw-away repository whose main and feature branches change
# one pipeline notebook in conflicting ways (the fixtures), and checks of a notebook's content.
source "$(dirname "${BASH_SOURCE[0]}")/../packaging/lib.sh"
fixtures=$(cd "$(dirname "${BASH_SOURCE[0]}")/fixtures" && pwd)

# make_repo DIR: pipelines/train.ipynb as the ancestor on the first commit, the incoming version
# on branch feature and the current version on main, which is checked out; the driver is
# registered with olvex register (its git mode: git stops on a notebook left with conflicts).
make_repo() {
  local dir=$1
  git init -q "$dir"
  cd "$dir"
  mkdir pipelines
  cp "$fixtures/base.ipynb" pipelines/train.ipynb
  "$olvex" register >/dev/null
  git add . && git commit -qm base
  git checkout -qb feature
  cp "$fixtures/incoming.ipynb" pipelines/train.ipynb
  git commit -qam "feature: clean the rows before training"
  git checkout -q main
  cp "$fixtures/current.ipynb" pipelines/train.ipynb
  git commit -qam "main: new data, more epochs"
}

# nb FILE EXPRESSION: whether the Python expression holds for the notebook d in FILE. names(d)
# lists the cell names, cell(d, name) is the cell of that name, source(d, name) its source as one
# text, parents(d, name) its parent ids, params(d) maps parameter names to values; q is "'".
nb() {
  python3 - "$1" "$2" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
canvas = lambda c: c["metadata"]["canvas"]
names = lambda d: [canvas(c).get("name") for c in d["cells"]]
cell = lambda d, n: next(c for c in d["cells"] if canvas(c).get("name") == n)
source = lambda d, n: "".join(cell(d, n)["source"])
parents = lambda d, n: [p["id"] for p in canvas(cell(d, n)).get("parents", [])]
params = lambda d: {p["name"]: p.get("value") for p in d["metadata"]["canvas"]["parameters"]}
q = "'"
sys.exit(0 if eval(sys.argv[2]) else 1)
PY
}

# What the merged notebook holds once train is taken from the incoming side and the rest from
# the current side.
resolved_as_expected() {
  nb "$1" 'names(d) == ["load", "train", "evaluate", "clean"]' &&
    nb "$1" 'source(d, "load") == f"import data\nrows = data.read({q}train-v2.csv{q})\n"' &&
    nb "$1" 'source(d, "train") == "model = fit(rows, rate)\n" and parents(d, "train") == ["clean-0004"]' &&
    nb "$1" 'parents(d, "evaluate") == ["train-0002"] and params(d) == {"rate": 0.2, "epochs": 3}'
}
