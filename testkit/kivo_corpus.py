#!/usr/bin/python3
"""Scenario corpus of KIVO documents signed by the test certification authority.

Every scenario is a complete document made by kivo_producer.py with the page signatures of kivo_ca.py
(the signer plugs into the producer's signer hook), each reaching one outcome of a reader's verification:

    kivo_corpus.py --ca DIR --certs DIR --out DIR SCENARIO [SCENARIO ...]
    kivo_corpus.py --list

--ca DIR      the test authority's folder; made on first use (CA, the signer SIGNER_SERIAL whose
              certificate the service hands out, and UNKNOWN_SERIAL whose certificate it never has)
--certs DIR   receives the signer certificate (PEM) for the local certificate service
--out DIR     receives SCENARIO.pdf for each scenario (and SCENARIO.payload for the "payload-*" ones:
              the uncompressed payload of page 1)
--images DIR  also writes every QR image of the scenario as a PNG file (for an outside decoder)

Test tooling only; it never calls the project's C++ code.
"""

import argparse
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kivo_ca  # noqa: E402
import kivo_producer as kp  # noqa: E402

SIGNER_SERIAL = 0x4B1D2026
UNKNOWN_SERIAL = 0x4B1D0404
SIGNING_TIME_MS = 1767225600000  # 2026-01-01 00:00:00 UTC
# Keys from fixed seeds and certificates of a fixed date: every scenario comes out byte for byte the same
# on every run, so that a QR image that the reader cannot find shows on every run, not now and then.
CERTIFICATE_DATE = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
CA_SEED, SIGNER_SEED, UNKNOWN_SEED = 1001, 1002, 1003


class Corpus:
    def __init__(self, ca_dir, certs_dir):
        if os.path.exists(os.path.join(ca_dir, "ca.key.pem")):
            self.ca = kivo_ca.TestCA.load(ca_dir)
            self.signer = self.ca.load_signer(SIGNER_SERIAL)
            self.unknown = self.ca.load_signer(UNKNOWN_SERIAL)
        else:
            self.ca = kivo_ca.TestCA.create(ca_dir, seed=CA_SEED, now=CERTIFICATE_DATE)
            self.signer = self.ca.issue(SIGNER_SERIAL, seed=SIGNER_SEED, now=CERTIFICATE_DATE)
            self.unknown = self.ca.issue(UNKNOWN_SERIAL, cn="KIVO Unpublished Signer", seed=UNKNOWN_SEED,
                                         now=CERTIFICATE_DATE)
        if certs_dir:
            os.makedirs(certs_dir, exist_ok=True)
            with open(os.path.join(certs_dir, "signer-%s.pem" % self.signer.serial_hex), "w") as f:
                f.write("-----BEGIN CERTIFICATE-----\n%s\n-----END CERTIFICATE-----\n" % self.signer.pem_body)

    def record(self, signer=None, **changes):
        signer = signer or self.signer
        rec = kp.SignRecord(signing_time_ms=SIGNING_TIME_MS, issuer=signer.issuer,
                            serial=signer.serial_bytes, certificate=None)
        return kp.dataclasses.replace(rec, **changes)

    def party(self, **changes):
        rec = kp.SignRecord(signing_time_ms=SIGNING_TIME_MS - 60000, issuer=self.signer.issuer,
                            serial=kivo_ca.serial_bytes(0x77000001), certificate=self.signer.cert_der)
        return kp.dataclasses.replace(rec, **changes)

    def page(self, number, **changes):
        page = kp.Page(html=kp.default_page_html(number), records={"user": self.party(), "ca": self.record()})
        return kp.dataclasses.replace(page, **changes)

    def document(self, pages=2, qr=2, use_openssl=False, tamper=None, **changes):
        doc = kp.Document(pages=[self.page(n) for n in range(1, pages + 1)], qr_per_page=qr,
                          signer=kivo_ca.PageSigner(self.signer, use_openssl=use_openssl, tamper=tamper))
        return kp.dataclasses.replace(doc, **changes)


def flip_ca_signature(position):
    def tamper(kind, sig):
        if kind != "ca":
            return sig
        sig = bytearray(sig)
        sig[position % len(sig)] ^= 0x01
        return bytes(sig)
    return tamper


