#!/usr/bin/env python3
"""Only the wiring table's units connect signals on a web view: the real
backend passes the check, and a connection in any other unit fails it with
its place named, while other objects' signals pass."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "shell/tools/check_view_signals.py"


def check(backend):
    return subprocess.run([sys.executable, str(CHECK), str(backend)], capture_output=True, text=True)


class ViewSignals(unittest.TestCase):
    def test_the_backend_wires_views_only_from_the_table(self):
        result = check(ROOT / "shell/backend/gtk")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_view_signal_outside_the_table_is_refused(self):
        cases = [
            ('g_signal_connect(state.view, "decide-policy", G_CALLBACK(f), &state);', "decide-policy"),
            ('g_signal_connect_data(view_,\n    "notify::title", G_CALLBACK(f), p, nullptr, GConnectFlags(0));', "notify::title"),
            ('g_signal_connect_after(opener.view, "create", G_CALLBACK(f), nullptr);', "create"),
        ]
        for text, signal in cases:
            with self.subTest(signal=signal), tempfile.TemporaryDirectory() as backend:
                unit = pathlib.Path(backend, "transfer/paste.cpp")
                unit.parent.mkdir(parents=True)
                unit.write_text("\n" + text + "\n")
                result = check(backend)
                self.assertEqual(result.returncode, 1)
                self.assertIn("transfer/paste.cpp:2", result.stderr)
                self.assertIn(signal, result.stderr)

    def test_other_objects_and_the_tables_units_pass(self):
        with tempfile.TemporaryDirectory() as backend:
            for path, text in [
                ("transfer/paste.cpp", 'g_signal_connect(keys, "key-pressed", G_CALLBACK(f), nullptr);\n'
                                       'g_signal_connect(download, "finished", G_CALLBACK(f), job);\n'),
                ("recovery/failed_loads.cpp", 'g_signal_connect(state.view, "load-failed", G_CALLBACK(f), &state);\n'),
            ]:
                unit = pathlib.Path(backend, path)
                unit.parent.mkdir(parents=True, exist_ok=True)
                unit.write_text(text)
            result = check(backend)
            self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
