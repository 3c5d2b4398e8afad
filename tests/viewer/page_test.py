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

LIST = os.environ.get("FOLDTALLY_LIST", "foldtally-list")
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
        cls.page = os.path.join(cls.dir, "tree.html")
        subprocess.run([LIST, "--format=html", "--symlinks", "--size", "--createtime",
                        "--modifiedtime", "-o", cls.page, cls.root], check=True)
        cls.browser = browser.Browser()
        cls.browser.open(cls.page, HOOKS)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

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
        self.assertEqual(int(facts["entries"]), len(entries))
        self.assertEqual(int(facts["folders"]), sum(1 for e in entries if e[2] == "dir"))
        self.assertEqual(int(facts["links"]), sum(1 for e in entries if e[2] == "link"))
        du = subprocess.run(["du", "-s", "-B1", "--apparent-size", self.root],
                            capture_output=True, check=True).stdout.split()[0]
        self.assertEqual(facts["size"], "{:,} bytes".format(int(du)))
        du = subprocess.run(["du", "-s", "-B1", self.root],
                            capture_output=True, check=True).stdout.split()[0]
        self.assertEqual(facts["disk"], "{:,} bytes".format(int(du)))

    def test_keys_fold_and_unfold(self):
        from selenium.webdriver.common.keys import Keys
        tree = "window.foldtally.tree"
        viewport = self.browser.driver.find_element("css selector", "#ft-viewport")
        viewport.click()
        viewport.send_keys(Keys.HOME)
        self.browser.wait_for(tree + ".cursor === 0")
        # Down to the folder "docs", then right opens it and left closes it.
        docs = self.js("""const l = window.foldtally.listing, t = window.foldtally.tree;
            return Array.from(t.rows).findIndex(i => l.names[i] === 'docs'
              && l.parent[i] === l.root);""")
        self.js(tree + ".fold(arguments[0])", docs)
        for _ in range(docs):
            viewport.send_keys(Keys.ARROW_DOWN)
        self.browser.wait_for(tree + ".cursor === %d" % docs)
        before = self.js("return " + tree + ".rows.length")
        viewport.send_keys(Keys.ARROW_RIGHT)
        self.browser.wait_for(tree + ".rows.length === %d" % (before + 3))
        viewport.send_keys(Keys.ARROW_LEFT)
        self.browser.wait_for(tree + ".rows.length === %d" % before)
        viewport.send_keys(Keys.ENTER)
        self.browser.wait_for(tree + ".rows.length === %d" % (before + 3))
        viewport.send_keys(Keys.ENTER)
        self.browser.wait_for(tree + ".rows.length === %d" % before)
        viewport.send_keys(Keys.END)
        self.browser.wait_for(tree + ".cursor === %d" % (before - 1))


if __name__ == "__main__":
    browser.skip_without_browser()
    unittest.main()
