#!/usr/bin/python3
"""scripts/toolkit_leaks.py: which leaks of a sanitizer report are the toolkit's own and which the project's.

The reports are excerpts of real ones, in the frame format that the script asks the sanitizer for.
"""

import os
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import toolkit_leaks  # noqa: E402

ASAN = "../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69 {/lib/x86_64-linux-gnu/libasan.so.8}"
HEAD = "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n    #0 0x7f0000000001 in __interceptor_malloc " + ASAN


def report(*frames):
    lines = [HEAD] + ["    #%d 0x7f00000000%02x in %s" % (i + 1, i + 2, frame) for i, frame in enumerate(frames)]
    return "\n".join(lines) + "\n"


GLIB = "g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658) {/lib/x86_64-linux-gnu/libglib-2.0.so.0}"
FONTS = "FcValueSave (/lib/x86_64-linux-gnu/libfontconfig.so.1+0x22cd7) {/lib/x86_64-linux-gnu/libfontconfig.so.1}"
PROJECT = "gtkLoadInterface() /src/app/gtk/gtkInterface.cpp:80 {/src/build-sanitize/app/kivo}"
CALLBACK = "dropAllocations /src/tests/toolkitLeaks/gtkLeakProbe.cpp:38 {/src/build-sanitize/tests/gtk_leak_probe}"
LOST = "<null> (<unknown module>) {<null>}"
STACK = "<null> ([stack]+0x1d4d7) {[stack]}"
CURL = "curl_easy_init (/lib/x86_64-linux-gnu/libcurl.so.4+0x1) {/lib/x86_64-linux-gnu/libcurl.so.4}"


def toolkit(function, library):
    return "%s (/lib/x86_64-linux-gnu/%s+0x10) {/lib/x86_64-linux-gnu/%s}" % (function, library, library)


OBJECT = [toolkit("g_type_create_instance", "libgobject-2.0.so.0"), toolkit("<null>", "libgobject-2.0.so.0"),
          toolkit("g_object_new", "libgobject-2.0.so.0")]
STRDUP = toolkit("g_strdup", "libglib-2.0.so.0")
TABLE = toolkit("g_hash_table_new_full", "libglib-2.0.so.0")
MAIN_LOOP = [toolkit("g_main_context_dispatch", "libglib-2.0.so.0"), toolkit("g_main_loop_run", "libglib-2.0.so.0"),
             toolkit("gtk_main", "libgtk-3.so.0")]
MEASURE = [toolkit("<null>", "libpango-1.0.so.0"), toolkit("pango_layout_get_pixel_size", "libpango-1.0.so.0")]
SHOW = [toolkit("g_signal_emit", "libgobject-2.0.so.0"), toolkit("gtk_widget_show", "libgtk-3.so.0")]
START = toolkit("start_thread", "libc.so.6")

# The application's GDK event handler, which only hands each event on to gtk_main_do_event, as the sanitizer
# names it with and without the anonymous namespace and the arguments; a frame of the program outward that ran
# the print dialog; and a callback of the program's that an event runs.
KIVO = "{/src/build-sanitize/app/kivo}"
RELAY = "filterEvent /src/app/gtk/gtkCloseRequest.cpp:31 " + KIVO
RELAY_QUALIFIED = "(anonymous namespace)::filterEvent(_GdkEvent*, void*) /src/app/gtk/gtkCloseRequest.cpp:31 " + KIVO
PASS_ON = "(anonymous namespace)::passEvent(_GdkEvent*, void*) /src/app/gtk/gtkCloseRequest.cpp:23 " + KIVO
PRINT = "printWholeView /src/app/gtk/gtkPlatform.cpp:146 " + KIVO
# Functions of the same name elsewhere: in another file of the program, in a file whose path ends with the
# relay's but not at a "/" (a folder "webapp"), and the relay itself in a build without debug information (a module and an offset, no source file).
NAMESAKE = "(anonymous namespace)::filterEvent(_GdkEvent*, void*) /src/app/gtk/gtkPrintPreview.cpp:40 " + KIVO
ENDS_ALIKE = "filterEvent /src/webapp/gtk/gtkCloseRequest.cpp:31 " + KIVO
OTHER_TREE = "filterEvent /src/vendor/gtk/gtkCloseRequest.cpp:31 " + KIVO
NO_SOURCE = "filterEvent (/src/build-sanitize/app/kivo+0x23cd40) " + KIVO
WITH_COLUMN = "(anonymous namespace)::filterEvent(_GdkEvent*, void*) /src/app/gtk/gtkCloseRequest.cpp:31:5 " + KIVO
RELATIVE = "filterEvent app/gtk/gtkCloseRequest.cpp:31 " + KIVO
CLICKED = "(anonymous namespace)::onItemClicked(_GtkToolButton*, void*) /src/app/gtk/gtkToolbar.cpp:40 " + KIVO
# What the print dialog's option widgets are made by, while a click on a printer's row is handled (an excerpt of
# a real stack: the label leaks with the dialog's printer options).
OPTION_LABEL = OBJECT + [toolkit("gtk_label_new_with_mnemonic", "libgtk-3.so.0"),
                         toolkit("gtk_printer_option_widget_set_source", "libgtk-3.so.0"),
                         toolkit("<null>", "libgtk-3.so.0"), toolkit("g_signal_emit", "libgobject-2.0.so.0")]
