"""The page form in a real browser: pages that foldtally-list writes of small
trees made here, opened from file:// in headless Chromium and used as a
person would (clicks, keys, typing), checked against the file system."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import fnmatch  # noqa: E402
import hashlib  # noqa: E402
import re  # noqa: E402

LIST = os.environ.get("FOLDTALLY_LIST", "foldtally-list")
DIFF = os.environ.get("FOLDTALLY_DIFF", "foldtally-diff")
HOSTILE = b"</script><img src=x onerror=alert(1)>"

# Run before the page's own script: any alert, or a script run from a name,
# is counted.
HOOKS = """
window.__alerts = 0;
window.alert = function () { window.__alerts++; };
window.confirm = window.prompt = window.alert;
"""


def shown(name):
    """A name as the page shows it: invalid bytes as U+FFFD, control
    characters as C escapes."""
    text = name.decode("utf-8", "replace")
    out = []
    for c in text:
        if c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif c == "\r":
            out.append("\\r")
        elif ord(c) < 0x20 or ord(c) == 0x7f:
            out.append("\\x%02x" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def walk(root, symlinks=True):
    """The entries below root in the listing's order (the directory's own,
    each entry then those below it): (depth, path bytes, kind)."""
    entries = []

    def visit(folder, depth, prefix):
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                if not symlinks:
                    continue
                kind = "link"
            elif stat.S_ISDIR(st.st_mode):
                kind = "dir"
            else:
                kind = "file"
            entries.append((depth, prefix + name, kind))
            if kind == "dir":
                visit(path, depth + 1, prefix + name + b"/")

    visit(root, 0, b"")
    return entries


def make_tree(root, files):
    """Makes the files {relative path bytes: content bytes or ('link', target)}."""
    for path, content in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if content is None:
            os.makedirs(full, exist_ok=True)
        elif isinstance(content, tuple):
            os.symlink(content[1], full)
        else:
            with open(full, "wb") as f:
                f.write(content)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="foldtally-page-")
        cls.root = os.path.join(cls.dir.encode(), b"tree")
        os.makedirs(cls.root)
        make_tree(cls.root, {
            b"docs/report.txt": b"x" * 3000,
            b"docs/notes.md": b"y" * 20,
            b"docs/deep/er/photo.JPG": b"z" * 50000,
            b"pics/a.jpg": b"j" * 120000,
            b"pics/b.jpeg": b"j" * 7000,
            b"pics/c.png": b"p" * 900,
            b"bad\xff\xfename": b"",
            b"line\nfeed\ttab": b"q",
            b"<": None,
            b"</script><img src=x onerror=alert(1)>": b"h",
            b"<b>x<": None,
            b"<b>x</b>": b"b",
            b"link-to-docs": ("link", "docs"),
            b"evil-link": ("link", HOSTILE.decode()),
            b"empty": None,
        })
        # A second name of a.jpg: counted once in the totals and the map.
        os.link(os.path.join(cls.root, b"pics/a.jpg"), os.path.join(cls.root, b"pics/a-again.jpg"))
        # Modification times that differ, for the sort by them.
        for k, (depth, path, kind) in enumerate(walk(cls.root)):
            if kind != "link":
                os.utime(os.path.join(cls.root, path), (1700000000 + 7919 * k % 1000,) * 2)
        cls.page = os.path.join(cls.dir, "tree.html")
        subprocess.run([LIST, "--format=html", "--symlinks", "--size", "--createtime",
                        "--modifiedtime", "-o", cls.page, cls.root], check=True)
        cls.browser = browser.Browser()
        cls.browser.open(cls.page, HOOKS)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        # Each test starts from the page as it opens: what one test folds,
        # sorts or searches (and the folders it leaves open inside folded
        # ones) is not the next one's.
        self.browser.reload()

    def js(self, script, *args):
        return self.browser.js(script, *args)

    def rows(self):
        """The rows shown, in order: (level, name text, expanded or None)."""
        return self.js("""
            return Array.from(document.querySelectorAll('.ft-entry'))
              .filter(r => !r.hidden && r.dataset.row !== undefined)
              .sort((a, b) => a.dataset.row - b.dataset.row)
              .map(r => [Number(r.getAttribute('aria-level')),
                         r.querySelector('.ft-text').firstChild ? r.querySelector('.ft-text')
                           .childNodes[0].textContent : '',
                         r.getAttribute('aria-expanded')]);""")

    def row_names(self):
        return self.js("""
            return Array.from(document.querySelectorAll('.ft-entry'))
              .filter(r => !r.hidden && r.dataset.row !== undefined)
              .sort((a, b) => a.dataset.row - b.dataset.row)
              .map(r => [Number(r.getAttribute('aria-level')), r.dataset.entry,
                         r.getAttribute('aria-expanded')]);""")

    def name_of_row(self, element):
        return element.find_element("css selector", ".ft-text").text

    def test_rows_are_the_tree_once_all_is_unfolded_by_clicks(self):
        from selenium.webdriver.common.by import By
        expected = walk(self.root)
        # The root's first level is open: its own entries.
        first = [shown(path.rsplit(b"/", 1)[-1]) for depth, path, kind in expected if depth == 0]
        shown_rows = self.js("""return window.foldtally.tree.rows.length""")
        self.assertEqual(shown_rows, len(first))
        # Click every closed folder until none is left.
        while True:
            closed = self.browser.driver.find_elements(
                By.CSS_SELECTOR, '.ft-entry:not([hidden])[aria-expanded="false"]')
            if not closed:
                break
            closed[0].click()
        got = self.js("""
            const t = window.foldtally.tree, l = window.foldtally.listing;
            return Array.from(t.rows).map(i => [l.depth[i], l.pathOf(i)]);""")
        want = [[depth, "/".join(shown(p) for p in path.split(b"/"))]
                for depth, path, kind in expected]
        self.assertEqual(got, [[d, p.replace("\\n", "\n").replace("\\t", "\t")] for d, p in want])
        # What the rows show of each name, one on screen per entry.
        texts = [e.text for e in self.browser.driver.find_elements(
            By.CSS_SELECTOR, ".ft-entry:not([hidden]) .ft-text")]
        names = []
        for depth, path, kind in expected:
            name = shown(path.rsplit(b"/", 1)[-1])
            if kind == "link":
                name += " \u2192 " + shown(os.readlink(os.path.join(self.root, path)))
            names.append(name)
        self.assertEqual(sorted(texts), sorted(names))
        self.assertEqual(self.js("return window.__alerts"), 0)

    def test_hostile_names_are_text(self):
        self.assertEqual(self.js("return window.__alerts"), 0)
        self.assertEqual(self.js("return document.querySelectorAll('img, b').length"), 0)
        texts = self.js("""return Array.from(document.querySelectorAll('.ft-text'))
                           .map(e => e.textContent)""")
        self.assertIn("evil-link \u2192 " + HOSTILE.decode(), texts)
        self.assertIn("<b>x<", texts)
        self.assertIn("bad\ufffd\ufffdname", texts)
        self.assertIn("line\\nfeed\\ttab", texts)
        # The escapes are marked apart from the name's own characters.
        self.assertEqual(self.js("""return Array.from(document.querySelectorAll(
            '.ft-control')).map(e => e.textContent).sort()"""), ["\\n", "\\t"])

    def test_the_exact_bytes_stay_in_the_data(self):
        # The page's data holds the name's bytes as they are: the viewer's
        # decoding replaces them, the bytes in the pieces do not.
        got = self.js("""
            const pieces = document.querySelectorAll('script.ft-piece');
            return Promise.all(Array.from(pieces).map(p => new Response(
              new Blob([Uint8Array.from(atob(p.textContent), c => c.charCodeAt(0))]).stream()
              .pipeThrough(new DecompressionStream('deflate-raw'))).arrayBuffer()))
              .then(all => all.map(b => Array.from(new Uint8Array(b))));""")
        raw = b"".join(bytes(b) for b in got)
        self.assertIn(b"bad\xff\xfename\0", raw)
        self.assertIn(HOSTILE + b"\0", raw)

    def test_header_totals_are_those_of_du(self):
        facts = self.js("""const o = {}; document.querySelectorAll('#ft-facts dd')
                           .forEach(d => { o[d.dataset.key] = d.title || d.textContent; });
                           return o;""")
        entries = walk(self.root)
        self.assertEqual(int(facts["entries"].replace(",", "")), len(entries))
        self.assertEqual(int(facts["folders"]), sum(1 for e in entries if e[2] == "dir"))
        self.assertEqual(int(facts["links"]), sum(1 for e in entries if e[2] == "link"))
        du = subprocess.run(["du", "-s", "-B1", "--apparent-size", self.root],
                            capture_output=True, check=True).stdout.split()[0]
        self.assertEqual(facts["size"], "{:,} bytes".format(int(du)))
        du = subprocess.run(["du", "-s", "-B1", self.root],
                            capture_output=True, check=True).stdout.split()[0]
        self.assertEqual(facts["disk"], "{:,} bytes".format(int(du)))

    def test_values_are_those_of_the_text_listing(self):
        # The text form of the same tree, in the same order, is the oracle
        # of what each row's columns show (both in this process's zone).
        text = subprocess.run([LIST, "--symlinks", "--size", "--createtime", "--modifiedtime",
                               self.root], capture_output=True, check=True).stdout.decode(
                                   "utf-8", "replace")
        want = [list(m) for m in re.findall(
            r"(\S+ octets|\S+ Ko|\S+ Mo|SYMLINK|\?) \t\t\tCT:(.{24})\t\t\tMT:(.{24})\n", text)]
        b = browser.Browser(height=2000)
        try:
            b.open(self.page)
            b.js("""const t = window.foldtally.tree;
                    for (let at = 0; at < t.rows.length; at++) t.unfold(at);""")
            got = b.js("""return Array.from(document.querySelectorAll('.ft-entry'))
                .filter(r => !r.hidden && r.dataset.row !== undefined)
                .sort((a, b) => a.dataset.row - b.dataset.row)
                .map(r => ['size', 'created', 'modified'].map(
                  k => r.querySelector('.ft-col-' + k).textContent));""")
            hover = b.js("""return Array.from(document.querySelectorAll('.ft-entry'))
                .filter(r => !r.hidden && r.dataset.row !== undefined)
                .map(r => [window.foldtally.listing.pathOf(Number(r.dataset.entry)),
                           r.querySelector('.ft-col-size').title]);""")
        finally:
            b.close()
        self.assertEqual(len(want), len(walk(self.root)))
        self.assertEqual(got, want)
        # The bytes on hover.
        sizes = {p: t for p, t in hover}
        self.assertEqual(sizes["docs/report.txt"], "3,000 bytes")
        self.assertEqual(sizes["pics/a.jpg"], "120,000 bytes")

    def test_keys_fold_and_unfold(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        tree = "window.foldtally.tree"
        viewport = self.browser.driver.find_element(By.CSS_SELECTOR, "#ft-viewport")
        # A click on a file's row gives the tree the keys (one on a folder
        # would fold or unfold it).
        files = [e for e in self.browser.driver.find_elements(
            By.CSS_SELECTOR, ".ft-entry:not([hidden])") if e.get_attribute("aria-expanded") is None]
        files[-1].click()
        self.browser.wait_for("document.activeElement === document.getElementById('ft-viewport')")
        viewport.send_keys(Keys.HOME)
        self.browser.wait_for(tree + ".cursor === 0")
        # Down to the folder "docs", then right opens it and left closes it.
        docs = self.js("""const l = window.foldtally.listing, t = window.foldtally.tree;
            return Array.from(t.rows).findIndex(i => l.names[i] === 'docs'
              && l.parent[i] === l.root);""")
        inside = len(os.listdir(os.path.join(self.root, b"docs")))
        for _ in range(docs):
            viewport.send_keys(Keys.ARROW_DOWN)
        self.browser.wait_for(tree + ".cursor === %d" % docs)
        before = self.js("return " + tree + ".rows.length")
        viewport.send_keys(Keys.ARROW_RIGHT)
        self.browser.wait_for(tree + ".rows.length === %d" % (before + inside))
        viewport.send_keys(Keys.ARROW_LEFT)
        self.browser.wait_for(tree + ".rows.length === %d" % before)
        viewport.send_keys(Keys.ENTER)
        self.browser.wait_for(tree + ".rows.length === %d" % (before + inside))
        viewport.send_keys(Keys.ENTER)
        self.browser.wait_for(tree + ".rows.length === %d" % before)
        viewport.send_keys(Keys.END)
        self.browser.wait_for(tree + ".cursor === %d" % (before - 1))

    def unfold_all(self):
        self.js("""const t = window.foldtally.tree;
            for (let at = 0; at < t.rows.length; at++) t.unfold(at);""")

    def shown_order(self):
        """Each folder's entries in the order the rows show them."""
        rows = self.js("""const t = window.foldtally.tree, l = window.foldtally.listing;
            return Array.from(t.rows).map(i => l.pathOf(i));""")
        order = {}
        for path in rows:
            parent, _, name = path.rpartition("/")
            order.setdefault(parent, []).append(name)
        return order

    def test_sorting_by_each_column_within_each_folder(self):
        from selenium.webdriver.common.by import By
        self.js("window.foldtally.showTree()")
        self.unfold_all()
        info = {}
        for depth, path, kind in walk(self.root):
            full = os.path.join(self.root, path)
            st = os.lstat(full)
            birth = int(subprocess.run(["stat", "-c", "%W", full], capture_output=True,
                                       check=True).stdout)
            key = "/".join(shown(p) for p in path.split(b"/")).replace("\\n", "\n")
            key = key.replace("\\t", "\t")
            info[key] = {"name": key.rpartition("/")[2], "size": st.st_size,
                         "modified": int(st.st_mtime),
                         "created": birth if birth > 0 else int(st.st_mtime)}

        def expected(key, down):
            order = {}
            for path in info:
                order.setdefault(path.rpartition("/")[0], []).append(path)
            for parent, paths in order.items():
                if key == "name":
                    paths.sort(key=lambda p: info[p]["name"].encode("utf-16-be"), reverse=down)
                else:
                    # Ties go by name, A to Z, either way.
                    paths.sort(key=lambda p: info[p]["name"].encode("utf-16-be"))
                    paths.sort(key=lambda p: info[p][key], reverse=down)
                order[parent] = [info[p]["name"] for p in paths]
            return order

        for column, first_down in (("name", False), ("size", True), ("created", False),
                                   ("modified", False)):
            button = self.browser.driver.find_element(
                By.CSS_SELECTOR, '.ft-heading button[data-key="%s"]' % column)
            for down in (first_down, not first_down):
                button.click()
                self.browser.wait_for(
                    "document.querySelector('.ft-heading [data-key=%s]').getAttribute("
                    "'aria-sort') === '%s'" % (column, "descending" if down else "ascending"))
                self.assertEqual(self.shown_order(), expected(column, down), (column, down))

    def search(self, text, match_case=False):
        box = self.browser.driver.find_element("css selector", "#ft-search")
        box.clear()
        case = self.browser.driver.find_element("css selector", "#ft-case")
        if case.is_selected() != match_case:
            case.click()
        box.send_keys(text)
        self.browser.wait_for("document.documentElement.dataset.search === 'done'")
        paths = self.js("""return Array.from(document.querySelectorAll('.ft-result .ft-path'))
                           .map(e => e.textContent)""")
        return paths, self.js("return document.getElementById('ft-count').textContent")

    def test_search_by_substring_and_glob(self):
        entries = walk(self.root)

        def oracle(match):
            return sorted("/".join(shown(p) for p in path.split(b"/"))
                          for depth, path, kind in entries
                          if match(path.rsplit(b"/", 1)[-1].decode("utf-8", "replace")))

        for query, match_case, match in (
                ("REPORT", False, lambda n: "report" in n.lower()),
                ("REPORT", True, lambda n: "REPORT" in n),
                ("o", False, lambda n: "o" in n.lower()),
                ("*.jp*g", False, lambda n: fnmatch.fnmatchcase(n.lower(), "*.jp*g")),
                ("*.JPG", True, lambda n: fnmatch.fnmatchcase(n, "*.JPG")),
                ("?.jp[eg]*", False, lambda n: fnmatch.fnmatchcase(n.lower(), "?.jp[eg]*")),
                ("[!a-c]*", False, lambda n: fnmatch.fnmatchcase(n.lower(), "[!a-c]*")),
                ("*<b>*", False, lambda n: "<b>" in n),
                ("nothing-like-it", False, lambda n: False)):
            got, count = self.search(query, match_case)
            want = oracle(match)
            self.assertEqual(sorted(got), want, query)
            self.assertTrue(count.startswith("%d match" % len(want)), (query, count))
        self.assertEqual(self.js("return window.__alerts"), 0)

    def test_a_result_clicked_is_revealed_in_the_tree(self):
        self.js("""const t = window.foldtally.tree;
            for (let at = t.rows.length - 1; at >= 0; at--) t.fold(at);""")
        self.search("photo")
        result = self.browser.driver.find_element("css selector", ".ft-result")
        result.click()
        self.browser.wait_for("""(function () {
            const t = window.foldtally.tree, l = window.foldtally.listing;
            return l.pathOf(t.rows[t.cursor]) === 'docs/deep/er/photo.JPG'; })()""")
        cursor = self.browser.driver.find_element("css selector", ".ft-entry.ft-cursor")
        self.assertEqual(cursor.find_element("css selector", ".ft-text").text, "photo.JPG")

    def test_size_map_tiles_have_their_share_of_the_size(self):
        from selenium.webdriver.common.by import By
        self.js("window.foldtally.tree.cursor = 0; window.foldtally.showTree();")
        self.browser.driver.find_element(By.CSS_SELECTOR, "#ft-show-map").click()
        self.browser.wait_for("document.querySelector('#ft-map .ft-tile')")
        tiles = self.js("""const m = document.getElementById('ft-map');
            const l = window.foldtally.listing;
            return Array.from(m.querySelectorAll('.ft-tile[data-depth="0"]')).map(t => {
              const r = t.getBoundingClientRect();
              return [t.dataset.entry === undefined ? null : l.pathOf(Number(t.dataset.entry)),
                      Number(t.dataset.value), r.width * r.height, r.width + r.height];
            }).concat([[null, 0, m.clientWidth * m.clientHeight, '']]);""")
        area = tiles.pop()[2]
        values = {}
        for depth, path, kind in walk(self.root):
            if depth == 0:
                du = subprocess.run(["du", "-s", "-b", os.path.join(self.root, path)],
                                    capture_output=True, check=True).stdout.split()[0]
                values[path.decode("utf-8", "replace")] = int(du)
        total = sum(v for v in values.values())
        self.assertEqual(sum(t[1] for t in tiles), total)
        for path, value, tile_area, sides in tiles:
            if path is not None:
                self.assertEqual(value, values[path], path)
            # Within 1 %, or the browser's 1/64 of a pixel on each edge.
            self.assertAlmostEqual(tile_area / area, value / total,
                                   delta=max(0.01 * value / total, sides / 32 / area),
                                   msg=(path, value, tile_area))
        # Into "pics" by a click, where a.jpg and its second name are one tile.
        self.browser.driver.find_element(
            By.XPATH, "//div[@id='ft-map']//div[@data-depth='0'][span[text()='pics']]").click()
        self.browser.wait_for("document.querySelector('#ft-crumbs strong').textContent === 'pics'")
        names = self.js("""return Array.from(document.querySelectorAll('#ft-map .ft-tile'))
                           .map(t => t.title.split('\\n')[0])""")
        # The first of the two names in the listing's order stands for both.
        first = next(path for depth, path, kind in walk(self.root)
                     if path in (b"pics/a.jpg", b"pics/a-again.jpg")).decode()
        self.assertEqual(sorted(names), sorted([first, "pics/b.jpeg", "pics/c.png"]))
        legend = self.js("""return Array.from(document.querySelectorAll('#ft-legend li'))
                            .map(e => e.textContent)""")
        self.assertEqual(legend, ["Images"])
        # Out again by the breadcrumb.
        self.browser.driver.find_element(By.CSS_SELECTOR, "#ft-crumbs button").click()
        self.browser.wait_for("!document.querySelector('#ft-crumbs strong') ||"
                              " document.querySelector('#ft-crumbs strong').textContent !== 'pics'")
        self.assertEqual(len(self.js("return Array.from(document.querySelectorAll("
                                     "'#ft-map .ft-tile[data-depth=\"0\"]'))")), len(tiles))
        self.js("window.foldtally.showTree()")

    def test_printing_gives_the_unfolded_tree_as_text(self):
        self.browser.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        try:
            self.js("window.dispatchEvent(new Event('beforeprint'))")
            self.browser.wait_for("document.getElementById('ft-print')")
            lines = self.js("""return Array.from(document.querySelectorAll('#ft-print tr'))
                               .map(r => Array.from(r.cells).map(c => c.textContent))""")
            self.assertEqual(len(lines), len(walk(self.root)))
            self.assertEqual(len(lines[0]), 4)
            self.assertEqual(self.js("""return getComputedStyle(document.querySelector(
                '.ft-main')).display"""), "none")
        finally:
            self.browser.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})


