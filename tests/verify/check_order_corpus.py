#!/usr/bin/python3
"""Documents that fail several of a reader's document checks at once.

    check_order_corpus.py --ca DIR --certs DIR --out DIR FAULTS [FAULTS ...]

FAULTS is a '+'-joined set of:
    signature       the authority's signature of every page damaged
    count           every page declares two pages more than the document has
    other-document  the last page carries another document identifier
    attachment      the attachment image that page 1 lists replaced after signing
    no-qr           page 2 without QR code
Every document has three pages of two QR codes each and one attachment image listed on page 1, signed
by the test kit's scenario authority; it is written as OUT/FAULTS.pdf. Test tooling only.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit"))

import kivo_corpus  # noqa: E402
import kivo_producer as kp  # noqa: E402

FAULTS = ("signature", "count", "other-document", "attachment", "no-qr")


def document(corpus, faults):
    """The file bytes of a three-page document with the given faults."""
    tamper = kivo_corpus.flip_ca_signature(100) if "signature" in faults else None
    doc = corpus.document(pages=3, qr=2, tamper=tamper, attachments=[kp.Attachment(label="seal", pages=(1,))])
    if "count" in faults:
        for page in doc.pages:
            page.total_pages = 5
    if "other-document" in faults:
        doc.pages[2].document_id = bytes(range(101, 117))
    if "no-qr" in faults:
        doc.pages[1].no_qr = True
    data = kp.build(doc).data
    return kivo_corpus.flip_attachment_stream(data) if "attachment" in faults else data


def main(argv):
    ap = argparse.ArgumentParser(description="Write documents that fail several document checks.")
    ap.add_argument("--ca", required=True)
    ap.add_argument("--certs", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("documents", nargs="+", metavar="FAULTS")
    opts = ap.parse_args(argv)
    for name in opts.documents:
        unknown = [f for f in name.split("+") if f not in FAULTS]
        if unknown:
            ap.error("unknown fault: " + ", ".join(unknown))
    corpus = kivo_corpus.Corpus(opts.ca, opts.certs)
    os.makedirs(opts.out, exist_ok=True)
    for name in opts.documents:
        with open(os.path.join(opts.out, name + ".pdf"), "wb") as f:
            f.write(document(corpus, set(name.split("+"))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
