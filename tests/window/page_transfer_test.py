"""Pastes and drops into a page from other programs, in real windows,
against loopback pages that report what their events got.

Paste: xclip owns the X clipboard, as a terminal or a screenshot tool would,
and the user presses Ctrl+V (xdotool) in a field, or picks the context
menu's Paste. The page's `paste` event gets what a browser gives it, and the
content lands once:

- text offered only as UTF-8 (xclip's UTF8_STRING): the engine's own,
  trusted paste, listing "text/plain";
- HTML: the engine's own paste, listing "text/html";
- a PNG: a file "image.png" of type image/png with the exact bytes, one
  image in rich text; this paste is the shell's, so it is not trusted;
- nothing at all when the page keeps the key to itself.

Drop: a GTK program of the test's own (drag_source.py) offers two files as a
file manager does, and xdotool drags them with the real pointer onto the
page. Its `drop` event has both files, each with its name, type and exact
content, under `types` ["Files"], once, and its dragover already lists
"Files" (a drop zone that takes only files takes it); the engine alone
would give it no files (WebKitGTK's drop events carry none).
"""

import base64
import struct
import subprocess
import sys
import time
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS  # noqa: E402

QUIET = 1.5  # seconds in which a paste that is not made would have come
SOURCE = Path(__file__).resolve().parent / "drag_source.py"

PASTE_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>paste</title></head>
<body style="margin:0;height:100vh;background:#ffffff">
<textarea id="plain" style="position:fixed;left:20px;top:20px;width:400px;height:150px"></textarea>
<div id="rich" contenteditable="true"
  style="position:fixed;left:20px;top:220px;width:400px;height:150px;border:1px solid #808080"></div>
<input id="keeps" style="position:fixed;left:20px;top:420px;width:400px;height:40px">
<script>
const report = (facts) => fetch('/report', { method: 'POST', body: JSON.stringify(facts) });
const base64 = (file) => new Promise((resolve) => {
  const reader = new FileReader();
  reader.onload = () => resolve(reader.result.split(',')[1]);
  reader.readAsDataURL(file);
});
const field = (node) => (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement).closest('[id]').id;
// Each case starts on empty fields: the test's click empties them.
document.addEventListener('mousedown', () => {
  document.getElementById('plain').value = '';
  document.getElementById('rich').replaceChildren();
});
// This field handles Ctrl+V itself, as some editors do.
document.getElementById('keeps').addEventListener('keydown', (event) => {
  if (event.ctrlKey && event.key === 'v') event.preventDefault();
});
document.addEventListener('paste', async (event) => {
  const data = event.clipboardData;
  const facts = {
    phase: 'paste', target: field(event.target), trusted: event.isTrusted, types: Array.from(data.types),
    text: data.getData('text/plain'), html: data.getData('text/html'),
    items: Array.from(data.items, (item) => item.kind + ':' + item.type), files: [],
  };
  for (const file of Array.from(data.files)) {
    facts.files.push({ name: file.name, type: file.type, size: file.size, base64: await base64(file) });
  }
  report(facts);
  // What the paste put in the field, once the engine or the shell is done.
  setTimeout(() => report({
    phase: 'content', plain: document.getElementById('plain').value,
    images: document.querySelectorAll('#rich img').length, rich: document.getElementById('rich').innerText,
  }), 800);
});
report({ phase: 'loaded' });
</script></body></html>"""


DROP_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>drop</title></head>
<body style="margin:0;height:100vh;background:#e0f0e0">
<script>
const report = (facts) => fetch('/report', { method: 'POST', body: JSON.stringify(facts) });
const base64 = (file) => new Promise((resolve) => {
  const reader = new FileReader();
  reader.onload = () => resolve(reader.result.split(',')[1] || '');
  reader.readAsDataURL(file);
});
// As drop zones do, it takes only drags of files.
const hovered = [];
const takesFiles = (event) => {
  hovered.push(event.type + ':' + Array.from(event.dataTransfer.types).join(',') + ':' +
               Array.from(event.dataTransfer.items, (item) => item.kind + '/' + item.type).join(','));
  if (event.dataTransfer.types.includes('Files')) event.preventDefault();
};
document.addEventListener('dragenter', takesFiles);
document.addEventListener('dragover', takesFiles);
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  const data = event.dataTransfer;
  const facts = { phase: 'drop', trusted: event.isTrusted, types: Array.from(data.types), files: [],
                  inside: event.clientX > 0 && event.clientY > 0, hovered: Array.from(new Set(hovered)) };
  for (const file of Array.from(data.files)) {
    facts.files.push({ name: file.name, type: file.type, size: file.size, base64: await base64(file) });
  }
  report(facts);
});
report({ phase: 'loaded' });
</script></body></html>"""


