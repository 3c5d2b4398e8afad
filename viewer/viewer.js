/* The viewer of a listing written as a page by foldtally-list: it reads the
 * page's data (the header, the pieces of the record stream, the totals; see
 * docs/html.md) and shows the tree, a search and a size map. Names are data:
 * they reach the page only as text (textContent), never as markup. */
(function () {
  "use strict";

  // The flags byte of an entry (its kind in the low three bits).
  var FLAG_NO_DATA = 0x08;
  var FLAG_ERROR = 0x10;
  var FLAG_TARGET = 0x20;
  var FLAG_LINKED = 0x40;
  var KIND_DIR = 1;
  var KIND_LINK = 2;
  var COLUMN_COUNT = 11;
  var ROW_HEIGHT = 22;

  function mark(name) {
    if (window.performance && performance.mark) {
      performance.mark(name);
    }
  }

  // Marks the time once what was just done is on the screen: at the frame
  // after the next one starts.
  function markPainted(name) {
    requestAnimationFrame(function () {
      setTimeout(function () {
        mark(name);
      }, 0);
    });
  }

  // ---- Reading the data ----

  function base64Bytes(text) {
    if (typeof Uint8Array.fromBase64 === "function") {
      return Uint8Array.fromBase64(text);
    }
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) {
      bytes[i] = binary.charCodeAt(i);
    }
    return bytes;
  }

  function inflate(bytes) {
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    return new Response(stream).arrayBuffer().then(function (buffer) {
      return new Uint8Array(buffer);
    });
  }

  function Reader(bytes, start, end) {
    this.bytes = bytes;
    this.at = start;
    this.end = end;
  }

  Reader.prototype.varint = function () {
    var bytes = this.bytes;
    var b = bytes[this.at++];
    if (b < 0x80) {
      return b;
    }
    var value = b & 0x7f;
    var scale = 0x80;
    do {
      b = bytes[this.at++];
      value += (b & 0x7f) * scale;
      scale *= 0x80;
    } while (b >= 0x80);
    return value;
  };

  // A varint as exact decimal digits, for numbers that may pass 2^53.
  Reader.prototype.bigVarint = function () {
    var value = BigInt(0);
    var shift = BigInt(0);
    var b;
    do {
      b = this.bytes[this.at++];
      value |= BigInt(b & 0x7f) << shift;
      shift += BigInt(7);
    } while (b >= 0x80);
    return value.toString();
  };

  Reader.prototype.signed = function () {
    var v = this.varint();
    return v % 2 === 1 ? -(v + 1) / 2 : v / 2;
  };

  var decoder = new TextDecoder("utf-8");

  // The texts of a column of NUL-ended texts.
  function texts(reader) {
    if (reader.at === reader.end) {
      return [];
    }
    var all = decoder.decode(reader.bytes.subarray(reader.at, reader.end - 1));
    return all.split("\0");
  }

  function Listing(header, totals) {
    this.header = header;
    this.totals = totals;
    this.count = 0;
    this.capacity = 0;
    this.depth = null;
    this.flags = null;
    this.names = [];
    this.size = null;
    this.disk = null;
    this.modified = null;
    this.created = null;
    this.total = null;
    this.totalDisk = null;
    // The folders' totals in the order the folders end (each after all
    // below it), as the pieces bring them: size, disk use.
    this.ended = [];
    this.linkKey = new Map();
    this.target = new Map();
    this.error = new Map();
  }

  Listing.prototype.reserve = function (count) {
    var capacity = Math.max(count, 16);
    function grow(old, Type) {
      var fresh = new Type(capacity);
      if (old) {
        fresh.set(old.subarray(0, Math.min(old.length, capacity)));
      }
      return fresh;
    }
    this.depth = grow(this.depth, Uint16Array);
    this.flags = grow(this.flags, Uint8Array);
    this.size = grow(this.size, Float64Array);
    this.disk = grow(this.disk, Float64Array);
    this.modified = grow(this.modified, Float64Array);
    this.created = grow(this.created, Float64Array);
    this.total = grow(this.total, Float64Array);
    this.totalDisk = grow(this.totalDisk, Float64Array);
    this.capacity = capacity;
  };

  Listing.prototype.addPiece = function (bytes) {
    var head = new Reader(bytes, 0, bytes.length);
    var count = head.varint();
    var columnCount = head.varint();
    var lengths = [];
    for (var c = 0; c < columnCount; c++) {
      lengths.push(head.varint());
    }
    var columns = [];
    var at = head.at;
    for (c = 0; c < COLUMN_COUNT; c++) {
      var length = c < columnCount ? lengths[c] : 0;
      columns.push(new Reader(bytes, at, at + length));
      at += length;
    }
    if (this.count + count > this.capacity) {
      this.reserve(Math.max(this.count + count, this.capacity * 2));
    }
    var depthColumn = columns[0];
    var flagsColumn = columns[1];
    var names = texts(columns[2]);
    var sizes = columns[3];
    var disks = columns[4];
    var modifiedColumn = columns[5];
    var createdColumn = columns[6];
    var links = columns[7];
    var targets = texts(columns[8]);
    var totals = columns[9];
    var errors = texts(columns[10]);
    var targetAt = 0;
    var errorAt = 0;
    var lastModified = 0;
    for (var i = 0; i < count; i++) {
      var index = this.count + i;
      this.depth[index] = depthColumn.varint();
      var flags = bytes[flagsColumn.at++];
      this.flags[index] = flags;
      this.names.push(names[i]);
      if (!(flags & FLAG_NO_DATA)) {
        this.size[index] = sizes.varint();
        this.disk[index] = disks.varint() * 512;
        lastModified += modifiedColumn.signed();
        this.modified[index] = lastModified;
        this.created[index] = lastModified + createdColumn.signed();
        if (flags & FLAG_LINKED) {
          this.linkKey.set(index, links.bigVarint() + ":" + links.bigVarint());
        }
        this.total[index] = this.size[index];
        this.totalDisk[index] = this.disk[index];
      }
      if (flags & FLAG_ERROR) {
        this.error.set(index, errors[errorAt++]);
      }
      if (flags & FLAG_TARGET) {
        this.target.set(index, targets[targetAt++]);
      }
    }
    while (totals.at < totals.end) {
      this.ended.push(totals.varint(), totals.varint() * 512);
    }
    this.count += count;
  };

  // Each folder with data gets its totals: the folders end in the order
  // their totals came, which is that of the listing with each folder put
  // after all below it.
  Listing.prototype.joinTotals = function () {
    var ended = this.ended;
    var next = 0;
    var total = this.total;
    var totalDisk = this.totalDisk;
    function end(folder) {
      total[folder] = ended[next++];
      totalDisk[folder] = ended[next++];
    }
    var open = new Int32Array(65536 + 1);
    var depth = this.depth;
    var top = 0;
    for (var i = 0; i < this.count; i++) {
      while (top > 0 && depth[open[top - 1]] >= depth[i]) {
        end(open[--top]);
      }
      if ((this.flags[i] & (7 | FLAG_NO_DATA)) === KIND_DIR) {
        open[top++] = i;
      }
    }
    while (top > 0) {
      end(open[--top]);
    }
    this.ended = null;
  };

  // The parent of every entry (the root is entry `count`) and the entries
  // of every folder, in the listing's order.
  Listing.prototype.link = function () {
    var n = this.count;
    var parent = new Int32Array(n);
    var childCount = new Int32Array(n + 1);
    var stack = new Int32Array(65536 + 1);
    stack[0] = n;
    for (var i = 0; i < n; i++) {
      var d = this.depth[i];
      var p = stack[d];
      parent[i] = p;
      childCount[p]++;
      if ((this.flags[i] & 7) === KIND_DIR) {
        stack[d + 1] = i;
      }
    }
    var start = new Int32Array(n + 2);
    for (i = 0; i <= n; i++) {
      start[i + 1] = start[i] + childCount[i];
    }
    var fill = start.slice(0, n + 1);
    var children = new Int32Array(n);
    for (i = 0; i < n; i++) {
      children[fill[parent[i]]++] = i;
    }
    this.parent = parent;
    this.childStart = start;
    this.children = children;
    this.listed = children.slice();
    this.root = n;
    this.depth = this.depth.subarray(0, n);
  };

  Listing.prototype.isFolder = function (i) {
    return i === this.root || (this.flags[i] & 7) === KIND_DIR;
  };

  Listing.prototype.childrenOf = function (i) {
    return this.children.subarray(this.childStart[i], this.childStart[i + 1]);
  };

  Listing.prototype.pathOf = function (i) {
    var parts = [];
    while (i !== this.root) {
      parts.push(this.names[i]);
      i = this.parent[i];
    }
    return parts.reverse().join("/");
  };

  // The pieces in the data files beside the page, in order: each file, run
  // as a script of the page's own, adds its pieces' base64 to
  // window.foldtallyPieces.
  function loadDataFiles(names) {
    window.foldtallyPieces = [];
    var loaded = Promise.resolve();
    names.forEach(function (name) {
      loaded = loaded.then(function () {
        return new Promise(function (resolve, reject) {
          var script = document.createElement("script");
          script.src = name.split("/").map(encodeURIComponent).join("/");
          script.onload = resolve;
          script.onerror = function () {
            reject(new Error("the data file " + name + " could not be read"));
          };
          document.head.appendChild(script);
        });
      });
    });
    return loaded.then(function () {
      var pieces = window.foldtallyPieces;
      delete window.foldtallyPieces;
      return pieces;
    });
  }

  // ---- A comparison's page: the changes (foldtally-diff --format=html) ----

  var CHANGE_LETTERS = {added: "A", removed: "D", changed: "M", moved: "R"};
  var KIND_OF_TYPE = {file: 0, dir: 1, link: 2, fifo: 3, socket: 4, "char": 5, block: 6,
    unknown: 7};

  // A side's modification time in whole seconds (its nanoseconds came as
  // text, which 64-bit floats would round), or null.
  function sideSeconds(side) {
    if (!side) {
      return null;
    }
    if (typeof side.mtime_ns === "string") {
      var digits = side.mtime_ns;
      var negative = digits[0] === "-";
      if (negative) {
        digits = digits.slice(1);
      }
      var whole = digits.length > 9 ? Number(digits.slice(0, -9)) : 0;
      var rest = digits.length > 9 ? digits.slice(-9) : digits;
      if (negative) {
        return Number(rest) > 0 ? -whole - 1 : -whole;
      }
      return whole;
    }
    return typeof side.mtime_s === "number" ? side.mtime_s : null;
  }

  // The changes' records read into a listing of the entries they name, the
  // folders above them added unmarked, in the tree's order.
  function readChanges(header) {
    var lines = document.getElementById("ft-changes").textContent.split("\n");
    var summary = {};
    var made = [];
    var byPath = new Map();
    var root = {children: []};
    function entryOf(path, name, parent) {
      var entry = byPath.get(path);
      if (!entry) {
        entry = {name: name, path: path, mark: "", kind: KIND_DIR, children: [], record: null};
        byPath.set(path, entry);
        parent.children.push(entry);
        made.push(entry);
      }
      return entry;
    }
    lines.forEach(function (line) {
      if (line === "") {
        return;
      }
      var record = JSON.parse(line.replace(/"mtime_ns":(-?\d+)/g, "\"mtime_ns\":\"$1\""));
      if (record.record === "summary") {
        summary = record;
        return;
      }
      var parts = record.path.split("/");
      var parent = root;
      for (var k = 0; k < parts.length - 1; k++) {
        parent = entryOf(parts.slice(0, k + 1).join("/"), parts[k], parent);
      }
      var entry = entryOf(record.path, parts[parts.length - 1], parent);
      var side = record["new"] || record.old;
      entry.mark = CHANGE_LETTERS[record.change] || "?";
      entry.kind = KIND_OF_TYPE[side.type] === undefined ? 7 : KIND_OF_TYPE[side.type];
      entry.record = record;
    });
    var data = new Listing(header, summary);
    var count = made.length;
    data.reserve(count);
    data.changes = {mark: [], record: []};
    data.movedFrom = new Map();
    data.oldSize = new Float64Array(count);
    data.oldTime = new Float64Array(count);
    // Each entry, then those below it.
    var order = [];
    var stack = root.children.slice().reverse().map(function (entry) {
      return [entry, 0];
    });
    while (stack.length) {
      var top = stack.pop();
      order.push(top);
      for (var c = top[0].children.length - 1; c >= 0; c--) {
        stack.push([top[0].children[c], top[1] + 1]);
      }
    }
    order.forEach(function (item, i) {
      var entry = item[0];
      var record = entry.record;
      data.depth[i] = item[1];
      data.flags[i] = entry.kind;
      data.names.push(entry.name);
      data.changes.mark.push(entry.mark);
      data.changes.record.push(record);
      var before = record && record.old;
      var after = record && record["new"];
      data.size[i] = after && typeof after.size === "number" ? after.size :
        before && typeof before.size === "number" ? before.size : 0;
      data.oldSize[i] = before && typeof before.size === "number" ? before.size : 0;
      data.modified[i] = sideSeconds(after || before) || 0;
      data.oldTime[i] = sideSeconds(before) || 0;
      data.created[i] = data.modified[i];
      // What grew: the size gained; a folder's, that of all below it.
      var grew = (after && typeof after.size === "number" ? after.size : 0) -
        (before && typeof before.size === "number" ? before.size : 0);
      data.total[i] = entry.kind === KIND_DIR ? 0 : Math.max(0, grew);
      var target = (after && after.target) || (before && before.target);
      if (target !== undefined) {
        data.target.set(i, target);
        data.flags[i] |= FLAG_TARGET;
      }
      if (record && record.old_path !== undefined) {
        data.movedFrom.set(i, record.old_path);
      }
    });
    data.count = count;
    data.link();
    for (var i = count - 1; i >= 0; i--) {
      if (data.parent[i] !== data.root) {
        data.total[data.parent[i]] += data.total[i];
      }
    }
    return data;
  }

  function readData() {
    var header = JSON.parse(document.getElementById("ft-header").textContent);
    if (header.words) {
      words = header.words;
    }
    if (document.getElementById("ft-changes")) {
      header.options = {};
      header.root = header["new"];
      return Promise.resolve(readChanges(header));
    }
    var totals = JSON.parse(document.getElementById("ft-totals").textContent);
    var result = new Listing(header, totals);
    result.reserve(totals.entries);
    var pieces = Array.prototype.map.call(document.querySelectorAll("script.ft-piece"),
      function (element) {
        return inflate(base64Bytes(element.textContent));
      });
    var parts = document.getElementById("ft-parts");
    var more = parts ? loadDataFiles(JSON.parse(parts.textContent)) : Promise.resolve([]);
    return more.then(function (texts) {
      return Promise.all(pieces.concat(texts.map(function (text) {
        return inflate(base64Bytes(text));
      })));
    }).then(function (all) {
      all.forEach(function (bytes) {
        result.addPiece(bytes);
      });
      result.joinTotals();
      result.link();
      return result;
    });
  }

  // ---- How values are shown: as the text listing shows them ----

  // The words the listing's columns use, from the page's header (the text
  // form's own): the size units, the link's size, what an unknown value
  // shows.
  var words = {units: [[1, " octets"], [1000, " Ko"], [1000000, " Mo"]], link_size: "SYMLINK",
    unknown_size: "?", unknown_time: "??? ??? ?? ??:??:?? ????"};

  // A size as the size column shows it: a unit taken only above 1000 of
  // the one below, the value truncated.
  function sizeText(size) {
    var units = words.units;
    for (var k = units.length - 1; k > 0; k--) {
      if (size > units[k][0]) {
        return Math.floor(size / units[k][0]) + units[k][1];
      }
    }
    return size + units[0][1];
  }

  var DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
    "Dec"];

  function two(n) {
    return n < 10 ? "0" + n : String(n);
  }

  // The C library's text of a local time: "Mon Jan  4 16:26:03 2027".
  function timeText(seconds) {
    var date = new Date(seconds * 1000);
    if (isNaN(date.getTime())) {
      return words.unknown_time;
    }
    var day = date.getDate();
    return DAYS[date.getDay()] + " " + MONTHS[date.getMonth()] + " " + (day < 10 ? " " : "") +
      day + " " + two(date.getHours()) + ":" + two(date.getMinutes()) + ":" +
      two(date.getSeconds()) + " " + date.getFullYear();
  }

  function groupedBytes(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",") + " bytes";
  }

  // The control characters of a name (line feeds, tabs, ...).
  // eslint-disable-next-line no-control-regex
  var CONTROLS = /[\u0000-\u001f\u007f]/g;

  function escapeOf(c) {
    var code = c.charCodeAt(0);
    return c === "\n" ? "\\n" : c === "\t" ? "\\t" : c === "\r" ? "\\r" :
      "\\x" + (code < 16 ? "0" : "") + code.toString(16);
  }

  // A name as one line of text: its control characters as C escapes ("\n").
  function visibleText(name) {
    return name.replace(CONTROLS, escapeOf);
  }

  // Fills `host` with a name as text, its control characters as C escapes
  // marked apart, so that they are seen and not taken for the name's own
  // backslashes.
  function putName(host, name) {
    CONTROLS.lastIndex = 0;
    if (!CONTROLS.test(name)) {
      host.textContent = name;
      return;
    }
    host.textContent = "";
    var at = 0;
    name.replace(CONTROLS, function (c, offset) {
      if (offset > at) {
        host.appendChild(document.createTextNode(name.slice(at, offset)));
      }
      host.appendChild(element("span", "ft-control", escapeOf(c)));
      at = offset + 1;
      return c;
    });
    if (at < name.length) {
      host.appendChild(document.createTextNode(name.slice(at)));
    }
  }

  function element(tag, className, text) {
    var made = document.createElement(tag);
    if (className) {
      made.className = className;
    }
    if (text !== undefined) {
      made.textContent = text;
    }
    return made;
  }

  // ---- The header ----

  function optionsText(options) {
    var words = [];
    if (!options.subdirs) {
      words.push("--no-subdirs");
    }
    ["symlinks", "size", "createtime", "modifiedtime", "du", "dirsfirst", "reverse"].forEach(
      function (name) {
        if (options[name]) {
          words.push("--" + name);
        }
      });
    if (options.sort && options.sort !== "none") {
      words.push("--sort=" + options.sort);
    }
    if (options.max_depth > 0) {
      words.push("--max-depth=" + options.max_depth);
    }
    if (options.one_file_system) {
      words.push("--one-file-system");
    }
    options.exclude.forEach(function (glob) {
      words.push("--exclude=" + glob);
    });
    if (options.exclude_caches) {
      words.push("--exclude-caches");
    }
    return words.length ? words.join(" ") : "(none)";
  }

  // A term and its value, kept together on one line of the header.
  function appendFact(facts, term, detail) {
    var pair = element("div", "ft-fact");
    pair.appendChild(term);
    pair.appendChild(detail);
    facts.appendChild(pair);
  }

  function buildChangesHeader(data) {
    var header = element("header", "ft-header");
    header.id = "ft-top";
    var title = element("h1", "ft-root", "Changes from " + visibleText(data.header.old) +
      " to " + visibleText(data.header["new"]));
    title.id = "ft-root";
    header.appendChild(title);
    document.title = title.textContent;
    var facts = element("dl", "ft-facts");
    facts.id = "ft-facts";
    var t = data.totals;
    [["added", "Added"], ["removed", "Removed"], ["changed", "Changed"], ["moved", "Moved"]]
      .forEach(function (pair) {
        var detail = element("dd", "", String(t[pair[0]] || 0));
        detail.dataset.key = pair[0];
        appendFact(facts, element("dt", "", pair[1]), detail);
      });
    if (typeof t.size_change === "number") {
      var change = element("dd", "", (t.size_change >= 0 ? "+" : "-") +
        sizeText(Math.abs(t.size_change)));
      change.title = groupedBytes(t.size_change);
      change.dataset.key = "size_change";
      appendFact(facts, element("dt", "", "Size change"), change);
    }
    header.appendChild(facts);
    return header;
  }

  // The marks to show, ticked in the bar.
  function buildFilters(bar, tree) {
    var holder = element("span", "ft-filters");
    holder.id = "ft-filters";
    var boxes = [];
    [["A", "added"], ["D", "removed"], ["M", "changed"], ["R", "moved"]].forEach(function (pair) {
      var label = element("label", "ft-filter ft-mark-" + pair[0], " " + pair[0] + " " + pair[1]);
      var box = element("input");
      box.type = "checkbox";
      box.checked = true;
      box.value = pair[0];
      box.id = "ft-filter-" + pair[0];
      label.insertBefore(box, label.firstChild);
      holder.appendChild(label);
      boxes.push(box);
      box.addEventListener("change", function () {
        tree.filter(boxes.filter(function (b) {
          return b.checked;
        }).map(function (b) {
          return b.value;
        }));
      });
    });
    bar.appendChild(holder);
  }

  function buildHeader(data) {
    var header = element("header", "ft-header");
    header.id = "ft-top";
    var title = element("h1", "ft-root", visibleText(data.header.root));
    title.id = "ft-root";
    header.appendChild(title);
    document.title = "Listing of " + data.header.root;
    var facts = element("dl", "ft-facts");
    facts.id = "ft-facts";
    function fact(key, label, value, hover) {
      var term = element("dt", "", label);
      var detail = element("dd", "", value);
      detail.dataset.key = key;
      if (hover) {
        detail.title = hover;
      }
      appendFact(facts, term, detail);
    }
    var t = data.totals;
    function count(n) {
      return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
    }
    fact("date", "Listed", new Date(data.header.start_ns / 1e6).toString());
    fact("options", "Options", optionsText(data.header.options));
    fact("entries", "Entries", count(t.entries));
    fact("folders", "Folders", count(t.folders));
    fact("files", "Files", count(t.files + t.others));
    fact("links", "Links", count(t.links));
    fact("size", "Size", sizeText(t.total_size), groupedBytes(t.total_size));
    fact("disk", "Disk use", sizeText(t.total_disk), groupedBytes(t.total_disk));
    if (t.skipped > 0) {
      fact("skipped", "Not read", count(t.skipped) + (t.skipped === 1 ? " folder" : " folders"));
    }
    header.appendChild(facts);
    return header;
  }

  // ---- The tree ----

  function Tree(data, host) {
    this.data = data;
    var options = data.header.options;
    this.columns = [];
    if (data.changes) {
      this.columns = ["change", "oldsize", "newsize", "oldtime", "newtime"];
    }
    if (options.size) {
      this.columns.push("size");
    }
    if (options.createtime) {
      this.columns.push("created");
    }
    if (options.modifiedtime) {
      this.columns.push("modified");
    }
    this.open = new Uint8Array(data.count + 1);
    this.open[data.root] = 1;
    this.rows = new Int32Array(0);
    this.cursor = 0;
    this.sortKey = null;
    this.sortDown = false;
    this.pool = [];

    this.element = element("section", "ft-tree");
    this.element.id = "ft-tree";
    this.heading = element("div", "ft-row ft-heading");
    this.heading.setAttribute("role", "row");
    this.element.appendChild(this.heading);
    this.viewport = element("div", "ft-viewport");
    this.viewport.id = "ft-viewport";
    this.viewport.tabIndex = 0;
    this.viewport.setAttribute("role", "tree");
    this.viewport.setAttribute("aria-label", "Entries");
    this.spacer = element("div", "ft-spacer");
    this.viewport.appendChild(this.spacer);
    this.element.appendChild(this.viewport);
    host.appendChild(this.element);
    this.buildHeading();

    var self = this;
    this.viewport.addEventListener("scroll", function () {
      self.render();
    });
    window.addEventListener("resize", function () {
      self.render();
    });
    this.viewport.addEventListener("click", function (event) {
      var row = event.target.closest(".ft-entry");
      if (!row || row.dataset.row === undefined) {
        return;
      }
      var at = Number(row.dataset.row);
      self.cursor = at;
      var entry = self.rows[at];
      if (data.isFolder(entry)) {
        self.toggle(at);
      } else {
        self.render();
      }
    });
    this.viewport.addEventListener("keydown", function (event) {
      self.key(event);
    });

    // The root's first level open.
    this.rows = this.visibleBelow(data.root);
    this.render();
  }

  Tree.prototype.buildHeading = function () {
    var self = this;
    var labels = {name: "Name", size: "Size", created: "CT", modified: "MT", change: "Change",
      oldsize: "Old size", newsize: "New size", oldtime: "Old MT", newtime: "New MT"};
    ["name"].concat(this.columns).forEach(function (key) {
      var button = element("button", "ft-col ft-col-" + key, labels[key]);
      button.type = "button";
      button.dataset.key = key;
      button.addEventListener("click", function () {
        self.sortBy(key);
      });
      self.heading.appendChild(button);
    });
  };

  // The entries shown below folder `f` when it is open, in order.
  Tree.prototype.visibleBelow = function (f) {
    var data = this.data;
    var out = [];
    var open = this.open;
    var stack = [f];
    var at = [data.childStart[f]];
    while (stack.length) {
      var top = stack.length - 1;
      var folder = stack[top];
      var i = at[top];
      if (i >= data.childStart[folder + 1]) {
        stack.pop();
        at.pop();
        continue;
      }
      at[top] = i + 1;
      var child = data.children[i];
      if (this.hidden && this.hidden[child]) {
        continue;
      }
      out.push(child);
      if (open[child] && (data.flags[child] & 7) === KIND_DIR) {
        stack.push(child);
        at.push(data.childStart[child]);
      }
    }
    return Int32Array.from(out);
  };

  // How many rows after row `at` lie below its entry.
  Tree.prototype.rowsBelow = function (at) {
    var depth = this.data.depth;
    var d = depth[this.rows[at]];
    var end = at + 1;
    while (end < this.rows.length && depth[this.rows[end]] > d) {
      end++;
    }
    return end - at - 1;
  };

  Tree.prototype.toggle = function (at) {
    var entry = this.rows[at];
    if (this.open[entry]) {
      this.fold(at);
    } else {
      this.unfold(at);
    }
  };

  Tree.prototype.unfold = function (at) {
    var entry = this.rows[at];
    if (this.open[entry] || !this.data.isFolder(entry)) {
      return;
    }
    mark("ft-unfold-start");
    this.open[entry] = 1;
    var below = this.visibleBelow(entry);
    var rows = new Int32Array(this.rows.length + below.length);
    rows.set(this.rows.subarray(0, at + 1));
    rows.set(below, at + 1);
    rows.set(this.rows.subarray(at + 1), at + 1 + below.length);
    this.rows = rows;
    this.render();
    mark("ft-unfold-end");
    markPainted("ft-unfold-shown");
  };

  Tree.prototype.fold = function (at) {
    var entry = this.rows[at];
    if (!this.open[entry]) {
      return;
    }
    var count = this.rowsBelow(at);
    this.open[entry] = 0;
    var rows = new Int32Array(this.rows.length - count);
    rows.set(this.rows.subarray(0, at + 1));
    rows.set(this.rows.subarray(at + 1 + count), at + 1);
    this.rows = rows;
    this.render();
  };

  Tree.prototype.rowOf = function (entry) {
    for (var i = 0; i < this.rows.length; i++) {
      if (this.rows[i] === entry) {
        return i;
      }
    }
    return -1;
  };

  // Opens the folders above `entry`, puts the cursor on it and scrolls to it.
  Tree.prototype.reveal = function (entry) {
    var data = this.data;
    var chain = [];
    for (var p = data.parent[entry]; p !== data.root; p = data.parent[p]) {
      chain.push(p);
    }
    var changed = false;
    for (var i = chain.length - 1; i >= 0; i--) {
      if (!this.open[chain[i]]) {
        this.open[chain[i]] = 1;
        changed = true;
      }
    }
    if (changed) {
      this.rows = this.visibleBelow(data.root);
    }
    var at = this.rowOf(entry);
    if (at >= 0) {
      this.cursor = at;
      this.scrollTo(at, true);
      this.render();
      this.viewport.focus();
    }
  };

  Tree.prototype.scrollTo = function (at, center) {
    var top = at * ROW_HEIGHT;
    var height = this.viewport.clientHeight;
    if (center) {
      this.viewport.scrollTop = Math.max(0, top - height / 2);
    } else if (top < this.viewport.scrollTop) {
      this.viewport.scrollTop = top;
    } else if (top + ROW_HEIGHT > this.viewport.scrollTop + height) {
      this.viewport.scrollTop = top + ROW_HEIGHT - height;
    }
  };

  Tree.prototype.key = function (event) {
    var rows = this.rows;
    if (!rows.length) {
      return;
    }
    var at = Math.min(this.cursor, rows.length - 1);
    var entry = rows[at];
    var data = this.data;
    var handled = true;
    switch (event.key) {
      case "ArrowDown":
        at = Math.min(at + 1, rows.length - 1);
        break;
      case "ArrowUp":
        at = Math.max(at - 1, 0);
        break;
      case "Home":
        at = 0;
        break;
      case "End":
        at = rows.length - 1;
        break;
      case "PageDown":
        at = Math.min(at + Math.floor(this.viewport.clientHeight / ROW_HEIGHT), rows.length - 1);
        break;
      case "PageUp":
        at = Math.max(at - Math.floor(this.viewport.clientHeight / ROW_HEIGHT), 0);
        break;
      case "ArrowRight":
        if (data.isFolder(entry)) {
          if (!this.open[entry]) {
            this.unfold(at);
          } else if (at + 1 < this.rows.length && data.parent[this.rows[at + 1]] === entry) {
            at++;
          }
        }
        break;
      case "ArrowLeft":
        if (data.isFolder(entry) && this.open[entry]) {
          this.fold(at);
        } else if (data.parent[entry] !== data.root) {
          var parentRow = at;
          while (parentRow > 0 && this.rows[parentRow] !== data.parent[entry]) {
            parentRow--;
          }
          at = parentRow;
        }
        break;
      case "Enter":
      case " ":
        if (data.isFolder(entry)) {
          this.toggle(at);
        }
        break;
      default:
        handled = false;
    }
    if (handled) {
      event.preventDefault();
      this.cursor = at;
      this.scrollTo(at, false);
      this.render();
    }
  };

  Tree.prototype.makeRow = function () {
    var row = element("div", "ft-row ft-entry");
    row.setAttribute("role", "treeitem");
    var name = element("span", "ft-name");
    var twisty = element("span", "ft-twisty");
    var text = element("span", "ft-text");
    name.appendChild(twisty);
    name.appendChild(text);
    row.appendChild(name);
    row.cells = {name: name, twisty: twisty, text: text};
    this.columns.forEach(function (key) {
      var cell = element("span", "ft-col ft-col-" + key);
      row.appendChild(cell);
      row.cells[key] = cell;
    });
    return row;
  };

  Tree.prototype.fillRow = function (row, at) {
    var data = this.data;
    var i = this.rows[at];
    var flags = data.flags[i];
    var kind = flags & 7;
    row.dataset.row = String(at);
    row.dataset.entry = String(i);
    row.className = "ft-row ft-entry ft-kind-" + kind + (at === this.cursor ? " ft-cursor" : "") +
      (flags & FLAG_ERROR ? " ft-error" : "");
    row.style.top = at * ROW_HEIGHT + "px";
    row.setAttribute("aria-level", String(data.depth[i] + 1));
    row.cells.name.style.paddingLeft = "calc(8px + " + data.depth[i] * 1.25 + "em)";
    if (kind === KIND_DIR && data.childStart[i + 1] > data.childStart[i]) {
      row.cells.twisty.textContent = this.open[i] ? "\u25be" : "\u25b8";
      row.setAttribute("aria-expanded", this.open[i] ? "true" : "false");
    } else {
      row.cells.twisty.textContent = "";
      row.removeAttribute("aria-expanded");
    }
    putName(row.cells.text, data.names[i]);
    if (kind === KIND_LINK && data.target.has(i)) {
      row.cells.text.appendChild(element("span", "ft-arrow", " \u2192 "));
      var target = element("span", "ft-target");
      putName(target, data.target.get(i));
      row.cells.text.appendChild(target);
    }
    row.cells.name.title = data.error.has(i) ? "cannot be read: " + data.error.get(i) : "";
    if (data.changes) {
      var moved = data.movedFrom.get(i);
      if (moved !== undefined) {
        row.cells.text.appendChild(element("span", "ft-arrow", " \u2190 "));
        var from = element("span", "ft-target");
        putName(from, moved);
        row.cells.text.appendChild(from);
      }
      row.classList.add("ft-mark-" + (data.changes.mark[i] || "none"));
    }
    var self = this;
    this.columns.forEach(function (key) {
      row.cells[key].textContent = self.cellText(i, key);
      if (key === "size") {
        var bytes = self.sizeOf(i);
        row.cells.size.title = bytes === null ? "" : groupedBytes(bytes);
      }
    });
  };

  // The size the size column shows of an entry, or null.
  Tree.prototype.sizeOf = function (i) {
    var data = this.data;
    if (data.flags[i] & FLAG_NO_DATA) {
      return null;
    }
    return data.header.options.du && (data.flags[i] & 7) === KIND_DIR ? data.total[i] :
      data.size[i];
  };

  // A column's text for an entry, as the text listing writes it.
  // A side's value as the comparison's records give it: bytes, or the
  // text a text listing showed; the time as the listing shows it.
  function sideSize(side) {
    if (!side || side.type === "dir") {
      return "";
    }
    if (side.type === "link") {
      return words.link_size;
    }
    return typeof side.size === "number" ? sizeText(side.size) : side.size_text || "";
  }

  function sideTime(side) {
    if (!side) {
      return "";
    }
    var seconds = sideSeconds(side);
    return seconds !== null ? timeText(seconds) : side.mtime_text || "";
  }

  Tree.prototype.cellText = function (i, key) {
    var data = this.data;
    if (data.changes) {
      var record = data.changes.record[i];
      var before = record && record.old;
      var after = record && record["new"];
      switch (key) {
        case "change":
          return data.changes.mark[i];
        case "oldsize":
          return sideSize(before);
        case "newsize":
          return sideSize(after);
        case "oldtime":
          return sideTime(before);
        case "newtime":
          return sideTime(after);
      }
    }
    var noData = data.flags[i] & FLAG_NO_DATA;
    if (key === "size") {
      if ((data.flags[i] & 7) === KIND_LINK) {
        return words.link_size;
      }
      return noData ? words.unknown_size : sizeText(this.sizeOf(i));
    }
    if (noData) {
      return words.unknown_time;
    }
    return timeText(key === "created" ? data.created[i] : data.modified[i]);
  };

  Tree.prototype.render = function () {
    var total = this.rows.length;
    this.spacer.style.height = total * ROW_HEIGHT + "px";
    var height = this.viewport.clientHeight || window.innerHeight;
    var first = Math.max(0, Math.floor(this.viewport.scrollTop / ROW_HEIGHT) - 2);
    var last = Math.min(total, first + Math.ceil(height / ROW_HEIGHT) + 4);
    var needed = last - first;
    while (this.pool.length < needed) {
      var row = this.makeRow();
      this.pool.push(row);
      this.spacer.appendChild(row);
    }
    for (var k = 0; k < this.pool.length; k++) {
      var r = this.pool[k];
      if (k < needed) {
        this.fillRow(r, first + k);
        r.hidden = false;
      } else {
        r.hidden = true;
        delete r.dataset.row;
      }
    }
  };

  // Shows only the entries whose change is one of `letters`, with the
  // folders above them.
  Tree.prototype.filter = function (letters) {
    var data = this.data;
    var hidden = new Uint8Array(data.count + 1).fill(1);
    for (var i = data.count - 1; i >= 0; i--) {
      if (letters.indexOf(data.changes.mark[i]) >= 0) {
        hidden[i] = 0;
      }
      if (!hidden[i]) {
        hidden[data.parent[i]] = 0;
      }
    }
    this.hidden = hidden;
    this.rows = this.visibleBelow(data.root);
    this.cursor = Math.min(this.cursor, Math.max(0, this.rows.length - 1));
    this.render();
  };

  // ---- Sorting within each folder ----

  Tree.prototype.sortBy = function (key) {
    if (this.sortKey === key) {
      this.sortDown = !this.sortDown;
    } else {
      this.sortKey = key;
      // Names go A to Z first; sizes largest first; times oldest first, as
      // the listing's --sort does.
      this.sortDown = key === "size";
    }
    var data = this.data;
    var names = data.names;
    var options = data.header.options;
    var values = key === "size" ? (options.du ? data.total : data.size) :
      key === "created" ? data.created : key === "modified" ? data.modified :
        key === "newsize" ? data.size : key === "oldsize" ? data.oldSize :
          key === "newtime" ? data.modified : key === "oldtime" ? data.oldTime : null;
    if (key === "change") {
      var marks = data.changes.mark;
      var order = {A: 0, D: 1, M: 2, R: 3, "": 4};
      values = Float64Array.from(marks, function (letter) {
        return order[letter] === undefined ? 5 : order[letter];
      });
    }
    var down = this.sortDown ? -1 : 1;
    var byName = function (a, b) {
      var x = names[a];
      var y = names[b];
      return x < y ? -1 : x > y ? 1 : 0;
    };
    var compare = values ? function (a, b) {
      var d = values[a] - values[b];
      return d !== 0 ? d * down : byName(a, b);
    } : function (a, b) {
      return byName(a, b) * down;
    };
    var dirsFirst = options.dirsfirst;
    var flags = data.flags;
    var ordered = dirsFirst ? function (a, b) {
      var fa = (flags[a] & 7) === KIND_DIR ? 0 : 1;
      var fb = (flags[b] & 7) === KIND_DIR ? 0 : 1;
      return fa !== fb ? fa - fb : compare(a, b);
    } : compare;
    var start = data.childStart;
    for (var f = 0; f <= data.count; f++) {
      if (start[f + 1] - start[f] > 1) {
        data.children.subarray(start[f], start[f + 1]).sort(ordered);
      }
    }
    var cursorEntry = this.rows[this.cursor];
    this.rows = this.visibleBelow(data.root);
    var at = this.rowOf(cursorEntry);
    this.cursor = at >= 0 ? at : 0;
    var self = this;
    Array.prototype.forEach.call(this.heading.children, function (button) {
      button.classList.toggle("ft-sorted", button.dataset.key === key);
      button.classList.toggle("ft-down", button.dataset.key === key && self.sortDown);
      button.setAttribute("aria-sort", button.dataset.key !== key ? "none" :
        self.sortDown ? "descending" : "ascending");
    });
    this.render();
  };

  // ---- Search ----

  // A glob (as --exclude takes them: *, ?, [...], [!...]) as a regular
  // expression's source; `any` is what * and ? may stand for.
  function globSource(glob, any) {
    var out = "";
    for (var i = 0; i < glob.length; i++) {
      var c = glob[i];
      if (c === "*") {
        out += any + "*";
      } else if (c === "?") {
        out += any;
      } else if (c === "[") {
        var end = glob.indexOf("]", i + 2);
        if (end < 0) {
          out += "\\[";
          continue;
        }
        var body = glob.slice(i + 1, end);
        var negated = body[0] === "!" || body[0] === "^";
        if (negated) {
          body = body.slice(1);
        }
        body = body.replace(/[\\\]^]/g, "\\$&");
        out += negated ? "[^" + body + "\\0/]" : "[" + body + "]";
        i = end;
      } else {
        out += c.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
      }
    }
    return out;
  }

  function isGlob(text) {
    return /[*?[]/.test(text);
  }

  // All names joined by NULs, as they are and lowered, with where each one
  // starts: made once, at the first search.
  function NameIndex(data) {
    var names = data.names;
    var joined = names.join("\0");
    var lowered = joined.toLowerCase();
    if (lowered.length !== joined.length) {
      lowered = names.map(function (name) {
        return name.toLowerCase();
      });
    } else {
      lowered = null;
    }
    this.exact = {text: joined, starts: this.startsOf(names)};
    this.folded = lowered ? {text: lowered.join("\0"), starts: this.startsOf(lowered)} :
      {text: joined.toLowerCase(), starts: this.exact.starts};
  }

  NameIndex.prototype.startsOf = function (names) {
    var starts = new Int32Array(names.length + 1);
    var at = 0;
    for (var i = 0; i < names.length; i++) {
      starts[i] = at;
      at += names[i].length + 1;
    }
    starts[names.length] = at;
    return starts;
  };

  // The entry whose name holds position `at`.
  function entryAt(starts, at) {
    var low = 0;
    var high = starts.length - 2;
    while (low < high) {
      var mid = (low + high + 1) >> 1;
      if (starts[mid] <= at) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    return low;
  }

  var MOST_RESULTS_SHOWN = 500;

  function Search(data, bar, host, onPick) {
    this.data = data;
    this.index = null;
    this.run = 0;
    this.onPick = onPick;
    this.input = element("input");
    this.input.type = "search";
    this.input.id = "ft-search";
    this.input.placeholder = "Find names: text, or a glob like *.jpg";
    this.input.setAttribute("aria-label", "Find names");
    this.caseBox = element("input");
    this.caseBox.type = "checkbox";
    this.caseBox.id = "ft-case";
    var caseLabel = element("label", "ft-case", " Match case");
    caseLabel.insertBefore(this.caseBox, caseLabel.firstChild);
    this.count = element("span", "ft-count");
    this.count.id = "ft-count";
    this.count.setAttribute("aria-live", "polite");
    bar.appendChild(this.input);
    bar.appendChild(caseLabel);
    bar.appendChild(this.count);
    this.results = element("div", "ft-results");
    this.results.id = "ft-results";
    this.results.hidden = true;
    host.appendChild(this.results);
    var self = this;
    this.input.addEventListener("input", function () {
      self.start();
    });
    this.caseBox.addEventListener("change", function () {
      self.start();
    });
    this.results.addEventListener("click", function (event) {
      var row = event.target.closest(".ft-result");
      if (row) {
        self.onPick(Number(row.dataset.entry));
      }
    });
  }

  Search.prototype.start = function () {
    var query = this.input.value;
    var run = ++this.run;
    this.results.textContent = "";
    this.shown = 0;
    this.matched = 0;
    if (query === "") {
      this.results.hidden = true;
      this.count.textContent = "";
      document.documentElement.dataset.search = "idle";
      return;
    }
    mark("ft-search-start");
    document.documentElement.dataset.search = "running";
    if (!this.index) {
      this.index = new NameIndex(this.data);
    }
    var matchCase = this.caseBox.checked;
    var names = matchCase ? this.index.exact : this.index.folded;
    var text = names.text;
    var starts = names.starts;
    var self = this;
    var data = this.data;
    var step;
    if (isGlob(query) && query.indexOf("/") >= 0) {
      // A glob with "/" matches the path from the root, as --exclude.
      var anchored = query[0] === "/";
      var pathRule = new RegExp("^" + (anchored ? "" : "(?:.*/)?") +
        globSource(anchored ? query.slice(1) : query, "[^/]") + "$", matchCase ? "" : "i");
      var next = 0;
      step = function (budget) {
        var until = performance.now() + budget;
        while (next < data.count) {
          if (pathRule.test(data.pathOf(next))) {
            self.add(next);
          }
          next++;
          if ((next & 255) === 0 && performance.now() > until) {
            return false;
          }
        }
        return true;
      };
    } else if (isGlob(query)) {
      var glob = matchCase ? query : query.toLowerCase();
      var rule = new RegExp("(?<=^|\\0)" + globSource(glob, "[^\\0]") + "(?=\\0|$)", "g");
      step = function (budget) {
        var until = performance.now() + budget;
        var found;
        var checks = 0;
        while ((found = rule.exec(text)) !== null) {
          self.add(entryAt(starts, found.index));
          if (found[0].length === 0) {
            rule.lastIndex++;
          }
          if ((++checks & 255) === 0 && performance.now() > until) {
            return false;
          }
        }
        return true;
      };
    } else {
      var needle = matchCase ? query : query.toLowerCase();
      var at = 0;
      step = function (budget) {
        var until = performance.now() + budget;
        var checks = 0;
        for (;;) {
          var hit = text.indexOf(needle, at);
          if (hit < 0) {
            return true;
          }
          var entry = entryAt(starts, hit);
          // A hit across two names (never, without NULs in the query) or
          // a second one in the same name counts once.
          if (hit + needle.length < starts[entry + 1]) {
            self.add(entry);
          }
          at = starts[entry + 1];
          if ((++checks & 255) === 0 && performance.now() > until) {
            return false;
          }
        }
      };
    }
    var first = true;
    function go() {
      if (run !== self.run) {
        return;
      }
      var done = step(first ? 30 : 12);
      if (first) {
        mark("ft-search-first");
        first = false;
      }
      self.tell(done);
      if (!done) {
        setTimeout(go, 0);
      } else {
        mark("ft-search-done");
        document.documentElement.dataset.search = "done";
      }
    }
    go();
  };

  Search.prototype.add = function (entry) {
    this.matched++;
    if (this.shown >= MOST_RESULTS_SHOWN) {
      return;
    }
    this.shown++;
    var data = this.data;
    var row = element("div", "ft-result ft-kind-" + (data.flags[entry] & 7));
    row.dataset.entry = String(entry);
    row.setAttribute("role", "button");
    var path = element("span", "ft-path");
    putName(path, data.pathOf(entry));
    row.appendChild(path);
    var noData = data.flags[entry] & FLAG_NO_DATA;
    var size = data.header.options.du || (data.flags[entry] & 7) === KIND_DIR ?
      data.total[entry] : data.size[entry];
    var sizeCell = element("span", "ft-col ft-col-size", noData ? words.unknown_size :
      sizeText(size));
    if (!noData) {
      sizeCell.title = groupedBytes(size);
    }
    row.appendChild(sizeCell);
    row.appendChild(element("span", "ft-col ft-col-modified",
      noData ? words.unknown_time : timeText(data.modified[entry])));
    this.results.appendChild(row);
    this.results.hidden = false;
  };

  Search.prototype.tell = function (done) {
    var words = this.matched === 1 ? "1 match" : this.matched + " matches";
    if (this.matched > this.shown) {
      words += ", the first " + this.shown + " shown";
    }
    this.count.textContent = done ? words : words + " so far\u2026";
    if (done && this.matched === 0) {
      this.results.hidden = true;
    }
  };

  // ---- The size map ----

  var KINDS_BY_EXTENSION = {};
  [["image", "jpg jpeg png gif webp svg bmp tif tiff heic heif raw cr2 nef ico avif"],
    ["video", "mp4 mkv avi mov webm m4v mpg mpeg wmv flv ogv"],
    ["audio", "mp3 flac ogg oga wav m4a aac opus wma aiff"],
    ["archive", "zip tar gz tgz bz2 xz zst 7z rar deb rpm iso jar lz lzma cab dmg"],
    ["document", "pdf doc docx odt ods odp txt md rtf xls xlsx ppt pptx html htm epub tex csv"],
    ["code", "c h cc cpp cxx hpp hh py js mjs ts java rs go rb sh pl php css json xml yaml " +
      "yml toml cmake o a so class"]].forEach(function (pair) {
    pair[1].split(" ").forEach(function (extension) {
      KINDS_BY_EXTENSION[extension] = pair[0];
    });
  });
  var KIND_LABELS = {folder: "Folders", image: "Images", video: "Videos", audio: "Sound",
    archive: "Archives", document: "Documents", code: "Code", other: "Other files",
    small: "Small items, lumped"};

  function tileKind(data, entry) {
    if ((data.flags[entry] & 7) === KIND_DIR) {
      return "folder";
    }
    var name = data.names[entry];
    var dot = name.lastIndexOf(".");
    if (dot > 0) {
      var kind = KINDS_BY_EXTENSION[name.slice(dot + 1).toLowerCase()];
      if (kind) {
        return kind;
      }
    }
    return "other";
  }

  // The least room (in square pixels) and the least width an entry gets
  // as a tile of its own; the most tiles drawn.
  var SMALLEST_TILE = 200;
  var THINNEST_TILE = 4;
  var MOST_TILES = 1500;

  function SizeMap(data, host) {
    this.data = data;
    this.folder = data.root;
    this.element = element("section", "ft-map-view");
    this.element.id = "ft-map-view";
    this.element.hidden = true;
    this.crumbs = element("nav", "ft-crumbs");
    this.crumbs.id = "ft-crumbs";
    this.crumbs.setAttribute("aria-label", "Folders above");
    this.map = element("div", "ft-map");
    this.map.id = "ft-map";
    this.legend = element("ul", "ft-legend");
    this.legend.id = "ft-legend";
    this.element.appendChild(this.crumbs);
    this.element.appendChild(this.map);
    this.element.appendChild(this.legend);
    host.appendChild(this.element);
    var self = this;
    this.map.addEventListener("click", function (event) {
      // The folder clicked, or the one whose tile holds the tile clicked.
      for (var tile = event.target.closest(".ft-tile"); tile;
        tile = tile.parentElement.closest(".ft-tile")) {
        if (tile.dataset.entry === undefined) {
          continue;
        }
        var entry = Number(tile.dataset.entry);
        if (data.isFolder(entry) && data.childStart[entry + 1] > data.childStart[entry]) {
          self.show(entry);
          return;
        }
      }
    });
    this.crumbs.addEventListener("click", function (event) {
      var button = event.target.closest("button");
      if (button) {
        self.show(Number(button.dataset.entry));
      }
    });
    window.addEventListener("resize", function () {
      if (!self.element.hidden) {
        self.draw();
      }
    });
  }

  SizeMap.prototype.show = function (folder) {
    this.folder = folder;
    this.draw();
  };

  // The entries of the folder with the room each takes: a file with
  // several links once.
  SizeMap.prototype.items = function (folder) {
    var data = this.data;
    var seen = new Set();
    var items = [];
    var children = data.childrenOf(folder);
    for (var k = 0; k < children.length; k++) {
      var entry = children[k];
      if (data.flags[entry] & FLAG_NO_DATA) {
        continue;
      }
      var key = data.linkKey.get(entry);
      if (key !== undefined) {
        if (seen.has(key)) {
          continue;
        }
        seen.add(key);
      }
      var value = data.total[entry];
      if (value > 0) {
        items.push({entry: entry, value: value});
      }
    }
    items.sort(function (a, b) {
      return b.value - a.value;
    });
    return items;
  };

  // The entries of a folder laid out in a rectangle: the largest alone,
  // the tail of small ones (less room than SMALLEST_TILE, or thinner than
  // THINNEST_TILE once laid out) lumped into one tile.
  SizeMap.prototype.layout = function (folder, width, height) {
    var items = this.items(folder);
    var sum = 0;
    items.forEach(function (item) {
      sum += item.value;
    });
    if (sum === 0 || width <= 0 || height <= 0) {
      return [];
    }
    var alone = 0;
    while (alone < items.length && alone < MOST_TILES &&
      items[alone].value / sum * width * height >= SMALLEST_TILE) {
      alone++;
    }
    for (;;) {
      var kept = items.slice(0, alone);
      var lumped = {entry: -1, value: 0, count: items.length - alone};
      for (var k = alone; k < items.length; k++) {
        lumped.value += items[k].value;
      }
      if (lumped.count === 1) {
        kept.push(items[alone]);
      } else if (lumped.count > 1) {
        kept.push(lumped);
      }
      var root = d3.hierarchy({children: kept}).sum(function (d) {
        return d.children ? 0 : d.value;
      }).sort(function (a, b) {
        return b.value - a.value;
      });
      d3.treemap().tile(d3.treemapSquarify).size([width, height]).round(false)(root);
      var thin = (root.children || []).some(function (node) {
        return node.data.entry >= 0 && node.data !== items[alone] &&
          Math.min(node.x1 - node.x0, node.y1 - node.y0) < THINNEST_TILE;
      });
      if (!thin || alone === 0) {
        return root.children || [];
      }
      alone--;
    }
  };

  SizeMap.prototype.tiles = function (host, folder, width, height, depth, kinds) {
    var data = this.data;
    var self = this;
    var base = folder === data.root ? "" : data.pathOf(folder) + "/";
    this.layout(folder, width, height).forEach(function (node) {
      var item = node.data;
      var tile = element("div", "ft-tile");
      var w = node.x1 - node.x0;
      var h = node.y1 - node.y0;
      tile.style.left = node.x0 + "px";
      tile.style.top = node.y0 + "px";
      tile.style.width = w + "px";
      tile.style.height = h + "px";
      tile.dataset.value = String(item.value);
      tile.dataset.depth = String(depth);
      var kind;
      var label;
      var hover;
      if (item.entry < 0) {
        kind = "small";
        label = item.count + " small items";
        hover = label + "\n" + sizeText(item.value) + " (" + groupedBytes(item.value) + ")";
      } else {
        kind = tileKind(data, item.entry);
        tile.dataset.entry = String(item.entry);
        label = visibleText(data.names[item.entry]);
        hover = visibleText(base + data.names[item.entry]) + "\n" + sizeText(item.value) +
          " (" + groupedBytes(item.value) + ")";
      }
      kinds[kind] = true;
      tile.className = "ft-tile k-" + kind;
      tile.title = hover;
      var labelled = w >= 36 && h >= 16;
      if (labelled) {
        tile.appendChild(element("span", "ft-tile-name", label));
      }
      // A large folder shows what it holds, one level down.
      if (depth === 0 && kind === "folder" && w >= 80 && h >= 60) {
        var inner = element("div", "ft-tile-inner");
        tile.appendChild(inner);
        tile.classList.add("ft-nested");
        self.tiles(inner, item.entry, w - 6, h - 22, 1, kinds);
      } else if (labelled && h >= 32) {
        tile.appendChild(element("span", "ft-tile-size", sizeText(item.value)));
      }
      host.appendChild(tile);
    });
  };

  SizeMap.prototype.draw = function () {
    mark("ft-map-start");
    this.drawCrumbs();
    // The legend's lines may change the room left to the map: laid out
    // again in the room that is left then.
    for (var tries = 0; tries < 3; tries++) {
      this.map.textContent = "";
      var width = this.map.clientWidth;
      var height = this.map.clientHeight;
      var kinds = {};
      var fragment = document.createDocumentFragment();
      this.tiles(fragment, this.folder, width, height, 0, kinds);
      if (!fragment.firstChild) {
        this.map.appendChild(element("p", "ft-empty", "Nothing here takes any room."));
      }
      this.map.appendChild(fragment);
      this.drawLegend(kinds);
      if (this.map.clientWidth === width && this.map.clientHeight === height) {
        break;
      }
    }
    mark("ft-map-end");
    markPainted("ft-map-painted");
  };

  SizeMap.prototype.drawCrumbs = function () {
    var data = this.data;
    var chain = [];
    for (var f = this.folder; f !== data.root; f = data.parent[f]) {
      chain.push(f);
    }
    chain.push(data.root);
    chain.reverse();
    this.crumbs.textContent = "";
    var self = this;
    chain.forEach(function (entry, k) {
      var holder = element("span");
      var label = entry === data.root ? visibleText(data.header.root) :
        visibleText(data.names[entry]);
      if (k === chain.length - 1) {
        holder.appendChild(element("strong", "", label));
      } else {
        var button = element("button", "", label);
        button.type = "button";
        button.dataset.entry = String(entry);
        holder.appendChild(button);
      }
      self.crumbs.appendChild(holder);
    });
  };

  SizeMap.prototype.drawLegend = function (kinds) {
    this.legend.textContent = "";
    var self = this;
    Object.keys(KIND_LABELS).forEach(function (kind) {
      if (kinds[kind]) {
        self.legend.appendChild(element("li", "k-" + kind, KIND_LABELS[kind]));
      }
    });
  };

  // ---- Printing: the whole tree unfolded, as text columns ----

  function printTable(data, tree) {
    var table = element("table", "ft-print");
    table.id = "ft-print";
    var body = element("tbody");
    // The listing's order, as the tree sorts it now, every folder open.
    var stack = [data.root];
    var at = [data.childStart[data.root]];
    while (stack.length) {
      var top = stack.length - 1;
      var f = stack[top];
      var k = at[top];
      if (k >= data.childStart[f + 1]) {
        stack.pop();
        at.pop();
        continue;
      }
      at[top] = k + 1;
      var i = data.children[k];
      var line = element("tr");
      var text = "    ".repeat(data.depth[i]) + visibleText(data.names[i]);
      if (data.target.has(i)) {
        text += " \u2192 " + visibleText(data.target.get(i));
      }
      line.appendChild(element("td", "ft-name", text));
      tree.columns.forEach(function (key) {
        line.appendChild(element("td", "ft-col-" + key, tree.cellText(i, key)));
      });
      body.appendChild(line);
      if ((data.flags[i] & 7) === KIND_DIR) {
        stack.push(i);
        at.push(data.childStart[i]);
      }
    }
    table.appendChild(body);
    return table;
  }

  // ---- The page ----

  function start() {
    mark("ft-start");
    readData().then(function (data) {
      mark("ft-data-read");
      var body = document.body;
      body.appendChild(data.changes ? buildChangesHeader(data) : buildHeader(data));
      var bar = element("div", "ft-bar");
      bar.id = "ft-bar";
      body.appendChild(bar);
      var main = element("main", "ft-main");
      var tree;
      var map;
      var treeButton = element("button", "ft-view", "Tree");
      var mapButton = element("button", "ft-view", "Size map");
      treeButton.type = mapButton.type = "button";
      treeButton.id = "ft-show-tree";
      mapButton.id = "ft-show-map";
      function showTree() {
        map.element.hidden = true;
        tree.element.hidden = false;
        treeButton.setAttribute("aria-pressed", "true");
        mapButton.setAttribute("aria-pressed", "false");
        tree.render();
      }
      function showMap() {
        // The folder of the entry under the cursor.
        var entry = tree.rows.length ? tree.rows[tree.cursor] : data.root;
        var folder = data.isFolder(entry) && tree.open[entry] ? entry : data.parent[entry];
        tree.element.hidden = true;
        map.element.hidden = false;
        treeButton.setAttribute("aria-pressed", "false");
        mapButton.setAttribute("aria-pressed", "true");
        map.show(folder === undefined ? data.root : folder);
      }
      treeButton.addEventListener("click", showTree);
      mapButton.addEventListener("click", showMap);
      var search = new Search(data, bar, body, function (entry) {
        showTree();
        tree.reveal(entry);
      });
      var views = element("span", "ft-views");
      views.appendChild(treeButton);
      views.appendChild(mapButton);
      bar.appendChild(views);
      body.appendChild(main);
      tree = new Tree(data, main);
      map = new SizeMap(data, main);
      if (data.changes) {
        buildFilters(bar, tree);
        mapButton.textContent = "Map of what grew";
        // A comparison's changes are few beside a listing: all shown.
        if (data.count <= 20000) {
          for (var at = 0; at < tree.rows.length; at++) {
            tree.unfold(at);
          }
        }
      }
      treeButton.setAttribute("aria-pressed", "true");
      mapButton.setAttribute("aria-pressed", "false");
      window.addEventListener("beforeprint", function () {
        var old = document.getElementById("ft-print");
        if (old) {
          old.remove();
        }
        body.appendChild(printTable(data, tree));
      });
      window.addEventListener("afterprint", function () {
        var old = document.getElementById("ft-print");
        if (old) {
          old.remove();
        }
      });
      window.foldtally = {listing: data, tree: tree, map: map, search: search,
        showTree: showTree, showMap: showMap, printTable: function () {
          return printTable(data, tree);
        }};
      tree.viewport.focus();
      mark("ft-tree-shown");
      markPainted("ft-tree-painted");
      document.documentElement.dataset.state = "ready";
    }).catch(function (error) {
      var message = element("p", "ft-failure", "This listing could not be shown: " + error);
      document.body.appendChild(message);
      document.documentElement.dataset.state = "failed";
    });
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
}());