def flip_attachment_stream(data):
    """One byte flipped in the middle of the first attachment image's stream."""
    at = data.find(b"Attach-Image")
    start = data.find(b">>\nstream", at)  # the stream after the dictionary, not the word in a label
    start += len(b">>\nstream")
    while data[start:start + 1] in (b"\r", b"\n"):
        start += 1
    end = data.find(b"endstream", start)
    pos = (start + end) // 2
    out = bytearray(data)
    out[pos] ^= 0x01
    return bytes(out)


# --------------------------------------------------------------------------------------------------
# Scenarios: name -> function(corpus) -> (Document, post-processing of the file bytes or None)

def sc_good(c):
    return c.document(attachments=[kp.Attachment(label="seal", pages=(1, 2))]), None


def sc_good_one_page(c):
    return c.document(pages=1, qr=1), None


def sc_good_all_records(c):
    doc = c.document(pages=2, qr=3)
    for p in doc.pages:
        p.sign_kind = 0xB0  # enterprise signature first, countersignature, CA record
        p.records = {"user": c.party(), "ap": c.party(signing_time_ms=SIGNING_TIME_MS - 30000),
                     "apCounter": c.party(signing_time_ms=SIGNING_TIME_MS - 20000), "ca": c.record()}
    return doc, None


def sc_good_ca_only(c):
    doc = c.document(pages=2, qr=1)
    for p in doc.pages:
        p.sign_kind = 0x10
        p.records = {"ca": c.record()}
    return doc, None


def sc_good_openssl(c):
    return c.document(pages=2, qr=2, use_openssl=True), None


def sc_good_gzip_other_header(c):
    return c.document(pages=2, qr=2, compression="gzip", header="other", qr_order="shuffle"), None


def sc_no_qr(c):
    doc = c.document(pages=2, attachments=[kp.Attachment(label="seal")])
    for p in doc.pages:
        p.no_qr = True
    return doc, None


def sc_ca_signature_flipped(c):
    return c.document(tamper=flip_ca_signature(100)), None


def sc_ca_signature_flipped_first(c):
    return c.document(tamper=flip_ca_signature(0)), None


def sc_ca_signature_flipped_last(c):
    return c.document(tamper=flip_ca_signature(-1)), None


def sc_ca_first_page_flipped(c):
    """Only the first page's authority signature is damaged; the second page's holds."""
    seen = []

    def tamper(kind, sig):
        if kind != "ca":
            return sig
        seen.append(kind)
        return flip_ca_signature(100)(kind, sig) if len(seen) == 1 else sig
    return c.document(tamper=tamper), None


class RawBlockSigner(kivo_ca.PageSigner):
    """Signs the CA data with a PKCS #1 block holding header || SHA-256 digest as given."""

    def __init__(self, ca_signer, header, digest_len=32):
        super().__init__(ca_signer)
        self.header = header
        self.digest_len = digest_len

    def __call__(self, kind, data, record=None):
        if kind != "ca":
            return super().__call__(kind, data, record)
        digest = kivo_ca.signed_digest(data)[:self.digest_len]
        return self.ca_signer.sign_raw_digest_info(self.header, digest)


def sc_ca_other_header(c):
    """The 19 bytes before the digest are not a SHA-256 DigestInfo header: a reader compares the digest only."""
    return c.document(signer=RawBlockSigner(c.signer, bytes([0x11]) * 19)), None


def sc_ca_sha1_length(c):
    """A SHA-1 sized block (15-byte header + 20 digest bytes, 35 bytes): the wrong length."""
    return c.document(signer=RawBlockSigner(c.signer, bytes.fromhex("3021300906052b0e03021a05000414"), 20)), None


def sc_ca_time_missing(c):
    doc = c.document()
    doc.pages[1].records["ca"] = c.record(signing_time_ms=None)
    return doc, None


def sc_cert_unavailable(c):
    doc = c.document(signer=kivo_ca.PageSigner(c.unknown))
    for p in doc.pages:
        p.records["ca"] = c.record(signer=c.unknown)
    return doc, None


def sc_page_count(c):
    doc = c.document(pages=2)
    for p in doc.pages:
        p.total_pages = 3
    return doc, None


