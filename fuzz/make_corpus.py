#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

    make_corpus.py [--out DIR] [--signer FILE] [--ca DIR]

The seeds come from the test kit: its scenario documents (kivo_corpus.py) made with one pixel per QR module
so that they stay small, the objects, payloads, signature records, page HTML and certificates inside them,
and from outside tools: QR images drawn by qrencode, certificates made by the openssl command line. Each
seed file is named by the SHA-1 of its content, as libFuzzer names the inputs it keeps. Every seed is
deterministic except those that openssl makes (fresh keys), so the script is run once and its output
committed.

Test tooling only; it never calls the project's C++ code.
"""

import argparse
import dataclasses
import gzip
import hashlib
import hmac
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "testkit"))

import kivo_corpus  # noqa: E402
import kivo_producer as kp  # noqa: E402

# Scenarios whose documents seed the whole-file target (the benchmark document is far too large).
SKIPPED_SCENARIOS = {"bench"}
HMAC_KEY = b"Lamp904Harbor217Tide638Quill52Vx"
CACHE_KEY_MATERIAL = bytes.fromhex("3c91e07a55d2b84f0a6e1d93c7b25f80e4a19d3b76c05e2f8a4d17b9e06c3a52")
CACHE_SALT = bytes.fromhex("5b17c2e9a40f3d86")


class Seeds:
    def __init__(self, root):
        self.root = root
        self.count = {}

    def add(self, target, data):
        folder = os.path.join(self.root, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)
        self.count[target] = self.count.get(target, 0) + 1


# ---------------------------------------------------------------------------------------------------
# Pieces of the documents

OBJ_RE = re.compile(rb"(?<![0-9])([0-9]+) ([0-9]+) obj")


def object_texts(data, marker):
    """Each indirect object that holds marker, from its object number through its "endobj"."""
    out = []
    for m in OBJ_RE.finditer(data):
        end = data.find(b"endobj", m.end())
        if end < 0:
            continue
        text = data[m.start():end + len(b"endobj")]
        if marker in text:
            out.append((int(m.group(1)), text))
    return out


def tlv_elements(data):
    """(tag bytes, whole element) of a flat run of BER-TLV elements."""
    pos, out = 0, []
    while pos < len(data):
        start = pos
        tag_end = pos + 1
        if data[pos] & 0x1F == 0x1F:
            while tag_end < len(data) and data[tag_end] & 0x80:
                tag_end += 1
            tag_end += 1
        n = data[tag_end]
        pos = tag_end + 1
        if n & 0x80:
            k = n & 0x7F
            n = int.from_bytes(data[pos:pos + k], "big")
            pos += k
        pos += n
        out.append((data[start:tag_end], data[start:pos]))
    return out


def trailer_text(data):
    at = data.rfind(b"trailer")
    open_at = data.find(b"<<", at)
    close_at = data.find(b">>", open_at)
    return data[open_at + 2:close_at]


# ---------------------------------------------------------------------------------------------------
# Targets


def document_seeds(seeds, ca_dir):
    corpus = kivo_corpus.Corpus(ca_dir, None)
    built_docs = {}
    for name, scenario in kivo_corpus.SCENARIOS.items():
        if name in SKIPPED_SCENARIOS:
            continue
        doc, post = scenario(corpus)
        if isinstance(doc, bytes):
            data, built = doc, None
        else:
            doc = dataclasses.replace(doc, qr_module=1)
            built = kp.build(doc)
            data = post(built.data) if post else built.data
            built_docs[name] = built
        seeds.add("openSequence_fuzz", data)
        seeds.add("verifyCached_fuzz", data)
        seeds.add("pdfSecurity_fuzz", data if len(data) < 8192 else trailer_text(data))
        if b"/Encrypt" in data and len(data) > 8192:
            # The password step reads only the trailer and the /Encrypt object: a small file of both.
            enc = object_texts(data, b"/Filter /Standard")
            if enc:
                seeds.add("pdfSecurity_fuzz", b"%PDF-1.4\n" + enc[0][1] + b"\ntrailer\n<<" + trailer_text(data)
                          + b">>\n%%EOF\n")
        key = built.file_key if built is not None else None
        object_seeds(seeds, data, key)
    return corpus, built_docs


def object_seeds(seeds, data, key):
    if key:
        option = 0x01 | (0x02 if b"AESV2" in data else 0) | (((len(key) - 5) % 12) << 4)
        prefix = bytes([option]) + key
    else:
        prefix = bytes([0x00]) + bytes(5)
    picked = object_texts(data, b"QR-Code")[:1] + object_texts(data, b"Attach-Image")[:1] + \
        object_texts(data, b"/vazivez")[:1]
    for _, text in picked:
        seeds.add("pdfObject_fuzz", prefix + text)


def payload_seeds(seeds, built_docs):
    for name in ("good", "good-all-records", "good-ca-only", "good-gzip-other-header", "altered-after-signing",
                 "ca-time-missing", "attachment-lowercase"):
        page = built_docs[name].pages[0]
        seeds.add("qrPagePayload_fuzz", b"\0" + page.compressed)
        seeds.add("qrPagePayload_fuzz", b"\1" + page.payload)
        seeds.add("inflateWhole_fuzz", min(len(page.payload), 0xFFFF).to_bytes(2, "big") + page.compressed)
        for tag, element in tlv_elements(page.payload):
            if tag[:1] == b"\x7f" and len(tag) == 2 and 0x42 <= tag[1] <= 0x45:
                seeds.add("derQrInfo_fuzz", bytes([tag[1] - 0x42]) + element)
    for built in built_docs.values():
        for page in built.pages:
            seeds.add("attachmentTable_fuzz", page.html)
    pages = built_docs["good"].pages + built_docs["page-without-qr"].pages
    seeds.add("printAll_fuzz", b"\0".join(p.html for p in pages[:2]))
    seeds.add("printAll_fuzz", b"\0".join(p.html for p in pages[:3]) + b"\0\x01\0" + pages[0].html)
    seeds.add("printAll_fuzz", b"<html><body class='x'>a</body></html>\0<HTML><BODY>b</BODY></HTML>\0"
              b"<body >c</body ></html>")


def inflate_seeds(seeds):
    texts = [b"", b"a", bytes(range(256)) * 4, b"\xff" * 5000]
    for text in texts:
        cap = len(text).to_bytes(2, "big")
        seeds.add("inflateWhole_fuzz", cap + zlib.compress(text, 9))
        seeds.add("inflateWhole_fuzz", cap + gzip.compress(text, mtime=0))
        seeds.add("inflateWhole_fuzz", cap + zlib.compress(text, 0))
    # A stream with a preset dictionary.
    comp = zlib.compressobj(zdict=b"dictionary")
    seeds.add("inflateWhole_fuzz", b"\x01\x00" + comp.compress(b"dictionary text") + comp.flush())


def qr_image_seeds(seeds):
    """QR images drawn by qrencode, as width, height and grey pixels."""
    from PIL import Image
    cases = [("KIVO2:1:1:1:1:5:hello", "2"), ("https://example.org/", "1"), ("0123456789" * 8, "1"),
             ("漢字測試 KIVO", "2"), ("ABCDEFGH 12345", "1")]
    for text, module in cases:
        png = subprocess.run(["qrencode", "-l", "L", "-m", "4", "-s", module, "-o", "-", text],
                             check=True, capture_output=True).stdout
        image = Image.open(io.BytesIO(png)).convert("RGBA")
        white = Image.new("RGBA", image.size, (255, 255, 255, 255))
        image = Image.alpha_composite(white, image).convert("L")
        width, height = image.size
        seeds.add("qrImage_fuzz", width.to_bytes(2, "big") + height.to_bytes(2, "big") + image.tobytes())


def certificate_seeds(seeds, corpus):
    """The test authority's certificates, and certificates of other shapes made by the openssl command line."""
    for der in (corpus.signer.cert_der, corpus.ca.cert.public_bytes(_der_encoding())):
        seeds.add("derCertificate_fuzz", der)
    work = tempfile.mkdtemp()
    try:
        keys = [["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"], ["-newkey", "ed25519"],
                ["-newkey", "rsa:1024"]]
        for n, key in enumerate(keys):
            out = os.path.join(work, "c%d.der" % n)
            subprocess.run(["openssl", "req", "-x509", "-nodes", "-keyout", os.path.join(work, "k%d" % n)] + key +
                           ["-subj", "/C=TW/O=Fuzz %d/CN=fuzz%d.example" % (n, n), "-days", "30",
                            "-addext", "subjectAltName=DNS:a.example", "-outform", "DER", "-out", out],
                           check=True, capture_output=True)
            with open(out, "rb") as f:
                seeds.add("derCertificate_fuzz", f.read())
    finally:
        shutil.rmtree(work)


