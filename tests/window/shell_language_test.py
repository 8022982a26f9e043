"""The shell's own words in the user's language, read over the accessibility
bus in a real window: under LANG=de_DE.UTF-8 the permission question and its
buttons, the download bar (a finished download and a broken one, with its
close button's label) and the find bar (its entry's label, its buttons and
its count) read in German, and under LANG=C in English.

When the C library has no de_DE.UTF-8 here (scripts/setup.sh makes one), the
test compiles it into a folder of its own and points LOCPATH at it: with a
C or C.UTF-8 locale, gettext ignores LANGUAGE, so the locale itself must be
there.

One start of the test application per language. Its page shows the word
"lumora" twelve times, asks for notifications on a click, and fetches what
the loopback server names next, each an attachment.
"""

import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from download_leftovers_test import texts_of  # noqa: E402
from downloads_test import FETCH_NEXT, FetchingPage, HeldDownloads  # noqa: E402
from harness import OPTIONS  # noqa: E402
from keyboard_a11y_test import AccessibilityBus  # noqa: E402

PAGE = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>words</title></head>
<body style="margin:0;height:100vh;font:20px sans-serif">
{"".join(f"<p>row {n}: lumora</p>" for n in range(1, 13))}
<script>
document.body.onclick = () => Notification.requestPermission();
{FETCH_NEXT}
</script></body></html>"""

# What each bar says, by language; {site} is the page's host and port.
WORDS = {
    "de": {
        "question": ["{site} möchte Benachrichtigungen anzeigen.", "Blockieren", "Zulassen"],
        "done": ["Fertig", "Öffnen", "Im Ordner anzeigen", "Download-Leiste schließen"],
        "failed": ["Fehlgeschlagen: die Verbindung endete, bevor die ganze Datei ankam"],
        "find": ["Auf der Seite suchen", "Vorheriger Treffer", "Nächster Treffer", "Suchleiste schließen",
                 "12 Treffer"],
    },
    "C": {
        "question": ["{site} wants to show notifications.", "Block", "Allow"],
        "done": ["Done", "Open", "Show in folder", "Close the downloads bar"],
        "failed": ["Failed: the connection ended before the whole file came"],
        "find": ["Find in page", "Previous match", "Next match", "Close the find bar", "12 matches"],
    },
}
LANG = {"de": "de_DE.UTF-8", "C": "C"}


def german_locale(folder):
    """Extra environment under which de_DE.UTF-8 exists: none when the C
    library has it, else LOCPATH to one compiled here."""
    known = subprocess.run(["locale", "-a"], capture_output=True, text=True, timeout=harness.WAIT).stdout.split()
    if "de_DE.utf8" in known:
        return {}
    subprocess.run(["localedef", "-i", "de_DE", "-c", "-f", "UTF-8", str(folder / "de_DE.UTF-8")],
                   check=True, capture_output=True, timeout=harness.WAIT * 6)
    return {"LOCPATH": folder}


class ShellLanguage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = harness.temporary_folder("shell-language-", cls.addClassCleanup)
        cls.locale = german_locale(cls.root)
        cls.held = HeldDownloads()
        cls.addClassCleanup(cls.held.stop)
        cls.server = FetchingPage(PAGE)
        cls.addClassCleanup(cls.server.stop)
        # The accessibility bus of a session bus of the test's own (see page_tools_test.py).
        cls.bus = session_bus.SessionBus()
        cls.addClassCleanup(cls.bus.stop)

    def start(self, language):
        self.urls = self.server.fresh_urls()
        home = self.root / language
        self.folder = home / "Downloads"
        # LANG alone says the language: an LC_ALL, LC_MESSAGES or LANGUAGE of
        # the caller's would override it.
        language_env = dict(LANG=LANG[language], LC_ALL="", LC_MESSAGES="", LANGUAGE="",
                            **(self.locale if language == "de" else {}))
        self.app = self.server.start_app(self.addCleanup, language, self.server.app_env(
            home, DBUS_SESSION_BUS_ADDRESS=self.bus.address, **language_env))
        self.window = harness.find_window(self.app.pid)
        harness.move_pointer_away()

    def names(self):
        """Every name in the program's accessibility tree."""
        bus = AccessibilityBus(self.bus.connection)
        app = harness.wait_for("the program on the accessibility bus", lambda: bus.application_of(self.app.pid))
        return texts_of(bus, app)

    def wait_words(self, language, part, **values):
        want = [text.format(**values) for text in WORDS[language][part]]
        last = []

        def probe():
            last[:] = self.names()
            return all(text in last for text in want)
        try:
            harness.wait_for(f"the {part} texts in {language}", probe)
        except AssertionError:
            harness.screenshot(OPTIONS.screenshots, f"{language}-{part}")
            self.fail(f"{language}: missing {[t for t in want if t not in last]} among {last}")

    def wait_saved(self, what, test):
        harness.wait_for(what, lambda: test([p.name for p in self.folder.iterdir()] if self.folder.exists() else []))

    def check_language(self, language):
        self.start(language)
        left, top, width, height = harness.geometry(self.window)
        harness.x("xdotool", "mousemove", str(left + width // 2), str(top + height * 2 // 3), "click", "1")
        harness.move_pointer_away()
        self.wait_words(language, "question", site=f"127.0.0.1:{self.server.port}")

        urls = self.urls
        urls.put(self.held.add(f"{language}-report.txt", b"r" * 300_000))
        self.wait_saved("the partial file", lambda names: any(n.startswith(f".{language}-report.txt.part-")
                                                              for n in names))
        self.held.finish(f"{language}-report.txt")
        self.wait_saved("the file", lambda names: f"{language}-report.txt" in names)
        self.wait_words(language, "done")
        urls.put(self.held.add(f"{language}-broken.bin", b"b" * 300_000))
        self.wait_saved("the broken partial", lambda names: any(n.startswith(f".{language}-broken.bin.part-")
                                                                for n in names))
        self.held.cut(f"{language}-broken.bin")
        self.wait_words(language, "failed")

        harness.x("xdotool", "windowactivate", "--sync", self.window, "key", "--clearmodifiers", "ctrl+f")
        harness.x("xdotool", "type", "--delay", "60", "lumora")
        self.wait_words(language, "find")
        harness.screenshot(OPTIONS.screenshots, f"{language}-bars")

    def test_german(self):
        self.check_language("de")

    def test_english_under_c(self):
        self.check_language("C")


if __name__ == "__main__":
    harness.run_tests("app")