EVENT = [toolkit("g_signal_emit", "libgobject-2.0.so.0"), toolkit("gtk_event_controller_handle_event", "libgtk-3.so.0"),
         toolkit("<null>", "libgtk-3.so.0"), toolkit("gtk_main_do_event", "libgtk-3.so.0")]
EVENT_SOURCE = [toolkit("<null>", "libgdk-3.so.0"), toolkit("<null>", "libgdk-3.so.0"),
                toolkit("g_main_context_dispatch", "libglib-2.0.so.0"), toolkit("<null>", "libglib-2.0.so.0"),
                toolkit("g_main_loop_run", "libglib-2.0.so.0")]
PRINT_DIALOG = EVENT_SOURCE + [toolkit("gtk_dialog_run", "libgtk-3.so.0"), toolkit("<null>", "libwebkit2gtk-4.1.so.0")]


class ToolkitLeaksTest(unittest.TestCase):
    def test_leaks_are_judged_by_the_projects_innermost_frame_and_what_it_called(self):
        cases = [
            # no frame of the program: the toolkit's when every frame lies in a listed library
            ("toolkit frames only", report(FONTS, GLIB), 0),
            ("a thread of the toolkit's", report(FONTS, toolkit("<null>", "libpangoft2-1.0.so.0"), START), 0),
            ("the walk ends at a frame outside every module", report(GLIB, LOST, PROJECT), 0),
            ("the walk ends at a stack address", report(GLIB, STACK), 0),
            ("a library that is not listed", report(CURL), 1),
            ("no frame past the sanitizer's", report(), 1),
            # the project's code allocated, or asked for something it has to free
            ("the allocator called by the project's code", report(PROJECT, GLIB), 1),
            ("g_malloc called by the project's code", report(GLIB, PROJECT), 1),
            ("a GObject from a main-loop callback", report(GLIB, *OBJECT, CALLBACK, *MAIN_LOOP, PROJECT), 1),
            ("a text from a main-loop callback", report(GLIB, STRDUP, CALLBACK, *MAIN_LOOP, PROJECT), 1),
            ("a hash table from a main-loop callback", report(GLIB, TABLE, CALLBACK, *MAIN_LOOP, PROJECT), 1),
            ("a leak under a callback that a show runs", report(GLIB, STRDUP, CALLBACK, *SHOW, PROJECT), 1),
            # the toolkit allocated for itself below the project's call
            ("the main loop's own work", report(GLIB, *OBJECT, *MAIN_LOOP, PROJECT), 0),
            ("fonts found while a text is measured", report(FONTS, *MEASURE, PROJECT), 0),
            ("an object made while a widget is shown", report(GLIB, *OBJECT, *SHOW, PROJECT), 0),
            ("inside a library that keeps its allocations", report(GLIB, FONTS, *OBJECT, PROJECT), 0),
            ("two leaks, one of each", report(GLIB) + report(PROJECT), 1),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(toolkit_leaks.project_leaks(text), expected)

    def test_a_frame_that_hands_an_event_on_to_the_toolkit_is_not_the_projects(self):
        cases = [
            # the toolkit's widgets, made while it handles an event that the relay handed on
            ("the stack cut below the relay", report(GLIB, *OPTION_LABEL, *EVENT, RELAY, *EVENT_SOURCE), 0),
            ("the relay named with its namespace and arguments",
             report(GLIB, *OPTION_LABEL, *EVENT, RELAY_QUALIFIED, *EVENT_SOURCE), 0),
            ("the other relay", report(GLIB, *OPTION_LABEL, *EVENT, PASS_ON, *EVENT_SOURCE), 0),
            ("the program's frame outward ran the dialog",
             report(GLIB, *OPTION_LABEL, *EVENT, RELAY, *PRINT_DIALOG, PRINT), 0),
            # the next frame of the program outward is judged, or the frames of the libraries
            ("the program's frame outward called an unlisted function",
             report(GLIB, *OPTION_LABEL, *EVENT, RELAY, *EVENT_SOURCE[:3], PROJECT), 1),
            ("an unlisted library inside the relay", report(CURL, RELAY, *EVENT_SOURCE), 1),
            ("the relay called the allocator", report(RELAY, *EVENT_SOURCE), 1),
            ("only the relay", report(RELAY), 1),
            # a callback of the program that the event ran is the program's innermost frame
            ("a text from a callback of the event", report(GLIB, STRDUP, CLICKED, *EVENT, RELAY, *EVENT_SOURCE), 1),
            ("an object from a callback of the event, under the dialog",
             report(GLIB, *OBJECT, CLICKED, *EVENT, RELAY_QUALIFIED, *PRINT_DIALOG, PRINT), 1),
            # only the listed functions themselves are relays
            ("a method of the same name",
             report(GLIB, *OPTION_LABEL, *EVENT, "cPrintView::filterEvent(_GdkEvent*) /src/app/v.cpp:9 " + KIVO,
                    *EVENT_SOURCE), 1),
            ("a function whose name begins with a relay's",
             report(GLIB, *OPTION_LABEL, *EVENT, "filterEventLater(_GdkEvent*) /src/app/v.cpp:9 " + KIVO,
                    *EVENT_SOURCE), 1),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(toolkit_leaks.project_leaks(text), expected)

    def test_a_relay_is_the_function_of_its_name_in_its_own_source_file(self):
        cases = [
            ("the relay's file with a column", WITH_COLUMN, 0),
            ("the relay's file as a relative path", RELATIVE, 0),
            ("a function of the same name in another file", NAMESAKE, 1),
            ("a path that ends with the relay file's inside a folder name", ENDS_ALIKE, 1),
            ("a file of the same path under another folder", OTHER_TREE, 1),
            ("the relay without debug information", NO_SOURCE, 1),
        ]
        for name, frame, expected in cases:
            with self.subTest(name):
                text = report(GLIB, *OPTION_LABEL, *EVENT, frame, *EVENT_SOURCE)
                self.assertEqual(toolkit_leaks.project_leaks(text), expected)

    def test_a_further_list_adds_its_relays(self):
        probe = "filterEvent /src/tests/toolkitLeaks/gtkLeakProbe.cpp:64 {/src/build-sanitize/tests/gtk_leak_probe}"
        text = report(GLIB, *OPTION_LABEL, *EVENT, probe, *EVENT_SOURCE)
        with tempfile.TemporaryDirectory() as folder:
            more = os.path.join(folder, "probe.supp")
            with open(more, "w", encoding="utf-8") as entries:
                entries.write("# the probe's handler\nrelay:filterEvent@tests/toolkitLeaks/gtkLeakProbe.cpp\n")
            self.assertEqual(toolkit_leaks.project_leaks(text), 1)
            lists = toolkit_leaks.ToolkitLists(more=[more])
            self.assertEqual(toolkit_leaks.project_leaks(text, lists), 0)
            self.assertEqual(toolkit_leaks.project_leaks(report(GLIB, *OPTION_LABEL, *EVENT, RELAY, *EVENT_SOURCE),
                                                         lists), 0)
            cases = ["relay:filterEvent", "relay:filterEvent@", "relay:@app/gtk/gtkCloseRequest.cpp",
                     "relay:filterEvent@/src/app/gtk/gtkCloseRequest.cpp"]
            for entry in cases:
                with self.subTest(entry):
                    with open(more, "w", encoding="utf-8") as entries:
                        entries.write(entry + "\n")
                    with self.assertRaises(ValueError):
                        toolkit_leaks.ToolkitLists(more=[more])

    def test_a_callback_under_a_relay_is_named_as_the_leaks_frame(self):
        lines = toolkit_leaks.project_leak_lines(report(GLIB, STRDUP, CLICKED, *EVENT, RELAY, *PRINT_DIALOG, PRINT))
        self.assertEqual(len(lines), 1)
        self.assertIn("onItemClicked(_GtkToolButton*, void*) /src/app/gtk/gtkToolbar.cpp:40 called g_strdup", lines[0])

    def test_a_projects_leak_is_named_by_its_frame_and_the_function_it_called(self):
        lines = toolkit_leaks.project_leak_lines(report(GLIB, STRDUP, CALLBACK, *MAIN_LOOP, PROJECT))
        self.assertEqual(len(lines), 1)
        self.assertIn("dropAllocations /src/tests/toolkitLeaks/gtkLeakProbe.cpp:38 called g_strdup", lines[0])

    def test_the_lists_name_no_project_file_and_no_allocating_function(self):
        lists = toolkit_leaks.ToolkitLists()
        self.assertIn("libgtk-3.so", lists.libraries)
        self.assertIn("gtk_main", lists.own)
        for entry in lists.libraries + lists.own:
            self.assertFalse(any(word in entry for word in ("kivo", "app/", "build")), entry)
        # functions that hand their caller something to free: what the project's code drops there is its leak
        for function in ("g_malloc", "g_object_new", "g_strdup", "g_strdup_printf", "g_hash_table_new",
                         "g_hash_table_new_full", "gtk_label_new", "gtk_label_new_with_mnemonic",
                         "gtk_widget_create_pango_layout", "pango_layout_new", "gtk_print_settings_new"):
            self.assertNotIn(function, lists.own)
        # the application's event handlers, each in the file that defines it
        self.assertEqual(sorted(lists.relays), [("filterEvent", "app/gtk/gtkCloseRequest.cpp"),
                                                ("passEvent", "app/gtk/gtkCloseRequest.cpp")])
        for name, file in lists.relays:
            with open(os.path.join(ROOT, file), encoding="utf-8") as source:
                self.assertRegex(source.read(), r"\bvoid %s\(GdkEvent\* \w+, gpointer\)" % name, file)


if __name__ == "__main__":
    unittest.main()
