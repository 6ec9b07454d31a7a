#!/usr/bin/python3
"""KIVO page producer for tests.

Builds KIVO documents: PDF files whose pages carry QR-code images holding a compressed, signed page
payload. Everything here is test tooling; it never calls the project's C++ code.

Payload (one per page), a flat run of BER-TLV elements:
    5F01 document id, 5F02, 5F03, 5F04 (total pages, two more bytes), 5F05, 5F06 page HTML,
    5F40 signature kind, 5F41 digest block (19-byte SHA-256 DigestInfo prefix + SHA-256 of every payload
    byte before 5F40), then the signature records 7F42 (user), 7F43 (enterprise AP), 7F44 (AP
    countersignature), 7F45 (certification authority), each holding 5F51 signing time (ms since 1970,
    big-endian), 5F52 signature, 5F53 certificate, 5F54 issuer name, 5F55 serial number, in this order.

The payload is compressed (zlib or gzip), split into pieces, and every piece becomes one QR text
    "KIVO2:<page>:<index>:<count>:<doc>:<piece length>:" + piece
rendered as a grey image object whose "QR-Code" entry is the name "%03d-%d" (page, index).
Attachment images are image objects with "Attach-Image(label)" and "Attach-URL(url)"; the page HTML
lists them in an "attached_table" with the 102-character hex DigestInfo of each object's canonical text.

Signer hook
-----------
The 5F52 value of every signature record comes from a signer callable:

    signer(kind, data, record) -> bytes or None

kind is "user", "ap", "apCounter" or "ca"; record is the SignRecord being built (its issuer, serial,
certificate and signing time are already final). For "ca", data is exactly the CA-signed data that the
verifier rebuilds: 5F 41 33 + digest block + 5F 40 01 + signature kind + the whole encodings of the
7F42, 7F43 and 7F44 records present + the whole 5F51 element of the CA record. A CA signer hashes and
signs that as the verifier checks it. For the other kinds, data is the page's digest block. A result of
None leaves 5F52 out. The default, placeholder_signer, returns 256 fixed bytes. A record whose
`signature` field is set uses that value and the signer is not called for it.

Plug a real CA in without editing this file, e.g.:
    doc = Document(pages=[...], signer=my_ca.sign)
    doc.pages[0].records["ca"] = SignRecord(issuer=my_ca.issuer, serial=my_ca.serial)
or set `default_ca_record` on the Document.

Main API:
    tlv(tag, value), build_payload(page, total_pages, signer) -> uncompressed payload,
    compress(payload, "zlib"|"gzip"), qr_texts(page_no, compressed, count, header) -> QR texts,
    Document / Page / SignRecord / Attachment (dataclasses; damage fields: Page.html_after_signing,
    Page.total_pages, Page.document_id, Page.drop_qr_indexes, Page.no_qr, Page.raw_payload,
    Page.utf8_zero_text,
    Attachment.replaced_pixels, Attachment.hash_override, Document.qr_order, Document.qr_name,
    Attachment.unescaped (label and URL written without escapes, as a producer that does not escape them
    writes them), Attachment.stream_tail (bytes after the image's Flate data, which inflation ignores),
    Document.update_record, Document.extra_objects; Document.string_iv fixes the strings' AES vector),
    build(doc) -> Built (data, file_key, pages with payloads / texts / names / attachments),
    build_document(doc) -> bytes, write_document(path, doc) -> Built, manifest(built) -> text,
    ca_signing(folder, serial) -> (signer, CA SignRecord) from a kivo_ca authority folder.

Command line:
    kivo_producer.py OUT.pdf [--pages N] [--qr K] [--gzip] [--other-header] [--encrypt --user PW
        --owner PW] [--attach N [--replace-attachment]] [--html-after-signing PAGE] [--total-pages T]
        [--other-document-id PAGE] [--drop-qr PAGE:INDEX ...] [--no-qr PAGES] [--order natural|reverse|
        shuffle] [--update VERSION,URL] [--html-size N] [--utf8-zero-text PAGE] [--ca DIR [--serial HEX]]
        [--damage-ca-signature] [--append-after-records PAGE:TAG[:HEX] ...] [--seed N] [--manifest FILE|-]
    The manifest lists what a reader should find (see manifest()); it does not reflect elements appended
    after the signature records.
"""

