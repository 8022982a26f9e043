#!/usr/bin/env python3
"""The backend's folders keep their layers: the real tree passes the check,
and an include that runs back up fails it with both files named."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "shell/tools/check_layers.py"


def check(backend):
    return subprocess.run([sys.executable, str(CHECK), str(backend)], capture_output=True, text=True)


class Layers(unittest.TestCase):
    def test_the_backend_keeps_its_layers(self):
        result = check(ROOT / "shell/backend/gtk")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_an_include_against_the_order_is_refused(self):
        cases = [
            # (file, its text, what the message must name)
            ("view/view_state.cpp", '#include "wiring/view_wiring.h"\n', ["view/view_state.cpp:1", "wiring/view_wiring.h"]),
            ("common/addresses.cpp", '\n#include "storage/state_store.h"\n', ["common/addresses.cpp:2", "storage/state_store.h"]),
            ("gadgets/thing.cpp", "", ["gadgets"]),
        ]
        for path, text, named in cases:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as backend:
                file = pathlib.Path(backend, path)
                file.parent.mkdir(parents=True)
                file.write_text(text)
                result = check(backend)
                self.assertEqual(result.returncode, 1)
                for name in named:
                    self.assertIn(name, result.stderr)

    def test_includes_downwards_and_within_a_folder_pass(self):
        with tempfile.TemporaryDirectory() as backend:
            for path, text in [("wiring/view_wiring.cpp", '#include "view/view_state.h"\n#include "wiring/view_wiring.h"\n'),
                               ("view/view_state.h", '#include "common/addresses.h"\n#include "shell/url.h"\n')]:
                file = pathlib.Path(backend, path)
                file.parent.mkdir(parents=True, exist_ok=True)
                file.write_text(text)
            result = check(backend)
            self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
