#!/usr/bin/env python3
"""Takes the pictures of the page form for the README: a listing page of a
small home-like tree made here, in headless Chromium, light, dark and its
size map, as docs/page-light.png, docs/page-dark.png and docs/page-map.png.

Usage: scripts/page-screenshots.py FOLDTALLY_LIST [OUTPUT_FOLDER]"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "viewer"))
import browser  # noqa: E402

MB = 1000000


def make_home(root):
    rng = random.Random(7)
    files = {
        "Documents/taxes-2026.pdf": 2 * MB, "Documents/letter.odt": 40000,
        "Documents/notes.md": 3200, "Documents/recipes.txt": 900,
        "Music/Bach - Goldberg Variations/01 Aria.flac": 28 * MB,
        "Music/Bach - Goldberg Variations/02 Variatio 1.flac": 14 * MB,
        "Music/Bach - Goldberg Variations/03 Variatio 2.flac": 12 * MB,
        "Videos/holiday.mp4": 420 * MB, "Videos/talk.webm": 160 * MB,
        "Archives/photos-2024.tar.gz": 230 * MB, "Archives/old-site.zip": 35 * MB,
        "src/foldtally/listing/TreeWalk.cpp": 41000, "src/foldtally/listing/TreeWalk.h": 6000,
        "src/foldtally/viewer/viewer.js": 52000, "src/foldtally/README.md": 30000,
        ".bashrc": 3700,
    }
    for k in range(40):
        files["Pictures/2026/IMG_%04d.jpg" % (4100 + k)] = rng.randint(2 * MB, 9 * MB)
    for k in range(12):
        files["Pictures/scans/scan-%02d.png" % k] = rng.randint(300000, 1500000)
    for path, size in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.truncate(size)
        os.utime(full, (1767000000 + rng.randint(0, 20000000),) * 2)
    os.symlink("Pictures/2026", os.path.join(root, "latest-photos"))


def main():
    tool = os.path.abspath(sys.argv[1])
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "docs")
    browser.skip_without_browser()
    work = tempfile.mkdtemp(prefix="foldtally-shots-")
    try:
        root = os.path.join(work, "home")
        make_home(root)
        page = os.path.join(work, "home.html")
        subprocess.run([tool, "--format=html", "--symlinks", "--size", "--modifiedtime", "--du",
                        "--dirsfirst", "--sort=name", "-o", page, "home"], check=True,
                       cwd=work, env=dict(os.environ, TZ="UTC"))
        for name, dark, show in (("page-light", False, "tree"), ("page-dark", True, "tree"),
                                 ("page-map", False, "map")):
            b = browser.Browser(dark=dark, width=1100, height=640)
            try:
                b.open(page)
                b.js("""const t = window.foldtally.tree, l = window.foldtally.listing;
                    for (const name of ['Pictures', 'src', 'foldtally', 'Music'])
                      t.unfold(Array.from(t.rows).findIndex(i => l.names[i] === name));
                    t.cursor = Array.from(t.rows).findIndex(i => l.names[i] === 'foldtally');
                    t.render();""")
                if show == "map":
                    b.js("window.foldtally.tree.cursor = 0; window.foldtally.showMap()")
                else:
                    box = b.driver.find_element("css selector", "#ft-search")
                    if dark:
                        box.send_keys("*.flac")
                        b.wait_for("document.documentElement.dataset.search === 'done'")
                b.driver.save_screenshot(os.path.join(out, name + ".png"))
            finally:
                b.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