def _der_encoding():
    from cryptography.hazmat.primitives.serialization import Encoding
    return Encoding.DER


def cert_response_seeds(seeds, corpus):
    body = corpus.signer.pem_body
    time_text = "20260101120000"
    for status, cert in (("0", body), ("0", "MIIB"), ("1", "")):
        signed = "<Key time='%s'/><Status code='%s'/><Certificate>%s</Certificate>" % (time_text, status, cert)
        key = hmac.new(HMAC_KEY, signed.encode(), hashlib.sha256).hexdigest().upper()
        answer = ('<?xml version="1.0"?><QueryCertificateResponse><Key time="%s" value="%s"/><Status code="%s"/>'
                  "<Certificate>%s</Certificate></QueryCertificateResponse>" % (time_text, key, status, cert))
        seeds.add("certResponse_fuzz", answer.encode())
        seeds.add("certResponse_fuzz", b"S" + status.encode() + b"\0" + time_text.encode() + b"\0" + cert.encode())
    seeds.add("certResponse_fuzz", b'<R><Key time="1" value="0"/><Status code="9" reason="no"/></R>')
    return body


def bytes_to_key(material, salt, count=5):
    """EVP_BytesToKey with SHA-1: 32 key bytes and 16 IV bytes."""
    out, block = b"", b""
    while len(out) < 48:
        block = hashlib.sha1(block + material + salt).digest()
        for _ in range(count - 1):
            block = hashlib.sha1(block).digest()
        out += block
    return out[:32], out[32:48]


