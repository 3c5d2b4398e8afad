#!/usr/bin/env python3
"""The page form in headless Chromium at a million entries: how long the
page takes to show its tree, to unfold a folder of 100,000 entries, to give
the first results of a search over all names and to draw the root's size
map, read from the performance marks the page sets. Not a test: the figures
go into the README.

Usage: bench/page-browser.py [--reps R] [--keep DIR] FOLDTALLY_LIST MAKE_TREE

It makes, in a temporary folder, the benchmark's mixed tree of 900,000
entries (bench/trees.sh) beside a folder "wide" of 100,000 files, writes the
page with every column (--symlinks --size --createtime --modifiedtime --du)
and opens it R times (default 3), each time in a new browser."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "viewer"))
import browser  # noqa: E402

TARGETS = {"shown": 2000, "unfold": 300, "search": 300, "glob": 300, "map": 1000,
           "map-wide": 1000}


def make_tree(work, make_tree_program):
    root = os.path.join(work, "million")
    os.makedirs(root)
    subprocess.run(["bash", os.path.join(here, "trees.sh"), make_tree_program, "1",
                    "mixed-900000", os.path.join(root, "mixed")], check=True,
                   stdout=subprocess.DEVNULL)
    wide = os.path.join(root, "wide")
    os.makedirs(wide)
    for k in range(100000 - 1):
        with open(os.path.join(wide, "file-%06d.dat" % k), "wb") as f:
            if k % 10 == 0:
                f.truncate(k * 37)
    entries = int(subprocess.run(["sh", "-c", "find '%s' | wc -l" % root], check=True,
                                 capture_output=True).stdout) - 1
    return root, entries


def mark(b, name):
    return b.js("const m = performance.getEntriesByName(arguments[0]);"
                "return m.length ? m[m.length - 1].startTime : null;", name)


def between(b, start, end):
    return mark(b, end) - mark(b, start)


def one_run(page):
    from selenium.webdriver.common.by import By
    b = browser.Browser(width=1400, height=900)
    try:
        figures = {}
        b.open(page)
        b.wait_for("performance.getEntriesByName('ft-tree-painted').length")
        figures["shown"] = mark(b, "ft-tree-painted")
        # The folder of 100,000 files, unfolded by a click on its row.
        at = b.js("""const t = window.foldtally.tree, l = window.foldtally.listing;
            const at = Array.from(t.rows).findIndex(i => l.names[i] === 'wide');
            t.cursor = at; t.scrollTo(at, true); t.render(); return at;""")
        b.driver.find_element(By.CSS_SELECTOR, '.ft-entry[data-row="%d"]' % at).click()
        b.wait_for("performance.getEntriesByName('ft-unfold-shown').length")
        figures["unfold"] = between(b, "ft-unfold-start", "ft-unfold-shown")
        rows = b.js("return window.foldtally.tree.rows.length")
        # A search over all names, typed, then a glob.
        box = b.driver.find_element(By.CSS_SELECTOR, "#ft-search")
        for key, query in (("search", "file-0999"), ("glob", "*.jpg")):
            b.js("performance.clearMarks('ft-search-first')")
            box.clear()
            b.js("arguments[0].value = arguments[1];"
                 "arguments[0].dispatchEvent(new Event('input'))", box, query)
            b.wait_for("document.documentElement.dataset.search === 'done'")
            figures[key] = between(b, "ft-search-start", "ft-search-first")
            figures[key + "-all"] = between(b, "ft-search-start", "ft-search-done")
            figures[key + "-count"] = b.js("return window.foldtally.search.matched")
        # The root's size map.
        b.js("const t = window.foldtally.tree; t.cursor = 0;")
        b.driver.find_element(By.CSS_SELECTOR, "#ft-show-map").click()
        b.wait_for("performance.getEntriesByName('ft-map-painted').length")
        figures["map"] = between(b, "ft-map-start", "ft-map-painted")
        # The folder of 100,000 files (its tile is too small to click).
        b.js("performance.clearMarks('ft-map-painted')")
        b.js("""const l = window.foldtally.listing;
            window.foldtally.map.show(l.names.indexOf('wide'));""")
        b.wait_for("performance.getEntriesByName('ft-map-painted').length")
        figures["map-wide"] = between(b, "ft-map-start", "ft-map-painted")
        figures["rows"] = rows
        return figures
    finally:
        b.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--keep", help="keep the tree and page in this folder")
    parser.add_argument("tool")
    parser.add_argument("make_tree")
    args = parser.parse_args()
    browser.skip_without_browser()
    work = args.keep or tempfile.mkdtemp(prefix="foldtally-page-bench-")
    try:
        root = os.path.join(work, "million")
        if not os.path.isdir(root):
            root, entries = make_tree(work, args.make_tree)
        else:
            entries = int(subprocess.run(["sh", "-c", "find '%s' | wc -l" % root], check=True,
                                         capture_output=True).stdout) - 1
        page = os.path.join(work, "million.html")
        started = time.monotonic()
        subprocess.run([args.tool, "--format=html", "--symlinks", "--size", "--createtime",
                        "--modifiedtime", "--du", "-o", page, root], check=True)
        written = time.monotonic() - started
        size = os.path.getsize(page)
        runs = [one_run(page) for _ in range(args.reps)]
        print("page of %d entries, all columns: %d bytes, %.1f bytes an entry, written in %.2f s"
              % (entries, size, size / entries, written))
        print("chromium: %s" % subprocess.run([browser.find_tools()[0], "--version"],
                                               capture_output=True, text=True).stdout.strip())
        print()
        print("| in headless Chromium | median (ms) | runs (ms) | target (ms) |")
        print("|---|---|---|---|")
        labels = {"shown": "tree first shown, from the start of the load",
                  "unfold": "a folder of 100,000 entries unfolded (click to painted)",
                  "search": "first results of a search over all names (\"file-0999\")",
                  "glob": "first results of a glob over all names (\"*.jpg\")",
                  "map": "the root's size map drawn",
                  "map-wide": "the size map of the folder of 100,000 entries"}
        verdicts = []
        for key, label in labels.items():
            values = [r[key] for r in runs]
            median = statistics.median(values)
            print("| %s | %.0f | %s | %d |" % (label, median, ", ".join("%.0f" % v for v in values),
                                               TARGETS[key]))
            verdicts.append("%s %s: %.0f ms (target %d)" % (
                "PASS" if median <= TARGETS[key] else "FAIL", key, median, TARGETS[key]))
        print()
        print("whole searches: \"file-0999\" %d matches in %.0f ms, \"*.jpg\" %d matches in %.0f ms"
              % (runs[0]["search-count"], statistics.median(r["search-all"] for r in runs),
                 runs[0]["glob-count"], statistics.median(r["glob-all"] for r in runs)))
        for line in verdicts:
            print(line)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