class SmallItemsAndDarkTest(unittest.TestCase):
    """A folder of many tiny files beside a large one, in a browser that
    prefers dark."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="foldtally-page-")
        root = os.path.join(self.dir, "many")
        os.makedirs(root)
        with open(os.path.join(root, "large.iso"), "wb") as f:
            f.truncate(50000000)
        for k in range(3000):
            with open(os.path.join(root, "tiny%d.txt" % k), "wb") as f:
                f.write(b"x")
        self.page = os.path.join(self.dir, "many.html")
        subprocess.run([LIST, "--format=html", "--size", "-o", self.page, root], check=True)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def background(self, dark):
        b = browser.Browser(dark=dark)
        try:
            b.open(self.page)
            b.js("window.foldtally.showMap()")
            b.wait_for("document.querySelector('#ft-map .ft-tile')")
            tiles = b.js("""return Array.from(document.querySelectorAll('#ft-map .ft-tile'))
                            .map(t => t.title.split('\\n')[0])""")
            colour = b.js("return getComputedStyle(document.body).backgroundColor")
            return tiles, colour
        finally:
            b.close()

    def test_tiny_items_are_lumped_and_dark_follows_the_system(self):
        tiles, light = self.background(False)
        self.assertEqual(tiles, ["large.iso", "3000 small items"])
        tiles, dark = self.background(True)

        def luminance(css):
            r, g, b = (int(v) for v in css[css.index("(") + 1:css.index(")")].split(",")[:3])
            return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255

        self.assertGreater(luminance(light), 0.8)
        self.assertLess(luminance(dark), 0.2)


class SplitIntoDataFilesTest(unittest.TestCase):
    """A page whose data passes the threshold (lowered here) holds the first
    part and loads the rest from data files beside it."""

    def test_the_data_past_the_threshold_is_loaded_from_data_files(self):
        work = tempfile.mkdtemp(prefix="foldtally-page-")
        try:
            root = os.path.join(work, "wide")
            for d in range(4):
                os.makedirs(os.path.join(root, "d%d" % d))
                for k in range(6000):
                    open(os.path.join(root, "d%d" % d, "file-%05d" % k), "w").close()
            page = os.path.join(work, "wide page#1.html")
            env = dict(os.environ, FOLDTALLY_PAGE_SPLIT_BYTES="10000")
            subprocess.run([LIST, "--format=html", "-o", page, root], check=True, env=env)
            folder = os.path.join(work, "wide page#1.data")
            files = sorted(os.listdir(folder))
            self.assertGreaterEqual(len(files), 2)
            self.assertTrue(all(name.endswith(".js") for name in files))
            b = browser.Browser()
            try:
                b.open(page)
                count = b.js("return window.foldtally.listing.count")
                self.assertEqual(count, len(walk(root.encode())))
                # Every entry once, in the listing's order.
                b.js("""const t = window.foldtally.tree;
                        for (let at = t.rows.length - 1; at >= 0; at--) t.unfold(at);""")
                got = b.js("""const t = window.foldtally.tree, l = window.foldtally.listing;
                              return Array.from(t.rows).map(i => l.pathOf(i));""")
                self.assertEqual(got, [p.decode() for d, p, k in walk(root.encode())])
            finally:
                b.close()
            # Without the lowered threshold, the page holds it all.
            subprocess.run([LIST, "--format=html", "-o", os.path.join(work, "whole.html"), root],
                           check=True)
            self.assertFalse(os.path.exists(os.path.join(work, "whole.data")))
            # Data files that cannot be made fail the listing, and no page
            # is left behind.
            with open(os.path.join(work, "blocked.data"), "w") as f:
                f.write("in the way")
            run = subprocess.run([LIST, "--format=html", "-o", os.path.join(work, "blocked.html"),
                                  root], env=env, capture_output=True)
            self.assertEqual(run.returncode, 1)
            # The message names the folder that could not be made.
            self.assertIn(("'%s'" % os.path.join(work, "blocked.data")).encode(), run.stderr)
            self.assertNotIn(b"blocked.html", run.stderr)
            self.assertFalse(os.path.exists(os.path.join(work, "blocked.html")))
        finally:
            shutil.rmtree(work, ignore_errors=True)


class FolderTotalsTest(unittest.TestCase):
    """The folders' totals come after the records they add up (a file of
    several links counted once in each folder), in a page whose data is
    split into data files, written on several threads."""

    def test_every_folder_total_is_that_of_du(self):
        work = tempfile.mkdtemp(prefix="foldtally-page-")
        try:
            root = os.path.join(work, "linked")
            files = {}
            # Long names that compress little, for data of several pieces.
            for d in range(3):
                for e in range(4):
                    for k in range(300):
                        name = hashlib.sha256(b"%d %d %d" % (d, e, k)).hexdigest()
                        files["d%d/e%d/f%03d-%s" % (d, e, k, name)] = b"x" * (k * 7 % 1500)
            files["d0/e0/deep/er/most/m"] = b"m" * 9000
            files["lone/empty"] = None
            make_tree(root.encode(), {p.encode(): c for p, c in files.items()})
            # One file of five names: twice in one folder, in folders apart,
            # deep below one of them, and in the listed folder itself.
            def named(folder, k):
                return next(os.path.join(root, folder, n)
                            for n in os.listdir(os.path.join(root, folder))
                            if n.startswith("f%03d-" % k))
            first = named("d0/e1", 5)
            with open(first, "wb") as f:
                f.write(b"L" * 70000)
            for other in ["d0/e1/again", "d2/e3/f005-too", "d0/e0/deep/er/most/l", "top-l"]:
                os.link(first, os.path.join(root, other))
            os.link(named("d1/e2", 100), os.path.join(root, "d1/e0/too"))
            page = os.path.join(work, "linked.html")
            env = dict(os.environ, FOLDTALLY_PAGE_SPLIT_BYTES="100000")
            subprocess.run([LIST, "--format=html", "--du", "-j", "4", "-o", page, root],
                           check=True, env=env)
            self.assertGreaterEqual(len(os.listdir(os.path.join(work, "linked.data"))), 2)
            b = browser.Browser()
            try:
                b.open(page)
                got = b.js("""const l = window.foldtally.listing, o = {};
                              for (let i = 0; i < l.count; i++) {
                                if ((l.flags[i] & 7) === 1)
                                  o[l.pathOf(i)] = [l.total[i], l.totalDisk[i]];
                              }
                              o[''] = [l.totals.total_size, l.totals.total_disk];
                              return o;""")
            finally:
                b.close()
            folders = [p.decode() for d, p, k in walk(root.encode()) if k == "dir"] + [""]
            self.assertEqual(sorted(got), sorted(folders))
            for path in folders:
                where = os.path.join(root, path)
                size = subprocess.run(["du", "-s", "-b", where], capture_output=True,
                                      check=True).stdout.split()[0]
                disk = subprocess.run(["du", "-s", "-B1", where], capture_output=True,
                                      check=True).stdout.split()[0]
                self.assertEqual(got[path], [int(size), int(disk)], path)
        finally:
            shutil.rmtree(work, ignore_errors=True)


class ChangesPageTest(unittest.TestCase):
    """foldtally-diff's page: a listing of a folder, then changes made to it
    here, compared with the folder as it is."""

    def test_the_changes_marked_filtered_and_mapped(self):
        from selenium.webdriver.common.by import By
        work = tempfile.mkdtemp(prefix="foldtally-page-")
        b = None
        try:
            root = os.path.join(work, "album")
            make_tree(root.encode(), {
                b"keep.txt": b"k", b"grow.bin": b"g" * 1000, b"gone.txt": b"d" * 10,
                b"old/moving.jpg": b"m" * 4000, b"sub/deep/also-gone": b"x",
            })
            before = os.path.join(work, "before.jsonl")
            subprocess.run([LIST, "--format=jsonl", "-o", before, root], check=True)
            with open(os.path.join(root, "grow.bin"), "ab") as f:
                f.write(b"g" * 5000)
            os.remove(os.path.join(root, "gone.txt"))
            os.remove(os.path.join(root, "sub/deep/also-gone"))
            os.makedirs(os.path.join(root, "new"))
            os.rename(os.path.join(root, "old/moving.jpg"), os.path.join(root, "new/moved.jpg"))
            make_tree(root.encode(), {b"added/" + HOSTILE[2:].replace(b"/", b"-"): b"h" * 300,
                                      b"added/<b>x<": b"b" * 30000})
            page = os.path.join(work, "changes.html")
            run = subprocess.run([DIFF, "--format=html", before, root, "-o", page])
            self.assertEqual(run.returncode, 1)  # they differ
            want = {("M", "grow.bin"), ("D", "gone.txt"), ("D", "sub/deep/also-gone"),
                    ("R", "new/moved.jpg"), ("A", "new"), ("A", "added"),
                    ("A", "added/" + HOSTILE[2:].replace(b"/", b"-").decode()),
                    ("A", "added/<b>x<")}
            b = browser.Browser()
            b.open(page, HOOKS)

            def marked():
                rows = b.js("""const t = window.foldtally.tree, l = window.foldtally.listing;
                    return Array.from(t.rows).map(i => [l.changes.mark[i], l.pathOf(i)]);""")
                return {(m, p) for m, p in rows if m}, [p for m, p in rows]

            got, paths = marked()
            self.assertEqual(got, want)
            # The folders on the way are there, unmarked; the move shows
            # whence it came.
            self.assertIn("sub/deep", paths)
            texts = [e.text for e in b.driver.find_elements(By.CSS_SELECTOR, ".ft-entry .ft-text")]
            self.assertIn("moved.jpg \u2190 old/moving.jpg", texts)
            self.assertIn("<b>x<", texts)
            cells = b.js("""const t = window.foldtally.tree, l = window.foldtally.listing;
                const i = Array.from(t.rows).find(i => l.pathOf(i) === 'grow.bin');
                return ['change', 'oldsize', 'newsize'].map(k => t.cellText(i, k));""")
            self.assertEqual(cells, ["M", "1000 octets", "6 Ko"])
            # Only the removed ones, then all but them.
            for letter in "AMR":
                b.driver.find_element(By.CSS_SELECTOR, "#ft-filter-" + letter).click()
            got, paths = marked()
            self.assertEqual(got, {c for c in want if c[0] == "D"})
            self.assertNotIn("added", paths)
            for letter in "AMRD":
                b.driver.find_element(By.CSS_SELECTOR, "#ft-filter-" + letter).click()
            got, paths = marked()
            self.assertEqual(got, {c for c in want if c[0] != "D"})
            # The map of what grew: each tile the bytes it gained.
            # The cursor on an entry of the root's: the root's map.
            b.js("""const t = window.foldtally.tree, l = window.foldtally.listing;
                t.cursor = Array.from(t.rows).findIndex(i => l.pathOf(i) === 'grow.bin');""")
            b.driver.find_element(By.CSS_SELECTOR, "#ft-show-map").click()
            b.wait_for("document.querySelector('#ft-map .ft-tile')")
            tiles = b.js("""const l = window.foldtally.listing;
                return Array.from(document.querySelectorAll('#ft-map .ft-tile[data-depth="0"]'))
                  .map(t => [l.pathOf(Number(t.dataset.entry)), Number(t.dataset.value)]);""")
            # (A move grows nothing: "new" holds only the moved file.)
            self.assertEqual(dict(tiles), {"added": 30300, "grow.bin": 5000})
            self.assertEqual(b.js("return window.__alerts"), 0)
        finally:
            if b is not None:
                b.close()
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    browser.skip_without_browser()
    unittest.main()