def sc_other_document(c):
    doc = c.document(pages=3, qr=1)
    doc.pages[2].document_id = bytes(range(101, 117))
    return doc, None


def sc_attachment_replaced(c):
    doc = c.document(attachments=[kp.Attachment(label="seal", pages=(1,))])
    return doc, flip_attachment_stream


def sc_attachment_missing(c):
    doc = c.document(attachments=[kp.Attachment(label="seal", pages=(1,))])
    doc.pages[0].html = doc.pages[0].html.replace(
        "</body>", "<table id='attached_table'><tr><td class='attach_item'>image label='lost'</td>"
        "<td class='attach_hash'>" + "AB" * 51 + "</td></tr></table></body>")
    return doc, None


def sc_attachment_lowercase(c):
    """The table lists the right digest, written in lower-case hex."""
    doc = c.document(attachments=[kp.Attachment(label="seal", pages=(2,))])
    digest = kp.build(doc).attachment_digests["seal"]
    doc.attachments[0].hash_override = digest.lower()
    return doc, None


def stream_words_attachment():
    """An attachment whose label and URL hold the words stream and endstream."""
    return kp.Attachment(label="livestream", url="https://attach.example/upstream/endstream/img", pages=(1,))


def sc_attachment_stream_words(c):
    return c.document(attachments=[stream_words_attachment()]), None


def sc_attachment_stream_words_replaced(c):
    return c.document(attachments=[stream_words_attachment()]), flip_attachment_stream


def unescaped_attachment(label, url):
    """An attachment whose label and URL a producer wrote unescaped, with ")" and ">>" in its image stream
    (after the Flate data): a reader that took the label for a string of nested parentheses and escapes
    would read past the dictionary's ">>" and "stream" and end the dictionary at the ")>>" in the stream."""
    return kp.Attachment(label=label, url=url, pages=(1,), unescaped=True, stream_tail=b")>>Z")


def sc_attachment_unbalanced_paren(c):
    """A label with an unbalanced "(" and a URL holding the word stream."""
    return c.document(attachments=[unescaped_attachment("scan(1", "https://attach.example/livestream/img")]), None


def sc_attachment_unbalanced_paren_replaced(c):
    doc, _ = sc_attachment_unbalanced_paren(c)
    return doc, flip_attachment_stream


def sc_attachment_trailing_backslash(c):
    """A label and a URL that end in a backslash."""
    return c.document(attachments=[unescaped_attachment("C:\\scans\\", "https://attach.example/img\\")]), None


def sc_attachment_trailing_backslash_replaced(c):
    doc, _ = sc_attachment_trailing_backslash(c)
    return doc, flip_attachment_stream


def sc_first_page_without_qr(c):
    doc = c.document(pages=3, qr=2)
    doc.pages[0].no_qr = True
    return doc, None


def sc_page_without_qr(c):
    # Two QR codes per page: four images let page numbers run up to 4, so page 3 follows the gap.
    doc = c.document(pages=3, qr=2)
    doc.pages[1].no_qr = True
    return doc, None


def sc_altered_after_signing(c):
    doc = c.document(pages=2)
    doc.pages[1].html_after_signing = kp.default_page_html(2).replace("KIVO page", "KIVO paid")
    return doc, None


def sc_signature_and_count(c):
    doc, _ = sc_ca_signature_flipped(c)
    for p in doc.pages:
        p.total_pages = 5
    return doc, None


def sc_enc_user(c):
    return c.document(encrypt=True, user_password="user", owner_password="owner",
                      update_record="9.9.9,https://127.0.0.1/files/KIVO.pkg",
                      attachments=[kp.Attachment(label="seal", pages=(2,))]), None


def sc_enc_stream_words(c):
    """Every string's initialisation vector spells endstream and stream, so the words stand in the file."""
    return c.document(encrypt=True, user_password="user", owner_password="owner", string_iv=b"endstreamLIVEstr",
                      attachments=[stream_words_attachment()]), None


def sc_enc_stream_words_replaced(c):
    doc, _ = sc_enc_stream_words(c)
    return doc, flip_attachment_stream


def sc_enc_empty(c):
    return c.document(encrypt=True, user_password="", owner_password="owner"), None