def png(width, height):
    """A small PNG of our own, so the bytes the page gets can be compared."""
    raw = b"".join(b"\x00" + b"".join(bytes((x * 40 % 256, y * 60 % 256, 200)) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))



class ReportingPage(unittest.TestCase):
    """The test application on one loopback page (PAGE at PATH) whose
    reports, JSON posted to /report, are kept in order."""

    PATH = PAGE = None

    @classmethod
    def setUpClass(cls):
        cls.server = harness.ReportingPage({cls.PATH: cls.PAGE})
        cls.addClassCleanup(cls.server.stop)
        cls.home = harness.temporary_folder("page-transfer-", cls.addClassCleanup)
        cls.app = harness.start_app(cls.addClassCleanup, "app", home=cls.home, remote=cls.server.origin + cls.PATH)
        cls.window = harness.find_window(cls.app.pid)
        cls.server.wait_report("loaded")

    def wait_report(self, phase, after):
        """The first report of `phase` from index `after` on."""
        return self.server.wait_report(phase, after)

    def phases(self, after=0):
        return self.server.phases(after)


class Paste(ReportingPage):
    PATH, PAGE = "/paste", PASTE_PAGE
    clipboard_owner = None

    def setUp(self):
        self.addCleanup(self.release_clipboard)

    def release_clipboard(self):
        if self.clipboard_owner:
            self.clipboard_owner.kill()
            self.clipboard_owner.wait(timeout=harness.WAIT)
            self.clipboard_owner = None

    def own_clipboard(self, mime_type, data):
        """xclip in the foreground owns the clipboard until it is killed."""
        self.release_clipboard()
        argv = ["xclip", "-quiet", "-selection", "clipboard", "-i"] + (["-t", mime_type] if mime_type else [])
        self.clipboard_owner = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                                stderr=subprocess.DEVNULL)
        self.clipboard_owner.stdin.write(data)
        self.clipboard_owner.stdin.close()
        wanted = mime_type or "UTF8_STRING"
        harness.wait_for(f"xclip's {wanted} on the clipboard", lambda: wanted in subprocess.run(
            ["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], capture_output=True, text=True,
            timeout=harness.WAIT).stdout.split())

    def paste_into(self, field_x, field_y):
        """Clicks the field and presses Ctrl+V; the index of the next report."""
        mark = self.server.mark()
        left, top, _, _ = harness.geometry(self.window)
        harness.x("xdotool", "mousemove", str(left + field_x), str(top + field_y))
        harness.x("xdotool", "click", "1")
        harness.move_pointer_away()
        time.sleep(0.3)
        harness.x("xdotool", "key", "ctrl+v")
        return mark

    def test_text_offered_only_as_utf8_is_listed_as_text_plain_and_inserted_once(self):
        self.own_clipboard(None, "héllo paste".encode())
        mark = self.paste_into(200, 90)
        paste = self.wait_report("paste", mark)
        self.assertEqual((paste["target"], paste["trusted"]), ("plain", True), "the engine's own paste")
        self.assertEqual(paste["types"], ["text/plain"])
        self.assertEqual(paste["text"], "héllo paste")
        self.assertEqual(paste["items"], ["string:text/plain"])
        self.assertEqual(self.wait_report("content", mark)["plain"], "héllo paste")

    def test_html_stays_the_engines_own_paste(self):
        self.own_clipboard("text/html", b"<b>bold</b> words")
        mark = self.paste_into(200, 290)
        paste = self.wait_report("paste", mark)
        self.assertEqual((paste["target"], paste["trusted"]), ("rich", True))
        self.assertIn("text/html", paste["types"])
        self.assertIn("bold", paste["html"])
        self.assertEqual(self.wait_report("content", mark)["rich"].count("bold words"), 1)

    def test_a_png_reaches_the_page_as_a_file_with_its_bytes_and_lands_once(self):
        image = png(60, 40)
        self.own_clipboard("image/png", image)
        mark = self.paste_into(200, 290)
        paste = self.wait_report("paste", mark)
        self.assertEqual(paste["target"], "rich")
        self.assertFalse(paste["trusted"], "the shell's paste is not trusted")
        self.assertEqual(paste["types"], ["Files"])
        self.assertEqual(paste["items"], ["file:image/png"])
        self.assertEqual(len(paste["files"]), 1)
        file = paste["files"][0]
        self.assertEqual((file["name"], file["type"], file["size"]), ("image.png", "image/png", len(image)))
        self.assertEqual(base64.b64decode(file["base64"]), image)
        self.assertEqual(self.phases(mark).count("paste"), 1, "one paste event")
        self.assertEqual(self.wait_report("content", mark)["images"], 1, "one image in the rich text")
        harness.screenshot(OPTIONS.screenshots, "pasted-image")

    def test_the_context_menus_paste_carries_an_image_too(self):
        image = png(20, 10)
        self.own_clipboard("image/png", image)
        mark = self.server.mark()
        left, top, _, _ = harness.geometry(self.window)
        harness.x("xdotool", "mousemove", str(left + 200), str(top + 290))
        harness.x("xdotool", "click", "1")
        harness.x("xdotool", "click", "3")
        time.sleep(1)
        harness.screenshot(OPTIONS.screenshots, "context-menu")
        # The menu is a window of its own; Paste is its third row, under the
        # greyed-out Cut and Copy.
        menu = harness.wait_for("the context menu", lambda: next(
            (w for w in subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                                       capture_output=True, text=True, timeout=harness.WAIT).stdout.split()
             if w != self.window), None))
        menu_left, menu_top, _, _ = harness.geometry(menu)
        harness.x("xdotool", "mousemove", str(menu_left + 40), str(menu_top + 82))
        harness.x("xdotool", "click", "1")
        harness.move_pointer_away()
        paste = self.wait_report("paste", mark)
        self.assertEqual((paste["target"], paste["types"], paste["items"]), ("rich", ["Files"], ["file:image/png"]))
        self.assertEqual(base64.b64decode(paste["files"][0]["base64"]), image)
        self.assertEqual(self.wait_report("content", mark)["images"], 1)

    def test_a_page_that_keeps_the_key_gets_no_paste(self):
        self.own_clipboard("image/png", png(3, 3))
        mark = self.paste_into(200, 440)
        time.sleep(QUIET)
        self.assertEqual(self.phases(mark), [])



