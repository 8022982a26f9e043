#!/usr/bin/env python3
"""The shell's own words are all translatable and all translated: every .po
of shell/po passes `msgfmt --check` and is complete against the template
the build made from the sources; the template holds the bars' texts; and no
text the bars show is a bare literal that escaped the helper
(common/shell_text.h).

    translations_test.py --template POT
"""
import argparse
import pathlib
import re
import subprocess
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PO = ROOT / "shell/po"
BACKEND = ROOT / "shell/backend/gtk"
TEMPLATE = None

# What the permission bar, the download bar, the find bar and the shell's
# context-menu items say, in English.
BAR_TEXTS = [
    "Block", "Allow", "%1$s wants to show notifications.", "%1$s wants to use your camera and microphone.",
    "%1$s wants to know your location.", "%1$s wants to see what you copied (read your clipboard).",
    "Starting…", "Cancel", "Open", "Show in folder", "Done", "Failed: %1$s", "%1$s %% · %2$s", "Close",
    "Close the downloads bar", "the connection ended before the whole file came", "cancelled",
    "Find in page", "Previous match", "Next match", "Close the find bar", "No matches", "%1$s match",
    "More than %1$s match", "Open Link in New _Window", "_Paste",
]

# GTK and WebKit calls that put a text on the screen or on the
# accessibility bus, with the bars' own helpers that pass one on; a string
# literal with a letter in it as their text argument is a text that skipped
# translation.
SHOWN = re.compile(
    r'\b(?:gtk_label_new|gtk_label_set_text|gtk_label_set_markup|gtk_button_new_with_label|gtk_button_set_label|'
    r'gtk_button_new_with_mnemonic|gtk_widget_set_tooltip_text|gtk_window_set_title|gtk_check_button_new_with_label|'
    r'webkit_context_menu_item_new_from_gaction|webkit_context_menu_item_new_from_stock_action_with_label|'
    r'icon_button|button)\s*\(')
LABELS = re.compile(r'GTK_ACCESSIBLE_PROPERTY_(?:LABEL|DESCRIPTION)\s*,\s*"[^"]*[A-Za-z]|"placeholder-text"\s*,\s*"[^"]*[A-Za-z]')
LITERAL = re.compile(r'"(?:[^"\\]|\\.)*"')
TRANSLATED = re.compile(r'\bshell_(?:text|plural)\s*\(')
# Icon names are no words.
ICON = re.compile(r'^"[a-z-]+-symbolic"$')


def arguments(text, start):
    """The text of the call's arguments from `start` (just after its
    opening parenthesis) to its closing one, and where that one is."""
    depth, i = 1, start
    while i < len(text) and depth:
        if text[i] == '"':
            i = LITERAL.match(text, i).end()
            continue
        depth += {"(": 1, ")": -1}.get(text[i], 0)
        i += 1
    return text[start:i - 1], i


def bare_literals(args):
    """The string literals with a letter in `args` that stand outside every
    shell_text(...) and shell_plural(...)."""
    found, i = [], 0
    while i < len(args):
        translated = TRANSLATED.match(args, i)
        if translated:
            i = arguments(args, translated.end())[1]
        elif args[i] == '"':
            literal = LITERAL.match(args, i).group(0)
            if re.search("[A-Za-z]", literal) and not ICON.match(literal):
                found.append(literal)
            i += len(literal)
        else:
            i += 1
    return found


def msgids(path):
    """The msgids of a .po or .pot file, the header left out."""
    text = pathlib.Path(path).read_text(encoding="utf-8")
    found = []
    for match in re.finditer(r'^msgid ((?:"(?:[^"\\]|\\.)*"\n?)+)', text, re.M):
        value = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(1)))
        value = value.replace('\\"', '"').replace("\\\\", "\\")
        if value:
            found.append(value)
    return found


def languages():
    return [line.strip() for line in (PO / "LINGUAS").read_text().splitlines() if line.strip()]


class Catalogues(unittest.TestCase):
    def test_every_language_compiles_under_check_and_is_complete(self):
        template = set(msgids(TEMPLATE))
        self.assertTrue(languages(), "LINGUAS names no language")
        for language in languages():
            with self.subTest(language=language):
                po = PO / f"{language}.po"
                done = subprocess.run(["msgfmt", "--check", "--statistics", "--output-file=/dev/null", str(po)],
                                      capture_output=True, text=True, env={"LC_ALL": "C"})
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertRegex(done.stderr.strip(), r"^\d+ translated messages\.$",
                                 f"{po.name} has fuzzy or untranslated messages: {done.stderr}")
                held = set(msgids(po))
                self.assertEqual(sorted(template - held), [], f"{po.name} lacks texts of the template")
                self.assertEqual(sorted(held - template), [], f"{po.name} holds texts the sources no longer have")
                header = po.read_text(encoding="utf-8")
                self.assertIn(f'"Language: {language}\\n"', header)
                self.assertRegex(header, r'"Plural-Forms: nplurals=\d+; plural=[^;]+;\\n"')

    def test_the_template_holds_the_bars_texts(self):
        template = set(msgids(TEMPLATE))
        self.assertEqual([t for t in BAR_TEXTS if t not in template], [])


class Sources(unittest.TestCase):
    def bare_texts(self, text):
        """The literals in `text` that reach the screen without the helper."""
        found = []
        for call in SHOWN.finditer(text):
            found += bare_literals(arguments(text, call.end())[0])
        return found + [m.group(0) for m in LABELS.finditer(text)]

    def test_no_shown_text_skips_translation(self):
        bare = {}
        for path in sorted(BACKEND.rglob("*.cpp")):
            found = self.bare_texts(path.read_text(encoding="utf-8"))
            if found:
                bare[str(path.relative_to(ROOT))] = found
        self.assertEqual(bare, {}, "texts shown without shell_text (common/shell_text.h)")

    def test_the_check_catches_a_bare_text(self):
        cases = [
            ('GtkWidget* block = gtk_button_new_with_label("Block");', True),
            ('gtk_label_set_text(GTK_LABEL(status_), "Done");', True),
            ('cancel_ = button("Cancel", G_CALLBACK(on_cancel), this);', True),
            ('gtk_accessible_update_property(a, GTK_ACCESSIBLE_PROPERTY_LABEL, "Close the bar", -1);', True),
            ('g_object_set(entry_, "placeholder-text", "Find in page", nullptr);', True),
            ('icon_button("go-up-symbolic", "Previous match", G_CALLBACK(on_previous), this);', True),
            ('gtk_button_new_with_label(shell_text("Block"));', False),
            ('icon_button("go-up-symbolic", shell_text("Previous match"), G_CALLBACK(on_previous), this);', False),
            ('gtk_label_set_text(GTK_LABEL(count_), "");', False),
            ('gtk_label_new(name.c_str());', False),
            ('button(shell_text("Cancel"), G_CALLBACK(on_cancel), this);', False),
            ('gtk_widget_set_tooltip_text(close, shell_text("Close (\\"x\\")"));', False),
            ('gtk_widget_set_tooltip_text(close, "Close " "it");', True),
        ]
        for text, bare in cases:
            with self.subTest(text=text):
                self.assertEqual(bool(self.bare_texts(text)), bare, self.bare_texts(text))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--template", required=True)
    options, rest = parser.parse_known_args()
    TEMPLATE = options.template
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
