#!/usr/bin/env python3
"""The page of `olvex diff --html` in a real browser (headless Chromium driven by Selenium).

    browser_test.py OLVEX EXAMPLES_DIR SCREENSHOT_DIR

The example pipeline, changed in every way a cell can change, and a pipeline of 2,000 cells:
the SVG has one node per drawn cell with the right status class, links added and removed are
drawn as such, clicking a node (or a list entry) shows that cell's side-by-side diff, and the
page fetches nothing and logs no script error. Screenshots go to SCREENSHOT_DIR.
Chromium is found on PATH (or OLVEX_CHROMIUM), its driver likewise (or OLVEX_CHROMEDRIVER).
"""
import copy
import json
import os
import shutil
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common import utils
from selenium.webdriver.common.by import By

olvex, examples, shots = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
os.makedirs(shots, exist_ok=True)
failures = passes = 0


def check(what, ok, detail=""):
    global failures, passes
    print(("ok - " if ok else "FAIL - ") + what + ("" if ok or not detail else "\n  " + str(detail)))
    failures += not ok
    passes += bool(ok)


def cell(cid, name, parents, source):
    return {"cell_type": "code", "metadata": {"canvas": {"id": cid, "name": name, "parents": [{"id": p} for p in parents],
            "headerColor": "#4a90d9", "comments": []}}, "source": source, "outputs": []}


def example_pair():
    base = json.load(open(os.path.join(examples, "base.ipynb"), encoding="utf-8"))
    current = copy.deepcopy(json.load(open(os.path.join(examples, "current.ipynb"), encoding="utf-8")))
    cells = {c["metadata"]["canvas"]["id"]: c for c in current["cells"]}
    # train: a conflict-marked name and a conflict region; evaluate removed, report relinked.
    cells["c3"]["metadata"]["canvas"]["name"] = "<<< train"
    cells["c3"]["source"][1:2] = ["<<<<<<< pipeline.ipynb-current\n", "model = fit(1)\n", "=======\n",
                                  "model = fit(2)\n", ">>>>>>> pipeline.ipynb-incoming\n"]
    current["cells"] = [c for c in current["cells"] if c["metadata"]["canvas"]["id"] != "d4"]
    cells["e5"]["metadata"]["canvas"]["parents"] = [{"id": "c3"}]
    expected = {"doc": "status-unchanged", "a1": "status-unchanged", "b2": "status-unchanged touched",
                "c3": "status-modified", "d4": "status-removed", "e5": "status-added"}
    return base, current, expected


