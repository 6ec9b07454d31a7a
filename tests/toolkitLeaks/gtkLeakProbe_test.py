#!/usr/bin/python3
"""scripts/toolkit_leaks.py on a real GTK program under the sanitizers (gtkLeakProbe, built beside the tests).

    gtkLeakProbe_test.py PROGRAM

The leaky runs drop a GObject, a g_strdup text, a GHashTable and a text layout of gtk_widget_create_pango_layout,
once from an idle callback and once from a delete-event handler that the probe's own GDK event handler runs:
the check fails and names each of them as the project's. The event handler is a relay of the probe's own list
(gtkLeakProbe.supp, given with --list), named by its function and source file: it lies in the stack of each of
the delete-event handler's leaks as the sanitizer writes it, while the application's list alone, which names a
function of the same name in the application's file, takes it for no relay. The clean runs fill the toolkit's
caches (fonts and layout, print settings, type data) the same way and leak nothing of their own: the check
passes.

The check runs with G_SLICE left out of its environment: the script itself has GLib take its slices from
malloc, or the dropped GObject and hash table would stay in GLib's slice magazines, unseen.
"""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")
LEAKS = os.path.join(SCRIPTS, "toolkit_leaks.py")
PROBE_LIST = os.path.join(HERE, "gtkLeakProbe.supp")
PROGRAM = None

sys.path.insert(0, SCRIPTS)
import toolkit_leaks  # noqa: E402

CALLED = ("g_object_new", "g_strdup", "g_hash_table_new", "gtk_widget_create_pango_layout")


def run_probe(mode, where):
    env = dict(os.environ)
    env.pop("G_SLICE", None)
    env.setdefault("NO_AT_BRIDGE", "1")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
    result = subprocess.run([sys.executable, LEAKS, "--list", PROBE_LIST, PROGRAM, mode, where], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=150)
    return result.returncode, result.stderr.decode("utf-8", "replace")


def blamed(report):
    return [line for line in report.splitlines() if line.startswith("toolkit_leaks.py: the project's: ")]


class GtkLeakProbeTest(unittest.TestCase):
    def test_dropped_allocations_of_a_main_loop_callback_fail_the_check(self):
        for where in ("idle", "event"):
            status, report = run_probe("leaky", where)
            lines = blamed(report)
            with self.subTest(where):
                self.assertEqual(status, 23, report[-4000:])
                for called in CALLED:
                    self.assertTrue(any("dropAllocations" in line and " called " + called in line for line in lines),
                                    "%s not named:\n%s" % (called, "\n".join(lines)))
                self.assertTrue(all("dropAllocations" in line for line in lines), "\n".join(lines))
            if where == "event":
                self.assert_found_through_the_relay(report)

    def assert_found_through_the_relay(self, report):
        """The event handler's frame, as the sanitizer writes it, is a relay of the probe's list in the stack of
        each of the delete-event handler's leaks, and of no list that names only the application's handler."""
        probe = toolkit_leaks.ToolkitLists(more=[PROBE_LIST])
        application = toolkit_leaks.ToolkitLists()
        handlers = [leak for leak in toolkit_leaks.leaks_of(report)
                    if any(frame.name() == "dropAllocations" for frame in leak.frames)]
        self.assertGreaterEqual(len(handlers), len(CALLED), report[-4000:])
        for leak in handlers:
            relays = [frame for frame in leak.frames if probe.relays_event(frame)]
            self.assertEqual([frame.name() for frame in relays], ["filterEvent"], "relays in " + leak.heading)
            self.assertFalse(any(application.relays_event(frame) for frame in leak.frames), relays[0].place)

    def test_the_toolkits_caches_pass_the_check(self):
        for where in ("idle", "event"):
            status, report = run_probe("clean", where)
            with self.subTest(where):
                self.assertEqual(status, 0, "\n".join(blamed(report)) or report[-4000:])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