import copy
import dataclasses
import gzip
import hashlib
import os
import sys
import zlib
from typing import Callable, Dict, List, Optional, Tuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

DIGEST_INFO_PREFIX = bytes.fromhex("3031300d060960864801650304020105000420")
RECORD_TAGS = {"user": 0x42, "ap": 0x43, "apCounter": 0x44, "ca": 0x45}
RECORD_ORDER = ["user", "ap", "apCounter", "ca"]


# ---------------------------------------------------------------------------------------------------
# BER-TLV


def tlv_length(n: int) -> bytes:
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, value: bytes) -> bytes:
    """One element: tag as an int (0x5F01 -> 5F 01, 0x30 -> 30) or as bytes, DER length, value."""
    if isinstance(tag, int):
        tag = tag.to_bytes(max(1, (tag.bit_length() + 7) // 8), "big")
    return bytes(tag) + tlv_length(len(value)) + bytes(value)


def placeholder_signer(kind: str, data: bytes, record) -> bytes:
    return bytes([0xA5]) * 256


# ---------------------------------------------------------------------------------------------------
# Page payload


@dataclasses.dataclass
class SignRecord:
    signing_time_ms: Optional[int] = 1700000000000
    issuer: Optional[str] = "CN=KIVO Test CA,O=KIVO Test,C=TW"
    serial: Optional[bytes] = bytes.fromhex("0123456789")
    certificate: Optional[bytes] = None
    signature: Optional[bytes] = None  # fixed signature; None asks the signer


@dataclasses.dataclass
class Page:
    html: Optional[str] = None  # None: a default page text with the page number
    document_id: bytes = bytes(range(1, 17))
    total_pages: Optional[int] = None  # None: the document's page count
    sign_kind: int = 0x50  # user signature first, CA record present
    tag5F02: bytes = b"\x01"
    tag5F03: bytes = b"\x00"
    tag5F04_extra: bytes = b"\x00\x00"
    tag5F05: bytes = b""
    records: Dict[str, SignRecord] = dataclasses.field(
        default_factory=lambda: {"user": SignRecord(), "ca": SignRecord()})
    before_5f40: List[bytes] = dataclasses.field(default_factory=list)  # extra raw elements
    after_records: List[bytes] = dataclasses.field(default_factory=list)
    # Damage: the HTML put into the payload after the digest and signatures were made.
    html_after_signing: Optional[str] = None
    # Layout of the QR codes
    qr_count: Optional[int] = None  # None: the document's qr_per_page
    no_qr: bool = False  # the page gets no QR image at all
    drop_qr_indexes: Tuple[int, ...] = ()  # QR indexes (1-based) left out of the file
    raw_payload: Optional[bytes] = None  # uncompressed payload used as it stands
    utf8_zero_text: bool = False  # as many QR codes as one QR text needs to be valid UTF-8 with a zero byte


def signing_time_element(rec: SignRecord) -> bytes:
    """The record's 5F51 element (minimal big-endian milliseconds); empty without a signing time."""
    if rec.signing_time_ms is None:
        return b""
    return tlv(0x5F51, rec.signing_time_ms.to_bytes(8, "big").lstrip(b"\x00") or b"\x00")


def record_bytes(kind: str, rec: SignRecord, signer, signed_data: bytes) -> bytes:
    """The whole 7F4x element of one signature record."""
    sig = rec.signature
    if sig is None and signer is not None:
        sig = signer(kind, signed_data, rec)
    body = signing_time_element(rec)
    if sig is not None:
        body += tlv(0x5F52, sig)
    if rec.certificate is not None:
        body += tlv(0x5F53, rec.certificate)
    if rec.issuer is not None:
        body += tlv(0x5F54, rec.issuer.encode("utf-8"))
    if rec.serial is not None:
        body += tlv(0x5F55, rec.serial)
    return tlv(0x7F00 | RECORD_TAGS[kind], body)


def ca_signed_data(digest_info: bytes, sign_kind: int, other_records: bytes, time_el: bytes) -> bytes:
    return b"\x5f\x41\x33" + digest_info + b"\x5f\x40\x01" + bytes([sign_kind]) + other_records + time_el


def build_payload(page: Page, total_pages: int, signer=placeholder_signer) -> bytes:
    """The uncompressed payload of one page."""
    if page.raw_payload is not None:
        return page.raw_payload
    declared = total_pages if page.total_pages is None else page.total_pages

    def head(html: str) -> bytes:
        out = tlv(0x5F01, page.document_id)
        out += tlv(0x5F02, page.tag5F02)
        out += tlv(0x5F03, page.tag5F03)
        out += tlv(0x5F04, bytes([declared & 0xFF]) + page.tag5F04_extra)
        out += tlv(0x5F05, page.tag5F05)
        out += tlv(0x5F06, html.encode("utf-8"))
        for el in page.before_5f40:
            out += el
        return out

    signed_head = head(page.html if page.html is not None else default_page_html(1))
    digest_info = DIGEST_INFO_PREFIX + hashlib.sha256(signed_head).digest()
    others = b""
    for kind in ("user", "ap", "apCounter"):
        if kind in page.records:
            others += record_bytes(kind, page.records[kind], signer, digest_info)
    tail = tlv(0x5F40, bytes([page.sign_kind])) + tlv(0x5F41, digest_info) + others
    if "ca" in page.records:
        rec = page.records["ca"]
        data = ca_signed_data(digest_info, page.sign_kind, others, signing_time_element(rec))
        tail += record_bytes("ca", rec, signer, data)
    for el in page.after_records:
        tail += el
    if page.html_after_signing is not None:
        return head(page.html_after_signing) + tail
    return signed_head + tail


def compress(payload: bytes, method: str = "zlib") -> bytes:
    if method == "gzip":
        return gzip.compress(payload, mtime=0)
    return zlib.compress(payload, 9)


def split_pieces(data: bytes, count: int) -> List[bytes]:
    """count pieces of nearly equal length (the first ones one byte longer); each at least one byte."""
    count = max(1, min(count, len(data)))
    base, extra = divmod(len(data), count)
    pieces, pos = [], 0
    for i in range(count):
        n = base + (1 if i < extra else 0)
        pieces.append(data[pos:pos + n])
        pos += n
    return pieces


def kivo_text(page_no: int, index: int, count: int, piece: bytes, doc_field: str = "1") -> bytes:
    return f"KIVO2:{page_no}:{index}:{count}:{doc_field}:{len(piece)}:".encode() + piece


def other_header_text(page_no: int, index: int, piece: bytes) -> bytes:
    """A text that does not begin with "KIVO2": six ':'-ended fields padded to 24 bytes, then the piece."""
    head = f"KIVO3:{page_no}:{index}:1::{len(piece)}:"
    pad = 24 - len(head)
    if pad < 1:
        raise ValueError("header too long")
    head = f"KIVO3:{page_no}:{index}:1:{'0' * pad}:{len(piece)}:"
    return head.encode() + piece


MAX_TEXT = 2900  # an 8-bit QR symbol of version 40, level L holds 2953 bytes; room for the header


def qr_texts(page_no: int, compressed: bytes, count: int, header: str = "KIVO2") -> List[bytes]:
    """The QR texts of one page. A page whose pieces would not fit one symbol each gets more pieces."""
    count = max(count, -(-len(compressed) // (MAX_TEXT - 40)))
    pieces = split_pieces(compressed, count)
    if header == "KIVO2":
        texts = [kivo_text(page_no, i + 1, len(pieces), p) for i, p in enumerate(pieces)]
    else:
        texts = [other_header_text(page_no, i + 1, p) for i, p in enumerate(pieces)]
    return texts


def qr_count_with_utf8_zero_text(page_no: int, compressed: bytes, start: int, header: str = "KIVO2",
                                 limit: int = 400) -> Optional[int]:
    """The fewest QR codes, start or more, over which compressed splits so that one QR text is valid UTF-8
    holding a zero byte: binary data that a text conversion could take for text. None up to limit."""
    for count in range(max(1, start), limit + 1):
        if any(b"\0" in t and is_utf8(t) for t in qr_texts(page_no, compressed, count, header)):
            return count
    return None


def is_utf8(data: bytes) -> bool:
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


# ---------------------------------------------------------------------------------------------------
# Documents


@dataclasses.dataclass
class Attachment:
    label: str
    width: int = 16
    height: int = 16
    pixels: Optional[bytes] = None  # grey bytes; None: a pattern derived from the label
    url: Optional[str] = "https://attach.example/img"
    pages: Tuple[int, ...] = (1,)  # page numbers whose attachment table lists this image
    replaced_pixels: Optional[bytes] = None  # damage: the stream written instead of the hashed one
    hash_override: Optional[str] = None  # damage: the hash written into the table
    # Label and URL written as they stand, without escapes: an unbalanced "(" or a trailing backslash stays
    # so in the file (plain documents only).
    unescaped: bool = False
    stream_tail: bytes = b""  # written after the image's Flate data: the stream holds it, inflation ignores it

    def grey(self) -> bytes:
        if self.pixels is not None:
            return self.pixels
        seed = hashlib.sha256(self.label.encode("utf-8")).digest()
        return bytes(seed[i % 32] for i in range(self.width * self.height))


@dataclasses.dataclass
class Document:
    pages: List[Page] = dataclasses.field(default_factory=lambda: [Page()])
    qr_per_page: int = 1
    compression: str = "zlib"  # or "gzip"
    header: str = "KIVO2"  # or "other": piece at offset 24
    signer: Optional[Callable] = placeholder_signer
    ca_record: Optional[SignRecord] = None  # replaces every page's "ca" record when set
    attachments: List[Attachment] = dataclasses.field(default_factory=list)
    encrypt: bool = False  # standard security handler, revision 4 (AESV2)
    user_password: str = "user"
    owner_password: str = "owner"
    revision: int = 4
    qr_order: str = "natural"  # "natural", "reverse" (file order of the QR objects) or "shuffle"
    qr_name: Optional[Callable[[int, int], str]] = None  # name of QR image (page, index); default %03d-%d
    qr_module: int = 3  # pixels per QR module (at 2, zxing-cpp misses about one symbol in a thousand)
    update_record: Optional[str] = None  # "version,url": adds the update record object
    extra_objects: List[Tuple[list, Optional[bytes]]] = dataclasses.field(default_factory=list)
    seed: int = 1
    string_iv: Optional[bytes] = None  # encrypted documents: the AES initialisation vector of every string


@dataclasses.dataclass
class BuiltPage:
    number: int
    html: bytes
    document_id: str
    total_pages: int
    payload: bytes
    compressed: bytes
    texts: List[bytes]
    names: List[str]
    attachments: Dict[str, str]


@dataclasses.dataclass
class Built:
    data: bytes
    file_key: Optional[bytes]
    pages: List[BuiltPage]
    attachment_digests: Dict[str, str]
    qr_objects: int


def attachment_table(rows: List[Tuple[str, str]]) -> str:
    out = "<table id='attached_table'>"
    for label, digest in rows:
        out += (f"<tr><td class='attach_item'>image label='{label}'</td>"
                f"<td class='attach_hash'>{digest}</td></tr>")
    return out + "</table>"


def page_html(page: Page, number: int, rows: List[Tuple[str, str]]) -> str:
    html = page.html if page.html is not None else ""
    if not rows:
        return html
    table = attachment_table(rows)
    at = html.find("</body>")
    return html + table if at < 0 else html[:at] + table + html[at:]


def default_page_html(number: int) -> str:
    return ("<html><head><meta charset='utf-8'></head><body>"
            f"<h1>測試文件 第 {number} 頁</h1><p>KIVO page {number}</p></body></html>")


def qr_image_stream(grey: bytes) -> bytes:
    """Flate stream of a QR image. The reader inflates an image stream into at most 20 times its
    length, so an image that compresses better than 16:1 is written with stored (uncompressed) blocks."""
    stream = zlib.compress(grey, 9)
    if len(grey) > 16 * len(stream):
        stream = zlib.compress(grey, 0)
    return stream


def add_qr_object(pdf, name: str, width: int, height: int, grey: bytes) -> int:
    import pdfwriter
    return pdf.add_image([("Width", width), ("Height", height), ("ColorSpace", pdfwriter.Name("DeviceGray")),
                          ("BitsPerComponent", 8), ("Filter", pdfwriter.Name("FlateDecode")),
                          ("QR-Code", pdfwriter.Str(name))], qr_image_stream(grey))


def large_page_html(number: int, size: int) -> str:
    import random
    rng = random.Random(number)
    body = "".join(chr(0x4E00 + rng.randrange(8000)) for _ in range(size))
    return f"<html><head><meta charset='utf-8'></head><body><h1>第 {number} 頁</h1><p>{body}</p></body></html>"


def build(doc: Document) -> Built:
    import pdfwriter
    import qrimage

    enc = None
    if doc.encrypt:
        enc = pdfwriter.Encryption(revision=doc.revision, user=doc.user_password, owner=doc.owner_password)
    pdf = pdfwriter.PdfDocument(encryption=enc, seed=doc.seed)
    pdf.string_iv = doc.string_iv

    digests = {}
    for att in doc.attachments:
        num = pdf.add_attach_image(att.label, att.width, att.height, att.grey(), url=att.url,
                                   unescaped=att.unescaped, stream_tail=att.stream_tail)
        digests[att.label] = pdf.digest_hex(num)
        if att.replaced_pixels is not None:
            pdf.objects[num].stream = zlib.compress(att.replaced_pixels) + att.stream_tail

    total = len(doc.pages)
    built_pages = []
    qr_images = []  # (name, width, height, pixels)
    for number, page in enumerate(doc.pages, start=1):
        page = copy.deepcopy(page)
        if page.html is None:
            page.html = default_page_html(number)
        if doc.ca_record is not None:
            page.records["ca"] = copy.deepcopy(doc.ca_record)
        rows = []
        for att in doc.attachments:
            if number in att.pages:
                rows.append((att.label, att.hash_override or digests[att.label]))
        page.html = page_html(page, number, rows)
        if page.html_after_signing is not None:
            page.html_after_signing = page_html(
                dataclasses.replace(page, html=page.html_after_signing), number, rows)
        payload = build_payload(page, total, doc.signer)
        compressed = compress(payload, doc.compression)
        count = page.qr_count if page.qr_count is not None else doc.qr_per_page
        if page.utf8_zero_text and not page.no_qr:
            count = qr_count_with_utf8_zero_text(number, compressed, count, doc.header)
            if count is None:
                raise ValueError("no split of page %d gives a QR text that is valid UTF-8 with a zero byte" % number)
        texts = [] if page.no_qr else qr_texts(number, compressed, count, doc.header)
        names = []
        for index, text in enumerate(texts, start=1):
            if index in page.drop_qr_indexes:
                continue
            name = doc.qr_name(number, index) if doc.qr_name else "%03d-%d" % (number, index)
            names.append(name)
            width, height, grey = qrimage.qr_grey(text, mode="8bit", level="L", margin=4, module=doc.qr_module)
            qr_images.append((name, width, height, grey))
        declared = total if page.total_pages is None else page.total_pages
        built_pages.append(BuiltPage(number, (page.html_after_signing or page.html).encode("utf-8"),
                                     page.document_id.hex().upper(), declared & 0xFF, payload, compressed,
                                     texts, names, dict(rows)))

    if doc.qr_order == "reverse":
        qr_images.reverse()
    elif doc.qr_order == "shuffle":
        import random
        random.Random(doc.seed).shuffle(qr_images)
    for name, width, height, grey in qr_images:
        add_qr_object(pdf, name, width, height, grey)
    if doc.update_record is not None:
        pdf.add_update_record(doc.update_record)
    for entries, stream in doc.extra_objects:
        pdf.add_object(entries, stream)
    return Built(pdf.build(), pdf.file_key, built_pages, digests, len(qr_images))


def build_document(doc: Document) -> bytes:
    return build(doc).data


def write_document(path: str, doc: Document) -> Built:
    built = build(doc)
    with open(path, "wb") as f:
        f.write(built.data)
    return built


def manifest(built: Built) -> str:
    """Line-oriented description of what a reader should find (hex fields avoid any quoting):
        file_key HEX | none
        qr_objects N
        page NUMBER qr_count K document_id HEX total_pages T html_hex HEX
        attach PAGE LABEL HASH
    """
    lines = ["file_key " + (built.file_key.hex().upper() if built.file_key else "none"),
             "qr_objects %d" % built.qr_objects]
    for p in built.pages:
        lines.append("page %d qr_count %d document_id %s total_pages %d html_hex %s"
                     % (p.number, len(p.names), p.document_id, p.total_pages, p.html.hex().upper()))
        for label, digest in sorted(p.attachments.items()):
            lines.append("attach %d %s %s" % (p.number, label, digest))
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------------------------------
# Command line


def ca_signing(folder: str, serial: int, damage: bool = False):
    """(signer, CA record) of a kivo_ca authority kept in folder, made with its signer when absent; the
    signer certificate is the folder's signer-<HEX>.cert.pem."""
    import kivo_ca
    if os.path.exists(os.path.join(folder, "ca.key.pem")):
        ca = kivo_ca.TestCA.load(folder)
    else:
        ca = kivo_ca.TestCA.create(folder)
    try:
        signer = ca.load_signer(serial)
    except FileNotFoundError:
        signer = ca.issue(serial)
    tamper = (lambda kind, sig: bytes([sig[0] ^ 1]) + sig[1:] if kind == "ca" else sig) if damage else None
    record = SignRecord(issuer=signer.issuer, serial=signer.serial_bytes)
    return kivo_ca.PageSigner(signer, tamper=tamper), record


def appended_element(text: str, page_no: int) -> bytes:
    """The element of one --append-after-records TAG[:HEX]: the value given in hex, or by default a
    replacement page HTML for 5F06, another document identifier for 5F01, and 01 00 00 for any other tag."""
    tag_hex, _, value_hex = text.partition(":")
    tag = int(tag_hex, 16)
    if value_hex:
        value = bytes.fromhex(value_hex)
    elif tag == 0x5F06:
        value = ("<html><head><meta charset='utf-8'></head><body>"
                 f"<h1>UNSIGNED page {page_no}</h1><p>appended after the signature records</p></body></html>"
                 ).encode("utf-8")
    elif tag == 0x5F01:
        value = bytes(range(101, 117))
    else:
        value = bytes([1, 0, 0])
    return tlv(tag, value)


def parse_page_set(text: str) -> List[int]:
    return [int(x) for x in text.split(",") if x]


def main(argv=None) -> int:
    import argparse
    ap = argparse.ArgumentParser(description="Write a KIVO test document.")
    ap.add_argument("out")
    ap.add_argument("--pages", type=int, default=1)
    ap.add_argument("--qr", type=int, default=1, help="QR codes per page")
    ap.add_argument("--gzip", action="store_true", help="gzip instead of zlib payloads")
    ap.add_argument("--other-header", action="store_true", help="QR texts not beginning with KIVO2")
    ap.add_argument("--encrypt", action="store_true", help="AESV2 standard security handler")
    ap.add_argument("--user", default="user")
    ap.add_argument("--owner", default="owner")
    ap.add_argument("--attach", type=int, default=0, help="attachment images, listed on page 1")
    ap.add_argument("--replace-attachment", action="store_true", help="first attachment's stream replaced")
    ap.add_argument("--html-after-signing", type=int, default=0, metavar="PAGE")
    ap.add_argument("--total-pages", type=int, default=None, help="declared page count on every page")
    ap.add_argument("--other-document-id", type=int, default=0, metavar="PAGE")
    ap.add_argument("--drop-qr", action="append", default=[], metavar="PAGE:INDEX")
    ap.add_argument("--no-qr", default="", metavar="PAGES", help="comma-separated pages without QR code")
    ap.add_argument("--order", default="natural", choices=["natural", "reverse", "shuffle"])
    ap.add_argument("--update", default=None, metavar="VERSION,URL")
    ap.add_argument("--manifest", default=None, help="write the manifest here ('-' for standard output)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--html-size", type=int, default=0, metavar="N",
                    help="pages of N pseudo-random CJK characters (large payloads need more QR codes)")
    ap.add_argument("--utf8-zero-text", type=int, default=0, metavar="PAGE",
                    help="split the page into as many QR codes as one text needs to be valid UTF-8 with a zero byte")
    ap.add_argument("--ca", default=None, metavar="DIR",
                    help="sign with this kivo_ca authority folder (made when absent) instead of placeholders")
    ap.add_argument("--serial", default="4B1D0A01", metavar="HEX", help="signer serial number with --ca")
    ap.add_argument("--damage-ca-signature", action="store_true", help="flip a bit of every CA signature")
    ap.add_argument("--append-after-records", action="append", default=[], metavar="PAGE:TAG[:HEX]",
                    help="append an element (tag in hex, e.g. 5F06; value in hex, or a default for the tag) "
                         "after the page's signature records; repeatable, kept in order")
    opts = ap.parse_args(argv)

    pages = [Page(html=default_page_html(n) if not opts.html_size else large_page_html(n, opts.html_size),
                  total_pages=opts.total_pages) for n in range(1, opts.pages + 1)]
    if opts.html_after_signing:
        pages[opts.html_after_signing - 1].html_after_signing = default_page_html(opts.html_after_signing) + "!"
    if opts.other_document_id:
        pages[opts.other_document_id - 1].document_id = bytes(range(101, 117))
    if opts.utf8_zero_text:
        pages[opts.utf8_zero_text - 1].utf8_zero_text = True
    for n in parse_page_set(opts.no_qr):
        pages[n - 1].no_qr = True
    for item in opts.append_after_records:
        page_text, _, element = item.partition(":")
        page_no = int(page_text)
        pages[page_no - 1].after_records.append(appended_element(element, page_no))
    for item in opts.drop_qr:
        p, i = (int(x) for x in item.split(":"))
        pages[p - 1].drop_qr_indexes += (i,)
    atts = [Attachment(label="img%d" % (k + 1)) for k in range(opts.attach)]
    if atts and opts.replace_attachment:
        atts[0].replaced_pixels = bytes(255 - b for b in atts[0].grey())
    doc = Document(pages=pages, qr_per_page=opts.qr, compression="gzip" if opts.gzip else "zlib",
                   header="other" if opts.other_header else "KIVO2", attachments=atts, encrypt=opts.encrypt,
                   user_password=opts.user, owner_password=opts.owner, qr_order=opts.order,
                   update_record=opts.update, seed=opts.seed)
    if opts.ca:
        doc.signer, doc.ca_record = ca_signing(opts.ca, int(opts.serial, 16), opts.damage_ca_signature)
    elif opts.damage_ca_signature:
        doc.signer = lambda kind, data, record: bytes([0x5A]) * 256 if kind == "ca" else placeholder_signer(
            kind, data, record)
    built = write_document(opts.out, doc)
    if opts.manifest == "-":
        sys.stdout.write(manifest(built))
    elif opts.manifest:
        with open(opts.manifest, "w") as f:
            f.write(manifest(built))
    return 0


if __name__ == "__main__":
    sys.exit(main())