def big_pair(n=2000, edited=(5, 700, 1999)):
    def doc(change):
        cells = [cell("c%d" % k, "step %d" % k, ["c%d" % (k // 2)] if k else [],
                      ["x = %d\n" % k, "y = x + %d" % (k + 1 if change and k in edited else k)]) for k in range(n)]
        return {"cells": cells, "metadata": {"canvas": {"parameters": [{"name": "n", "type": "int", "value": str(n)}]}}}
    return doc(False), doc(True)


def page(prev, current, out, *extra):
    with tempfile.TemporaryDirectory() as tmp:
        a, b = os.path.join(tmp, "prev.ipynb"), os.path.join(tmp, "current.ipynb")
        json.dump(prev, open(a, "w", encoding="utf-8"))
        json.dump(current, open(b, "w", encoding="utf-8"))
        subprocess.run([olvex, "diff", "--html", a, b, "-o", out, "--title", "pipeline.ipynb", *extra], check=True)


class LoopbackService(Service):
    """chromedriver reached at 127.0.0.1 rather than "localhost", which a machine without
    /etc/hosts (a minimal Debian, a fresh container) cannot resolve."""

    @property
    def service_url(self):
        return f"http://127.0.0.1:{self.port}"

    def is_connectable(self):
        return utils.is_connectable(self.port, "127.0.0.1")


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("OLVEX_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--window-size=1400,1000"]:
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to start as root without it
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver_path = os.environ.get("OLVEX_CHROMEDRIVER") or shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=LoopbackService(executable_path=driver_path), options=options)


def requests_and_errors(driver):
    fetched = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            # The browser's own pages (its start page, chrome://...) are not the page's doing.
            url, page_url = message["params"]["request"]["url"], message["params"].get("documentURL", "")
            if (page_url.startswith("file:") or url.startswith(("http", "ws", "ftp"))) and not url.startswith(("file:", "data:")):
                fetched.append(url)
    errors = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    return fetched, errors


def node_classes(driver):
    return {g.get_attribute("id"): g.get_attribute("class") for g in driver.find_elements(By.CSS_SELECTOR, "#graph g.node")}


tmp = tempfile.mkdtemp(prefix="olvex-browser-")
driver = browser(os.path.join(tmp, "profile"))
try:
    # --- the example pipeline ---
    base, current, expected = example_pair()
    example = os.path.join(shots, "example.html")
    page(base, current, example)
    driver.get("file://" + example)
    data = json.loads(driver.find_element(By.ID, "olvex-data").get_attribute("textContent"))
    ids = [c["id"] for c in data["cells"]]
    classes = node_classes(driver)
    check("one node per cell of either version", len(classes) == len(ids) == 6, classes)
    for n, cid in enumerate(ids):
        got = classes.get("cell-%d" % n, "")
        check("cell %s is drawn %s" % (cid, expected[cid]), all(c in got.split() for c in expected[cid].split()), got)
    check("the conflict-marked cell is drawn as such", "conflict" in classes.get("cell-%d" % ids.index("c3"), "").split())
    edges = [e.get_attribute("class") for e in driver.find_elements(By.CSS_SELECTOR, "#graph g.edge")]
    check("an added link is drawn as added", any("link-added" in e for e in edges), edges)
    check("a removed link is drawn as removed", any("link-removed" in e for e in edges), edges)
    check("the legend names every status", all(w in driver.find_element(By.CLASS_NAME, "legend").text
                                                for w in ["added", "removed", "modified", "changed", "conflict"]))

    driver.find_element(By.CSS_SELECTOR, "#cell-%d" % ids.index("c3")).click()
    details = driver.find_element(By.ID, "details")
    check("clicking a node shows that cell", "<<< train" in details.find_element(By.CLASS_NAME, "cell-title").text)
    removed = [td.text for td in details.find_elements(By.CSS_SELECTOR, "table.source td.del:not(.no)")]
    added = [td.text for td in details.find_elements(By.CSS_SELECTOR, "table.source td.add:not(.no)")]
    check("... its side-by-side source diff", removed == ["model = LogisticRegression(C=1.0 / lr)"]
          and "model = fit(2)" in added, (removed, added))
    check("... its conflict region marked", len(details.find_elements(By.CSS_SELECTOR, "td.marker")) == 3)
    driver.find_element(By.CSS_SELECTOR, "#cell-%d" % ids.index("b2")).click()
    check("... and another cell's comments and colour", "drop rows with a negative age too?" in details.text
          and "#4a90d9" in details.text, details.text)
    params = driver.find_element(By.ID, "params").text
    check("the parameters as a table", "epochs" in params and "10" in params and "20" in params, params)
    driver.find_element(By.CSS_SELECTOR, "#cell-%d" % ids.index("c3")).click()
    driver.save_screenshot(os.path.join(shots, "example.png"))
    fetched, errors = requests_and_errors(driver)
    check("the example page fetches nothing", not fetched, fetched)
    check("... and logs no script error", not errors, errors)

    # --- 2,000 cells ---
    prev, cur = big_pair()
    big = os.path.join(shots, "cells-2000.html")
    page(prev, cur, big)
    driver.get("file://" + big)
    data = json.loads(driver.find_element(By.ID, "olvex-data").get_attribute("textContent"))
    drawn = [n for n, c in enumerate(data["cells"]) if c["drawn"]]
    classes = node_classes(driver)
    check("2,000 cells: all are listed", len(driver.find_elements(By.CSS_SELECTOR, "#cell-list li")) == 2000)
    check("... the graph draws the changed cells and their neighbours", set(classes) == {"cell-%d" % n for n in drawn}
          and 3 < len(drawn) < 30, len(drawn))
    check("... the changed ones as modified", sum("status-modified" in c for c in classes.values()) == 3)
    undrawn = next(n for n, c in enumerate(data["cells"]) if not c["drawn"])
    driver.find_element(By.ID, "item-%d" % undrawn).click()
    check("... a cell that is not drawn opens from the list", "step %d" % undrawn in driver.find_element(By.ID, "details").text)
    driver.find_element(By.ID, "item-%d" % drawn[1]).click()
    driver.save_screenshot(os.path.join(shots, "cells-2000.png"))
    fetched, errors = requests_and_errors(driver)
    check("... fetches nothing and logs no script error", not fetched and not errors, (fetched, errors))
finally:
    driver.quit()
    shutil.rmtree(tmp, ignore_errors=True)

print("%d passed, %d failed" % (passes, failures))
sys.exit(1 if failures else 0)