def sc_enc_rc4_r2(c):
    return c.document(encrypt=True, revision=2, update_record="9.9.9,https://127.0.0.1/x"), None


def sc_enc_rc4_r3(c):
    return c.document(encrypt=True, revision=3, update_record="9.9.9,https://127.0.0.1/x"), None


def sc_payload_good(c):
    return c.document(pages=1, qr=1), None


def update_document(records, revision=None, user="", owner="owner"):
    """A document that holds only update records (no page), plain or encrypted."""
    import pdfwriter
    enc = pdfwriter.Encryption(revision=revision, user=user, owner=owner) if revision else None
    pdf = pdfwriter.PdfDocument(encryption=enc, seed=7)
    pdf.add_object([("Type", pdfwriter.Name("Catalog"))])
    for text in records:
        pdf.add_update_record(text)
    return pdf.build()


UPDATE_CASES = {
    "newer": ["1.0.1,https://updates.example/newer.pkg"],
    "equal": ["1.0.0,https://updates.example/equal.pkg"],
    "older": ["0.9.9,https://updates.example/older.pkg"],
    "v1-0-10": ["1.0.10,https://updates.example/v1010.pkg"],
    "v2-0": ["2.0,https://updates.example/v20.pkg"],
    "escaped": ["1.0.1,https://updates.example/a)b.pkg"],
    "two": ["0.0.1,https://updates.example/first.pkg", "9.0.0,https://updates.example/second.pkg"],
    "no-comma": ["1.0.1"],
    "empty-fields": [",,1.0.1,,https://updates.example/fields.pkg,extra"],
    "none": [],
}


def _update_scenario(records, revision=None):
    return lambda c: (update_document(records, revision), None)


for _name, _records in UPDATE_CASES.items():
    globals()["sc_update_" + _name.replace("-", "_")] = _update_scenario(_records)
sc_update_aes = _update_scenario(["1.0.1,https://updates.example/aes.pkg"], revision=4)
sc_update_rc4 = _update_scenario(["1.0.1,https://updates.example/rc4.pkg"], revision=3)


def sc_bench(c):
    return c.document(pages=100, qr=3, attachments=[kp.Attachment(label="seal", pages=(1, 50, 100))]), None


SCENARIOS = {name[3:].replace("_", "-"): fn for name, fn in sorted(globals().items())
             if name.startswith("sc_") and callable(fn)}


def write_images(built, folder, name):
    from PIL import Image
    import qrimage
    os.makedirs(folder, exist_ok=True)
    for page in built.pages:
        for index, text in enumerate(page.texts, start=1):
            width, height, grey = qrimage.qr_grey(text, mode="8bit", level="L", margin=4, module=2)
            Image.frombytes("L", (width, height), grey).save(
                os.path.join(folder, "%s-%03d-%d.png" % (name, page.number, index)))


def main(argv):
    ap = argparse.ArgumentParser(description="Write KIVO scenario documents.")
    ap.add_argument("--ca")
    ap.add_argument("--certs")
    ap.add_argument("--out")
    ap.add_argument("--images")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("scenarios", nargs="*")
    opts = ap.parse_args(argv)
    if opts.list:
        print("\n".join(SCENARIOS))
        return 0
    if not opts.ca or not opts.out:
        ap.error("--ca and --out are required")
    unknown = [s for s in opts.scenarios if s not in SCENARIOS]
    if unknown:
        ap.error("unknown scenario: " + ", ".join(unknown))
    corpus = None
    os.makedirs(opts.out, exist_ok=True)
    for name in opts.scenarios:
        if corpus is None and not name.startswith("update-"):
            corpus = Corpus(opts.ca, opts.certs)  # update records need no authority
        doc, post = SCENARIOS[name](corpus)
        if isinstance(doc, bytes):
            built, data = None, doc
        else:
            built = kp.build(doc)
            data = post(built.data) if post else built.data
        with open(os.path.join(opts.out, name + ".pdf"), "wb") as f:
            f.write(data)
        if built is not None and name.startswith("payload-"):
            with open(os.path.join(opts.out, name + ".payload"), "wb") as f:
                f.write(built.pages[0].payload)
        if built is not None and opts.images:
            write_images(built, opts.images, name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