def cache_seeds(seeds, cert_text):
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    key, iv = bytes_to_key(CACHE_KEY_MATERIAL, CACHE_SALT)
    for text in (cert_text.encode(), b"", b"MIIB" * 5):
        padder = padding.PKCS7(128).padder()
        plain = padder.update(text + b"\0") + padder.finalize()
        encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
        seeds.add("certCache_fuzz", encryptor.update(plain) + encryptor.finalize())
    seeds.add("certCache_fuzz", bytes(15))


def main(argv):
    ap = argparse.ArgumentParser(description="Write the fuzz targets' seed corpora.")
    ap.add_argument("--out", default=os.path.join(HERE, "corpus"))
    ap.add_argument("--signer", default=os.path.join(HERE, "testSigner.txt"),
                    help="receives the signer certificate's text as the cache holds it")
    ap.add_argument("--ca", default=None, help="test authority folder (a temporary one by default)")
    opts = ap.parse_args(argv)
    ca_dir = opts.ca or tempfile.mkdtemp()
    try:
        seeds = Seeds(opts.out)
        corpus, built_docs = document_seeds(seeds, os.path.join(ca_dir, "ca"))
        payload_seeds(seeds, built_docs)
        inflate_seeds(seeds)
        qr_image_seeds(seeds)
        certificate_seeds(seeds, corpus)
        cert_text = cert_response_seeds(seeds, corpus)
        cache_seeds(seeds, cert_text)
        # The certificate that verifyCached_fuzz puts into its cache: the signer of the documents.
        with open(opts.signer, "w") as f:
            f.write(cert_text)
    finally:
        if not opts.ca:
            shutil.rmtree(ca_dir)
    for target, n in sorted(seeds.count.items()):
        print("%-24s %d" % (target, n))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
