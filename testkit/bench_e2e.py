#!/usr/bin/python3
"""Benchmark (not a test): KIVO documents verified end to end by kivo-check, side by side with zxing-cpp's own
ZXingReader decoding the same QR images alone.

    testkit/bench_e2e.py [--quick | --docs 255x6,255x12] [--rounds N] [--module N] [--work DIR] [BUILD_DIR]

For each document PAGESxQR (PAGES pages of QR QR codes each, signed by the test certification authority,
1 pixel per QR module) it prints the file size, the QR image count, and for both commands the best and the
median wall time of N rounds, the peak memory (maximum resident set size of the process) and the ratio
kivo-check / ZXingReader; then how the time per page grows with the page count.

BUILD_DIR     a build folder holding testkit/kivo-check (default: build)
--docs LIST   documents to measure (default: 10, 100 and 255 pages with 1, 6 and 12 QR codes per page)
--quick       10x6, 100x6 and 255x6 with 3 rounds
--rounds N    timed rounds of each command (default 5); the commands alternate round by round
--module N    pixels per QR module; by default 1, or the smallest size up to 4 at which both commands read
              every symbol of the document (the table shows which)
--work DIR    keep the documents, images and certificate cache here and reuse documents made before
              (default: a temporary folder)
--jobs N      documents made at once (default 4)

The signer certificate is fetched once from the test kit's local certificate service into a private cache,
then the service is stopped and its address made unreachable, so every timed run takes the certificate from
the cache. The QR images are extracted from each PDF with pdfimages (poppler) as PNG files. A timed round
counts only when kivo-check reports the document verified (exit status 0, its outcome line, page and image
counts) and ZXingReader returns every image's text; before timing, ZXingReader's texts are compared byte for
byte with the ones the producer wrote. Any other result stops the benchmark.

Needs qrencode, poppler-utils, zxing-cpp-tools, time and python3-cryptography (scripts/install-deps.sh).
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

FULL_MATRIX = [(p, q) for p in (10, 100, 255) for q in (1, 6, 12)]
QUICK_MATRIX = [(10, 6), (100, 6), (255, 6)]
MAX_MODULE = 4
VERIFIED_OUTCOME = "outcome: 執行狀態：檔案內容正確，驗章成功。"
UNREACHABLE_SERVICE = "https://127.0.0.1:1/KIVOService/QueryCertificate.service"
MIB = 1024 * 1024
TIME = "/usr/bin/time"  # GNU time (Debian package time)


class cBenchError(Exception):
    pass


# --------------------------------------------------------------------------------------------------
# Documents


class cDoc:
    def __init__(self, work, pages, qr):
        self.work = work
        self.pages = pages
        self.qr = qr
        self.module = None
        self.fileSize = 0
        self.texts = []  # every QR text the producer wrote, as hex
        self.images = []  # PNG files extracted from the PDF
        self.results = {}  # command name -> cRunStats

    @property
    def name(self):
        return "%dx%d" % (self.pages, self.qr)

    def stem(self, module):
        return os.path.join(self.work, "docs", "%s-m%d" % (self.name, module))

    def pdf(self):
        return self.stem(self.module) + ".pdf"


def make_document(work, pages, qr, module):
    """Writes STEM.pdf and STEM.texts (one QR text per line, hex) unless both exist; runs in a worker."""
    import kivo_corpus
    import kivo_producer as kp
    stem = os.path.join(work, "docs", "%dx%d-m%d" % (pages, qr, module))
    if os.path.exists(stem + ".pdf") and os.path.exists(stem + ".texts"):
        return stem
    corpus = kivo_corpus.Corpus(os.path.join(work, "ca"), None)
    built = kp.build(corpus.document(pages=pages, qr=qr, qr_module=module))
    with open(stem + ".texts.tmp", "w") as f:
        f.writelines(text.hex().upper() + "\n" for page in built.pages for text in page.texts)
    with open(stem + ".pdf", "wb") as f:
        f.write(built.data)
    os.replace(stem + ".texts.tmp", stem + ".texts")
    return stem


def make_documents(docs, module, jobs):
    """Makes the documents at module pixels per QR module, several at once."""
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        futures = {doc: pool.submit(make_document, doc.work, doc.pages, doc.qr, module) for doc in docs}
        for doc, future in futures.items():
            future.result()
            doc.module = module
            load_document(doc)


def load_document(doc):
    doc.fileSize = os.path.getsize(doc.pdf())
    with open(doc.stem(doc.module) + ".texts") as f:
        doc.texts = f.read().split()
    folder = doc.stem(doc.module) + ".images"
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    run_checked(["pdfimages", "-png", doc.pdf(), os.path.join(folder, "qr")])
    doc.images = sorted(os.path.join(folder, n) for n in os.listdir(folder))


def run_checked(args, **kw):
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if proc.returncode != 0:
        raise cBenchError("%s failed (%d): %s" % (args[0], proc.returncode, proc.stderr.decode(errors="replace")))
    return proc.stdout


# --------------------------------------------------------------------------------------------------
# The two commands and what counts as a correct run


def kivo_check_args(check, doc):
    return [check, doc.pdf()]


def zxing_args(doc):
    return ["ZXingReader", "-format", "QRCode"] + doc.images


def kivo_check_problem(doc, status, output):
    """None when kivo-check's report shows the whole document verified, else what is wrong."""
    wanted = [VERIFIED_OUTCOME, "pages: %d" % doc.pages, "qr images: %d" % len(doc.texts)]
    lines = output.splitlines()
    missing = [w for w in wanted if w not in lines]
    if status == 0 and not missing:
        return None
    outcome = next((line for line in lines if line.startswith("outcome:")), "no outcome line")
    return "kivo-check exit status %d, %s" % (status, outcome)


