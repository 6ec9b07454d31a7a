#!/usr/bin/python3
"""Benchmark (not a test): kivo-check on files made of many cheap hostile objects, on one CPU and on all.

    testkit/bench_objects.py [--size MIB] [--rounds N] [--only NAME,...] [--work DIR] [BUILD_DIR [OTHER_BUILD_DIR]]

Each file is a "%PDF-1.4" header followed by one small object repeated until the file holds --size MiB
(default 16):

  tiny          1 0 obj<</QR-Code(1)>>endobj: a QR-marked object with nothing to decode
  renamed       the same with the marker renamed (QR-Xode), which the engine passes over: the cost of the walk
  zlib-header   a 2 x 2 QR image whose stream starts as zlib data and then is damaged
  blank-image   an 8 x 8 white QR image that inflates and reaches the QR reader, which finds no symbol
  oversized-image  64 QR images of 4097 x 4096 pixels (one more than the reader takes), each stream the zlib
                data of that many zero bytes padded with zeros to 839,100 bytes, just enough for the 20-fold
                inflation limit (54 MB in all; the size does not apply)
  same-label    one QR image that decodes (so that verification goes on to the attachments) and 64 attachment
                images of 2 MiB sharing one label, written by the test kit's writer (the size does not apply)
  same-label-encrypted  the same in an AESV2-encrypted document (empty user password)

For every file it prints the median and best wall time of N rounds (default 5) and the peak memory of
kivo-check, pinned to one CPU (taskset -c, the first CPU this process may use) and on every CPU it may use.
With a second build folder, that build's kivo-check is timed the same way, round by round in turn, and the
ratio second / first is printed.

kivo-check runs with an unreachable certificate service and an empty cache; none of these files gets as far
as a certificate. Needs GNU time and taskset (Debian packages time and util-linux).
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import pdfwriter  # noqa: E402

UNREACHABLE_SERVICE = "https://127.0.0.1:1/KIVOService/QueryCertificate.service"
TIME = "/usr/bin/time"
MIB = 1024 * 1024


def qr_object(entries, stream=None):
    text = b"1 0 obj<</QR-Code(1)" + entries + b">>"
    if stream is not None:
        text += b"stream\n" + stream + b"\nendstream\n"
    return text + b"endobj\n"


def repeated_file(obj, size):
    return b"%PDF-1.4\n" + obj * max(1, size // len(obj))


def qr_pixels(work):
    """A QR symbol drawn by the test kit's qrimage.py (qrencode), as raw grey pixels, with its size."""
    data, image = os.path.join(work, "qr.txt"), os.path.join(work, "qr.bin")
    with open(data, "w") as f:
        f.write("KIVO2 bench symbol")
    size = subprocess.run([sys.executable, os.path.join(HERE, "qrimage.py"), "--in", data, "--out", image,
                           "--compress", "none"], check=True, capture_output=True, text=True).stdout.split()
    with open(image, "rb") as f:
        return int(size[0]), int(size[1]), f.read()


def oversized_image_file():
    width, height = 4097, 4096
    stream = zlib.compress(bytes(width * height), 9)
    stream += bytes(839100 - len(stream))
    obj = qr_object(b"/Width %d/Height %d" % (width, height), stream)
    return b"%PDF-1.4\n" + obj * 64


def same_label_file(work, encrypted):
    encryption = pdfwriter.Encryption(revision=4) if encrypted else None
    doc = pdfwriter.PdfDocument(encryption=encryption)
    width, height, pixels = qr_pixels(work)
    doc.add_page([doc.add_qr_image("001-1", width, height, pixels)])
    noise = random.Random(5).randbytes(2 * MIB)  # does not compress: each stream stays 2 MiB
    doc.add_page([doc.add_attach_image("shared", 1024, 2048, noise) for _ in range(64)])
    return doc.build()


# Each file's contents, made only when the file is measured (the same-label files take a while).
def file_makers(work, size):
    return {
        "tiny": lambda: repeated_file(qr_object(b""), size),
        "renamed": lambda: repeated_file(qr_object(b"").replace(b"QR-Code", b"QR-Xode"), size),
        "zlib-header": lambda: repeated_file(qr_object(b"/Width 2/Height 2", b"\x78\x9c" + b"damaged"), size),
        "blank-image": lambda: repeated_file(qr_object(b"/Width 8/Height 8", zlib.compress(b"\xff" * 64)), size),
        "oversized-image": oversized_image_file,
        "same-label": lambda: same_label_file(work, False),
        "same-label-encrypted": lambda: same_label_file(work, True),
    }


def make_files(work, size, names):
    makers = file_makers(work, size)
    unknown = [name for name in names if name not in makers]
    if unknown:
        sys.exit("unknown file: " + ", ".join(unknown) + " (files: " + ", ".join(makers) + ")")
    paths = {}
    for name in names:
        paths[name] = os.path.join(work, name + ".pdf")
        with open(paths[name], "wb") as f:
            f.write(makers[name]())
    return paths


def run_once(check, pdf, cpus, env):
    command = [TIME, "-f", "%e %M"]
    if cpus:
        command += ["taskset", "-c", cpus]
    command += [check, pdf]
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    last = done.stderr.decode(errors="replace").strip().splitlines()[-1].split()
    return float(last[0]), int(last[1]) / 1024.0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="*", default=["build"])
    parser.add_argument("--size", type=int, default=16, help="MiB of repeated objects per file")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", help="comma-separated file names")
    parser.add_argument("--work", help="folder for the files (default: a temporary folder)")
    args = parser.parse_args(argv)
    checks = [os.path.abspath(os.path.join(b, "testkit", "kivo-check")) for b in args.builds[:2]]
    for check in checks:
        if not os.access(check, os.X_OK):
            sys.exit("no kivo-check at " + check)
    work = args.work or tempfile.mkdtemp(prefix="kivo-bench-objects-")
    os.makedirs(os.path.join(work, "cache"), exist_ok=True)
    env = dict(os.environ, KIVO_CERT_SERVICE_URL=UNREACHABLE_SERVICE, XDG_CACHE_HOME=os.path.join(work, "cache"))
    names = args.only.split(",") if args.only else list(file_makers(work, 0))
    paths = make_files(work, args.size * MIB, names)
    first_cpu = str(min(os.sched_getaffinity(0)))
    print("%d CPUs usable; one CPU = CPU %s; %d round(s); %s" % (len(os.sched_getaffinity(0)), first_cpu,
                                                               args.rounds, ", ".join(checks)))
    header = "%-20s %8s %-4s" % ("file", "size", "CPUs")
    for i in range(len(checks)):
        header += " | build %d median / best / peak" % (i + 1)
    print(header + (" | ratio 2/1" if len(checks) == 2 else ""))
    for name in names:
        size = os.path.getsize(paths[name]) / MIB
        for label, cpus in (("one", first_cpu), ("all", None)):
            times = [[] for _ in checks]
            peaks = [0.0 for _ in checks]
            for _ in range(args.rounds):
                for i, check in enumerate(checks):
                    seconds, peak = run_once(check, paths[name], cpus, env)
                    times[i].append(seconds)
                    peaks[i] = max(peaks[i], peak)
            line = "%-20s %6.1fMiB %-4s" % (name, size, label)
            for i in range(len(checks)):
                line += " | %7.2fs %7.2fs %7.1fMiB" % (statistics.median(times[i]), min(times[i]), peaks[i])
            if len(checks) == 2:
                line += " | %6.2f" % (statistics.median(times[1]) / max(statistics.median(times[0]), 1e-3))
            print(line, flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
