#!/bin/sh
# Two branches change one pipeline notebook and git merges it through olvexmerge; olvex check
# then lists what is left to resolve. Runs in a new folder of its own.
#
# usage: sh command-line.sh EXAMPLES   (a folder with base.ipynb, current.ipynb, incoming.ipynb)
set -e
examples=$(cd "$1" && pwd)
cd "$(mktemp -d)" && echo "repository: $PWD"

git init -q -b main
olvex register                      # the driver for *.ipynb in .git/config and .gitattributes
cp "$examples/base.ipynb" churn.ipynb
git add .gitattributes churn.ipynb
git commit -q -m "base pipeline"

git checkout -q -b tuning
cp "$examples/incoming.ipynb" churn.ipynb
git commit -q -a -m "balanced classes, f1 metric"
git checkout -q main
cp "$examples/current.ipynb" churn.ipynb
git commit -q -a -m "regularisation, more epochs"

git merge --no-edit tuning || echo "git merge stopped: conflicts are marked in churn.ipynb"
olvex check churn.ipynb || echo "olvex check: something is left to resolve (exit status $?)"

olvex resolve churn.ipynb --take incoming   # every conflict for the incoming side
olvex check churn.ipynb && git commit -q --no-edit -a && git log --oneline --graph