def zxing_texts(output):
    return [line[len("Bytes:"):].replace(" ", "") for line in output.splitlines() if line.startswith("Bytes:")]


def zxing_problem(doc, output, compare):
    """None when ZXingReader read every image (with compare: to exactly the producer's texts)."""
    texts = zxing_texts(output)
    if len(texts) != len(doc.images) or len(doc.images) != len(doc.texts):
        return "ZXingReader read %d of %d images (%d QR texts written)" % (len(texts), len(doc.images),
                                                                          len(doc.texts))
    if compare and sorted(texts) != sorted(doc.texts):
        wrong = len(set(texts).symmetric_difference(doc.texts))
        return "ZXingReader's texts differ from the written ones (%d differ)" % wrong
    return None


# --------------------------------------------------------------------------------------------------
# Timed runs


class cRunStats:
    def __init__(self):
        self.seconds = []
        self.peakKiB = 0

    def best(self):
        return min(self.seconds)

    def median(self):
        return statistics.median(self.seconds)


def timed_run(args, out_path, env=None):
    """Runs args with standard output into out_path; returns (exit status, seconds, peak RSS in KiB).

    GNU time reports the peak memory: the kernel counts in a process's peak the memory of the process it
    was forked from, so the command is forked from that small program rather than from this script."""
    memory_path = out_path + ".rss"
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        status = subprocess.call([TIME, "-f", "%M", "-o", memory_path] + args, stdout=out,
                                 stderr=subprocess.DEVNULL, env=env)
        seconds = time.perf_counter() - start
    with open(memory_path) as f:
        peak = int(f.read().split()[-1])
    return status, seconds, peak


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def check_once(doc, check, env, scratch):
    """Both commands once, untimed: None when both read the whole document, else what went wrong."""
    status, _, _ = timed_run(kivo_check_args(check, doc), scratch, env)
    problem = kivo_check_problem(doc, status, read_text(scratch))
    if problem:
        return problem
    timed_run(zxing_args(doc), scratch)
    return zxing_problem(doc, read_text(scratch), compare=True)


def measure(doc, check, env, rounds, scratch):
    kivo, zxing = cRunStats(), cRunStats()
    for _ in range(rounds):
        status, seconds, peak = timed_run(kivo_check_args(check, doc), scratch, env)
        problem = kivo_check_problem(doc, status, read_text(scratch))
        if problem:
            raise cBenchError("%s: %s" % (doc.name, problem))
        kivo.seconds.append(seconds)
        kivo.peakKiB = max(kivo.peakKiB, peak)
        _, seconds, peak = timed_run(zxing_args(doc), scratch)
        problem = zxing_problem(doc, read_text(scratch), compare=False)
        if problem:
            raise cBenchError("%s: %s" % (doc.name, problem))
        zxing.seconds.append(seconds)
        zxing.peakKiB = max(zxing.peakKiB, peak)
    doc.results = {"kivo-check": kivo, "ZXingReader": zxing}


# --------------------------------------------------------------------------------------------------
# Certificate cache


