#!/usr/bin/python3
"""Sample KIVO documents for trying and testing the application.

Makes a test certification authority with one signer certificate (testkit/kivo_ca.py), or reuses the one
that the folder already holds, and writes KIVO documents signed by it (testkit/kivo_producer.py) into one folder, with the signer certificate in the
folder's certs/ subfolder for the local certificate service (testkit/certservice/certservice.py).

    kivo_samples.py OUTDIR [--only NAME,NAME] [--update-url URL] [--app-version VERSION]
    kivo_samples.py OUTDIR --custom NAME --html FILE [--html FILE ...] [--no-qr PAGES]

Documents (OUTDIR/<name>.pdf):
    verified             three pages that verify
    partial-qr           three pages of two QR codes each, the second page without QR code
    bad-signature        three pages, the authority's signature of every page damaged
    wrong-count          two pages that declare five
    replaced-page        three pages, the second from another document
    replaced-attachment  one page whose attachment image was replaced
    encrypted            "verified", encrypted (AESV2) with the user password "kivo"
    encrypted-empty      "verified", encrypted with an empty user password
    update               "verified" with an update record offering version 9.9.9 from --update-url
    update-same          "verified" with an update record offering --app-version (no offer)
    encrypted-update     "encrypted" with the update record of "update" (encrypted like every string)
    no-kivo              a PDF without any KIVO image
A custom document has one page per --html file (UTF-8 page HTML); --no-qr lists 1-based pages without
QR code. Everything here is test tooling.
"""

import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testkit"))

import kivo_ca  # noqa: E402
import kivo_producer as kp  # noqa: E402

SIGNER_SERIAL = 0x4B1D0A01
SIGNING_TIME_MS = 1700000000000
USER_PASSWORD = "kivo"


def make_authority(folder):
    """The authority of folder/ca (made when missing) and its signer, whose certificate goes to
    folder/certs/signer.pem. Documents written into one folder at different times share the signer."""
    ca_folder = os.path.join(folder, "ca")
    if os.path.exists(os.path.join(ca_folder, "ca.cert.pem")):
        signer = kivo_ca.TestCA.load(ca_folder).load_signer(SIGNER_SERIAL)
    else:
        signer = kivo_ca.TestCA.create(ca_folder).issue(SIGNER_SERIAL)
    certs = os.path.join(folder, "certs")
    os.makedirs(certs, exist_ok=True)
    shutil.copy(signer.cert_path, os.path.join(certs, "signer.pem"))
    return signer


def damage_ca(kind, signature):
    if kind != "ca":
        return signature
    return bytes([signature[0] ^ 0x01]) + signature[1:]


def signed(signer, pages, tamper=None, **options):
    record = kp.SignRecord(signing_time_ms=SIGNING_TIME_MS, issuer=signer.issuer, serial=signer.serial_bytes)
    return kp.Document(pages=pages, signer=kivo_ca.PageSigner(signer, tamper=tamper), ca_record=record,
                       **options)


def pages(count):
    return [kp.Page() for _ in range(count)]


def samples(signer, update_url, app_version):
    partial = pages(3)
    partial[1].no_qr = True
    replaced = pages(3)
    replaced[1].document_id = bytes(range(101, 117))
    return {
        "verified": lambda: signed(signer, pages(3)),
        "partial-qr": lambda: signed(signer, partial, qr_per_page=2),
        "bad-signature": lambda: signed(signer, pages(3), tamper=damage_ca),
        "wrong-count": lambda: signed(signer, [kp.Page(total_pages=5) for _ in range(2)]),
        "replaced-page": lambda: signed(signer, replaced),
        "replaced-attachment": lambda: signed(signer, pages(1), attachments=[
            kp.Attachment(label="img1", replaced_pixels=bytes(256))]),
        "encrypted": lambda: signed(signer, pages(3), encrypt=True, user_password=USER_PASSWORD),
        "encrypted-empty": lambda: signed(signer, pages(3), encrypt=True, user_password=""),
        "update": lambda: signed(signer, pages(3), update_record="9.9.9," + update_url),
        "encrypted-update": lambda: signed(signer, pages(3), encrypt=True, user_password=USER_PASSWORD,
                                           update_record="9.9.9," + update_url),
        "update-same": lambda: signed(signer, pages(3), update_record=app_version + "," + update_url),
        "no-kivo": lambda: kp.Document(pages=[kp.Page(no_qr=True)]),
    }


def main(argv=None):
    ap = argparse.ArgumentParser(description="Write sample KIVO documents and their signer certificate.")
    ap.add_argument("out")
    ap.add_argument("--only", default="", help="comma-separated document names (default: all)")
    ap.add_argument("--update-url", default="https://127.0.0.1:9/files/KIVO.pkg")
    ap.add_argument("--app-version", default="1.0.0")
    ap.add_argument("--custom", default=None, metavar="NAME")
    ap.add_argument("--html", action="append", default=[], metavar="FILE")
    ap.add_argument("--no-qr", default="", metavar="PAGES")
    opts = ap.parse_args(argv)

    os.makedirs(opts.out, exist_ok=True)
    signer = make_authority(opts.out)
    if opts.custom:
        custom = []
        for path in opts.html:
            with open(path, encoding="utf-8") as f:
                custom.append(kp.Page(html=f.read()))
        for number in [int(x) for x in opts.no_qr.split(",") if x]:
            custom[number - 1].no_qr = True
        kp.write_document(os.path.join(opts.out, opts.custom + ".pdf"), signed(signer, custom))
        return 0
    makers = samples(signer, opts.update_url, opts.app_version)
    names = [x for x in opts.only.split(",") if x] or list(makers)
    for name in names:
        kp.write_document(os.path.join(opts.out, name + ".pdf"), makers[name]())
    return 0


if __name__ == "__main__":
    sys.exit(main())
