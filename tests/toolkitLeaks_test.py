#!/usr/bin/python3
"""scripts/toolkit_leaks.py: which leaks of a sanitizer report are the toolkit's own and which the project's.

The reports are excerpts of real ones, in the frame format that the script asks the sanitizer for.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import toolkit_leaks  # noqa: E402

ASAN = "../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69 {/lib/x86_64-linux-gnu/libasan.so.8}"
HEAD = "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n    #0 0x7f0000000001 in __interceptor_malloc " + ASAN


def report(*frames):
    lines = [HEAD] + ["    #%d 0x7f00000000%02x in %s" % (i + 1, i + 2, frame) for i, frame in enumerate(frames)]
    return "\n".join(lines) + "\n"


GLIB = "g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658) {/lib/x86_64-linux-gnu/libglib-2.0.so.0}"
FONTS = "FcValueSave (/lib/x86_64-linux-gnu/libfontconfig.so.1+0x22cd7) {/lib/x86_64-linux-gnu/libfontconfig.so.1}"
PROJECT = "gtkLoadInterface() /src/app/gtk/gtkInterface.cpp:80 {/src/build-sanitize/app/kivo}"
LOST = "<null> (<unknown module>) {<null>}"
STACK = "<null> ([stack]+0x1d4d7) {[stack]}"
CURL = "curl_easy_init (/lib/x86_64-linux-gnu/libcurl.so.4+0x1) {/lib/x86_64-linux-gnu/libcurl.so.4}"


class ToolkitLeaksTest(unittest.TestCase):
    def test_leaks_are_the_projects_unless_every_frame_lies_in_a_listed_library(self):
        cases = [
            ("toolkit frames only", report(FONTS, GLIB), 0),
            ("the walk ends at a frame outside every module", report(GLIB, LOST, PROJECT), 0),
            ("the walk ends at a stack address", report(GLIB, STACK), 0),
            ("allocated by the project's code", report(PROJECT, GLIB), 1),
            ("the project's code under a toolkit frame", report(GLIB, PROJECT), 1),
            ("a library that is not listed", report(CURL), 1),
            ("no frame past the sanitizer's", report(), 1),
            ("two leaks, one of each", report(GLIB) + report(PROJECT), 1),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(toolkit_leaks.project_leaks(text), expected)

    def test_the_list_names_no_project_file(self):
        libraries = toolkit_leaks.toolkit_libraries()
        self.assertIn("libgtk-3.so", libraries)
        for entry in libraries:
            self.assertFalse(any(word in entry for word in ("kivo", "app/", "build")), entry)


if __name__ == "__main__":
    unittest.main()
