#!/usr/bin/python3
"""scripts/toolkit_leaks.py on a real GTK program under the sanitizers (gtkLeakProbe, built beside the tests).

    gtkLeakProbe_test.py PROGRAM

The leaky run drops a GObject, a g_strdup text and a GHashTable from a main-loop callback: the check fails and
names each of them as the project's. The clean run fills the toolkit's caches (fonts and layout, print
settings, type data) the same way and leaks nothing of its own: the check passes.
"""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LEAKS = os.path.join(HERE, "..", "..", "scripts", "toolkit_leaks.py")
PROGRAM = None


def run_probe(mode):
    env = dict(os.environ)
    env.setdefault("G_SLICE", "always-malloc")
    env.setdefault("NO_AT_BRIDGE", "1")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
    result = subprocess.run([sys.executable, LEAKS, PROGRAM, mode], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, timeout=150)
    return result.returncode, result.stderr.decode("utf-8", "replace")


def blamed(report):
    return [line for line in report.splitlines() if line.startswith("toolkit_leaks.py: the project's: ")]


class GtkLeakProbeTest(unittest.TestCase):
    def test_dropped_allocations_of_a_main_loop_callback_fail_the_check(self):
        status, report = run_probe("leaky")
        self.assertEqual(status, 23, report[-4000:])
        lines = blamed(report)
        for called in ("g_object_new", "g_strdup", "g_hash_table_new"):
            with self.subTest(called):
                self.assertTrue(any("dropAllocations" in line and " called " + called in line for line in lines),
                                "\n".join(lines))
        self.assertTrue(all("dropAllocations" in line for line in lines), "\n".join(lines))

    def test_the_toolkits_caches_pass_the_check(self):
        status, report = run_probe("clean")
        self.assertEqual(status, 0, "\n".join(blamed(report)) or report[-4000:])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