def warm_cache(work, check):
    """Verifies a small document once through the local certificate service, which fills the private
    certificate cache, and stops the service. Returns the environment of the timed runs."""
    import kivo_corpus
    import kivo_producer as kp
    certs = os.path.join(work, "certs")
    corpus = kivo_corpus.Corpus(os.path.join(work, "ca"), certs)
    warm_pdf = os.path.join(work, "warm.pdf")
    kp.write_document(warm_pdf, corpus.document(pages=1, qr=1))
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))
    script = ('source "$1"; start_cert_service "$2" "$3"; [ -n "$KIVO_CERT_SERVICE_URL" ] || exit 90; '
              '"$4" "$5"; status=$?; kill "$cert_service_pid"; wait "$cert_service_pid"; exit $status')
    proc = subprocess.run(["bash", "-c", script, "warm", os.path.join(HERE, "certservice", "lib-certservice.sh"),
                           certs, os.path.join(work, "service"), check, warm_pdf],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    output = proc.stdout.decode("utf-8", errors="replace")
    cached = os.listdir(os.path.join(work, "cache", "kivo", "cert")) if proc.returncode == 0 else []
    if proc.returncode != 0 or VERIFIED_OUTCOME not in output.splitlines() or not cached:
        raise cBenchError("warming the certificate cache failed (status %d):\n%s%s"
                          % (proc.returncode, output, proc.stderr.decode(errors="replace")))
    env.pop("KIVO_CA_BUNDLE", None)
    env["KIVO_CERT_SERVICE_URL"] = UNREACHABLE_SERVICE
    return env, cached


# --------------------------------------------------------------------------------------------------
# Preparing the documents at the smallest module size that both commands read


def prepare(docs, check, env, opts):
    scratch = os.path.join(opts.work, "check.out")
    pending = list(docs)
    module = opts.module or 1
    while pending:
        make_documents(pending, module, opts.jobs)
        failed = []
        for doc in pending:
            problem = check_once(doc, check, env, scratch)
            if problem:
                print("%s at %d pixel(s) per module: %s" % (doc.name, module, problem))
                failed.append(doc)
        if failed and (opts.module or module == MAX_MODULE):
            raise cBenchError("not every document reads at %d pixel(s) per module" % module)
        pending = failed
        module += 1


# --------------------------------------------------------------------------------------------------
# Report


def mib(kib):
    return kib / 1024.0


def print_table(docs):
    head = ("%-7s %3s %10s %6s | %-27s | %-27s | %s"
            % ("doc", "px", "file", "images", "kivo-check best/median/peak", "ZXingReader best/median/peak",
               "ratio median (best)"))
    print(head)
    print("-" * len(head))
    for doc in docs:
        kivo, zxing = doc.results["kivo-check"], doc.results["ZXingReader"]
        print("%-7s %3d %7.2fMiB %6d | %6.3fs %6.3fs %7.1fMiB | %6.3fs %6.3fs %7.1fMiB | %6.2f (%.2f)"
              % (doc.name, doc.module, doc.fileSize / MIB, len(doc.images),
                 kivo.best(), kivo.median(), mib(kivo.peakKiB), zxing.best(), zxing.median(), mib(zxing.peakKiB),
                 kivo.median() / zxing.median(), kivo.best() / zxing.best()))


def print_growth(docs):
    """Median time per page at each page count, against the smallest page count of the same QR count."""
    print("\ntime per page (median), growth from the fewest pages (1.00 = proportional):")
    for qr in sorted({d.qr for d in docs}):
        row = sorted((d for d in docs if d.qr == qr), key=lambda d: d.pages)
        if len(row) < 2:
            continue
        for command in ("kivo-check", "ZXingReader"):
            base = row[0].results[command].median() / row[0].pages
            cells = ["%d p %.2f ms (%.2f)" % (d.pages, 1000 * d.results[command].median() / d.pages,
                                             d.results[command].median() / d.pages / base) for d in row]
            print("  %2d QR/page %-12s %s" % (qr, command, "  ".join(cells)))


def print_goals(docs):
    print("\ngoals:")
    for doc in docs:
        if doc.pages == 255 and doc.qr in (6, 12):
            ratio = doc.results["kivo-check"].median() / doc.results["ZXingReader"].median()
            print("  %-7s kivo-check at most half of ZXingReader's time: %s (%.2f)"
                  % (doc.name, "met" if ratio <= 0.5 else "not met", ratio))
    for qr in sorted({d.qr for d in docs}):
        row = sorted((d for d in docs if d.qr == qr), key=lambda d: d.pages)
        if len(row) >= 2:
            small, large = row[0], row[-1]
            growth = (large.results["kivo-check"].median() / large.pages) / (
                small.results["kivo-check"].median() / small.pages)
            print("  %2d QR/page kivo-check linear from %d to %d pages within 1.5x: %s (%.2f)"
                  % (qr, small.pages, large.pages, "met" if growth <= 1.5 else "not met", growth))
    over = [d.name for d in docs if d.results["kivo-check"].peakKiB * 1024 > d.fileSize + 64 * MIB]
    print("  kivo-check peak memory under file size + 64 MiB: %s" % ("met" if not over else
                                                                     "not met: " + ", ".join(over)))


def print_setup(check, opts, cached):
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "zxing-cpp-tools"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode() or "?"
    print("%s  %s  cores %d  load %.2f %.2f %.2f" % (time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime()),
                                                       check, os.cpu_count(), *os.getloadavg()))
    print("ZXingReader (zxing-cpp-tools %s); %d round(s), commands alternating; certificate %s cached, "
          "service unreachable" % (version, opts.rounds, ", ".join(cached)), flush=True)


