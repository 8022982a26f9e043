"""Files dragged from another program onto a page, in a real window: a GTK
program of the test's own (drag_source.py) offers two files as a file manager
does, and xdotool drags them with the real pointer onto a drop zone of a
loopback page. The page's `drop` event has both files, each with its name,
type and exact content, under `types` ["Files"], once, and its dragover
already lists "Files" (a drop zone that takes only files takes it); the
engine alone would give it no files (WebKitGTK's drop events carry none).
"""

import base64
import json
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS  # noqa: E402

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>drop</title></head>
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

SOURCE = Path(__file__).resolve().parent / "drag_source.py"


class Drop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reports = []
        cls.changed = threading.Condition()

        def on_report(record):
            with cls.changed:
                cls.reports.append(harness.json_facts(record))
                cls.changed.notify_all()
            return 204, [], b""

        cls.server = harness.LoopbackServer({"/drop": lambda _: harness.html(PAGE), "/report": on_report})
        cls.addClassCleanup(cls.server.stop)
        cls.home = Path(tempfile.mkdtemp(prefix="drop-"))
        cls.addClassCleanup(shutil.rmtree, cls.home, True)
        env = harness.program_env(cls.home, WINDOW_TEST_PAGE_CONFIG=json.dumps(
            {"start": "remote", "remote": cls.server.origin + "/drop"}))
        cls.app = harness.Program([OPTIONS.app], env, OPTIONS.screenshots / "app.stderr")
        cls.addClassCleanup(cls.app.kill)
        cls.app.wait_report("started", timeout=30)
        cls.window = harness.find_window(cls.app.pid)
        cls.report(cls, "loaded")

    def report(self, phase):
        def probe():
            with self.changed:
                return next((r for r in self.reports if r["phase"] == phase), None)
        return harness.wait_for(f"the page's {phase!r} report", probe, timeout=harness.WAIT)

    def test_dragged_files_reach_the_drop_event_with_names_types_and_content(self):
        files = {"notes.txt": "a line of notes\n".encode(), "photo.png": bytes(range(256)) * 3}
        for name, content in files.items():
            (self.home / name).write_bytes(content)
        source = harness.Program(["/usr/bin/python3", "-B", SOURCE] + [self.home / n for n in files],
                                 harness.program_env(self.home / "source"), OPTIONS.screenshots / "source.stderr")
        self.addCleanup(source.kill)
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

        drop = self.report("drop")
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
        with self.changed:
            self.assertEqual([r["phase"] for r in self.reports].count("drop"), 1, "one drop event")


if __name__ == "__main__":
    harness.run_tests("app")