class Drop(ReportingPage):
    PATH, PAGE = "/drop", DROP_PAGE

    def test_dragged_files_reach_the_drop_event_with_names_types_and_content(self):
        files = {"notes.txt": "a line of notes\n".encode(), "photo.png": bytes(range(256)) * 3}
        for name, content in files.items():
            (self.home / name).write_bytes(content)
        source = harness.start_app(self.addCleanup, "source", home=self.home / "source", started=None,
                                   program="/usr/bin/python3", arguments=["-B", SOURCE, *(self.home / n for n in files)])
        window = harness.find_window(source.pid)
        harness.x("xdotool", "windowmove", "--sync", window, "40", "40")
        left, top, width, height = harness.geometry(window)
        start = (left + width // 2, top + height // 2)
        app_left, app_top, app_width, app_height = harness.geometry(self.window)
        end = (app_left + app_width // 2, app_top + app_height // 2)

        # A drag as a hand makes it: press, move in steps, rest, let go.
        harness.x("xdotool", "mousemove", *map(str, start))
        harness.x("xdotool", "mousedown", "1")
        steps = 25
        for step in range(1, steps + 1):
            harness.x("xdotool", "mousemove", str(start[0] + (end[0] - start[0]) * step // steps),
                      str(start[1] + (end[1] - start[1]) * step // steps))
            time.sleep(0.04)
        harness.x("xdotool", "mousemove", str(end[0] + 5), str(end[1] + 5))
        time.sleep(0.5)
        harness.screenshot(OPTIONS.screenshots, "dragging")
        harness.x("xdotool", "mouseup", "1")
        harness.move_pointer_away()

        drop = self.wait_report("drop", 0)
        # The drag as the page saw it before the drop: files, their types.
        self.assertEqual(drop["hovered"][-1], "dragover:Files:file/text/plain,file/image/png")
        self.assertEqual(drop["types"], ["Files"])
        self.assertTrue(drop["inside"], "at the pointer")
        self.assertEqual([(f["name"], f["type"], f["size"]) for f in drop["files"]],
                         [("notes.txt", "text/plain", len(files["notes.txt"])),
                          ("photo.png", "image/png", len(files["photo.png"]))])
        for got in drop["files"]:
            self.assertEqual(base64.b64decode(got["base64"]), files[got["name"]], got["name"])
        time.sleep(1)
        self.assertEqual(self.phases().count("drop"), 1, "one drop event")



if __name__ == "__main__":
    harness.run_tests("app")