# --------------------------------------------------------------------------------------------------
# Command line


def parse_docs(text):
    docs = []
    for item in text.split(","):
        match = re.fullmatch(r"\s*(\d+)x(\d+)\s*", item)
        if not match or not 1 <= int(match.group(1)) <= 255 or int(match.group(2)) < 1:
            raise argparse.ArgumentTypeError("documents are PAGESxQR (1 to 255 pages), e.g. 255x6: " + item)
        docs.append((int(match.group(1)), int(match.group(2))))
    return docs


def parse_options(argv):
    ap = argparse.ArgumentParser(description="kivo-check against ZXingReader on the same QR images.")
    ap.add_argument("build", nargs="?", default="build", help="build folder (default: build)")
    ap.add_argument("--docs", type=parse_docs, default=None, help="e.g. 10x6,255x12")
    ap.add_argument("--quick", action="store_true", help="10x6, 100x6, 255x6 with 3 rounds")
    ap.add_argument("--rounds", type=int, default=None)
    ap.add_argument("--module", type=int, default=None, choices=range(1, MAX_MODULE + 1))
    ap.add_argument("--work", default=None, help="keep and reuse documents here")
    ap.add_argument("--jobs", type=int, default=4)
    opts = ap.parse_args(argv)
    opts.matrix = opts.docs or (QUICK_MATRIX if opts.quick else FULL_MATRIX)
    opts.rounds = opts.rounds or (3 if opts.quick else 5)
    if opts.rounds < 1 or opts.jobs < 1:
        ap.error("--rounds and --jobs take a positive count")
    return opts


def run(opts):
    check = os.path.abspath(os.path.join(opts.build, "testkit", "kivo-check"))
    if not os.access(check, os.X_OK):
        raise cBenchError("no kivo-check in %s/testkit (cmake --build %s --target kivo-check)"
                          % (opts.build, opts.build))
    for tool in ("ZXingReader", "pdfimages", "qrencode", TIME):
        if shutil.which(tool) is None:
            raise cBenchError("%s is missing (scripts/install-deps.sh installs it)" % tool)
    os.makedirs(os.path.join(opts.work, "docs"), exist_ok=True)
    shutil.rmtree(os.path.join(opts.work, "cache"), ignore_errors=True)
    env, cached = warm_cache(opts.work, check)
    docs = [cDoc(opts.work, pages, qr) for pages, qr in opts.matrix]
    print("making %d document(s) ..." % len(docs), flush=True)
    prepare(docs, check, env, opts)
    print_setup(check, opts, cached)
    print()
    for doc in docs:
        print("measuring %s ..." % doc.name, file=sys.stderr, flush=True)
        measure(doc, check, env, opts.rounds, os.path.join(opts.work, "run.out"))
    print_table(docs)
    print_growth(docs)
    print_goals(docs)


def main(argv):
    opts = parse_options(argv)
    try:
        if opts.work:
            opts.work = os.path.abspath(opts.work)
            run(opts)
        else:
            with tempfile.TemporaryDirectory(prefix="kivo-bench-") as work:
                opts.work = work
                run(opts)
    except cBenchError as e:
        print("bench_e2e: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
