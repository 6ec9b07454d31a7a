#!/usr/bin/python3
"""Writer of KIVO test documents: PDF files in the producer's compact layout.

The documents it writes are what the reader accepts: every dictionary entry of an image object follows the
previous one directly, values are names (/X), numbers and references (a blank, then the text), literal
strings, nested dictionaries and name arrays; the trailer carries /Size, /Root, /Info, /ID as two hex
strings written back to back and /Encrypt as an indirect reference with a one-digit generation; the
/Encrypt dictionary writes each key, one blank and the value, /O and /U as literal strings each followed
directly by the next key. A classic cross-reference table makes the files valid for qpdf and poppler.

Encryption uses the standard security handler and is computed here, without any project code:
revision 2 (RC4, 40-bit key), revision 3 (RC4, 128-bit key) or revision 4 (crypt filter /StdCF with the
method /AESV2, 128-bit key), with a user and an owner password (either may be empty) and, for revision 4,
/EncryptMetadata false on request. Every string and stream of every object except the /Encrypt dictionary
is encrypted with its object key, as a conforming writer does.

The module also computes, independently of the reader, the canonical text of an image object as the
reader sees it (after AESV2 decryption for revision 4) and its attachment digest: the upper-case hex of the
SHA-256 DigestInfo (102 characters).

Values (used in `entries`, a list of (key, value) pairs; keys are str or bytes without the slash):
    Name("DeviceGray")        written /DeviceGray
    Num(120), Num("1 0")      written with one blank before the text: " 120"
    Ref(8)                    written " 8 0 R"
    Str(b"img1")              literal string; the content is the plaintext bytes (str is UTF-8 encoded)
    Str(b"a(b", raw=True)     literal string written as its bytes stand, without escapes, as a producer that
                              does not escape ( ) and backslash writes it (plain documents only)
    Dict([(key, value), ...]) nested dictionary, written <<...>>
    NameArray([Name(..), Num(..), Str(..)])  array that starts with a name: [/Indexed/DeviceRGB 255(...)]
    Array("1 0")              any other array, written [1 0]
    int values are taken as Num, and str or bytes values as Str.

API:
    doc = PdfDocument(encryption=None, seed=1, id_bytes=16)
        encryption: Encryption(revision=2|3|4, user=b"", owner=b"owner", permissions=-3904,
                               encrypt_metadata=True)   (passwords are str or bytes)
        seed: makes the /ID and the AES initialisation vectors reproducible.
        id_bytes: length of the /ID strings (the key derivation hashes the whole first string).
    doc.string_iv = b"16 bytes........"  the AES initialisation vector of every string (None: derived, as for
                                          streams); letters and digits in it stand in the file as written
    num = doc.add_object(entries, stream=None)   any object (a /Length entry is added for a stream);
                                                 returns its object number
    num = doc.add_image(entries, stream)         the same, for an image XObject (Type and Subtype first)
    num = doc.add_qr_image(name, width, height, pixels, as_name=False)
        8-bit grey pixels (bytes of width*height), Flate-compressed; the "QR-Code" entry is the literal
        string (name) or, with as_name, the name /name
    num = doc.add_attach_image(label, width, height, pixels, url=None, smask=None, colorspace=None,
                               unescaped=False, stream_tail=b"")
        grey (or colorspace-given) image with "Attach-Image" (label) and optional "Attach-URL" (url);
        unescaped: label and URL written without escapes (Str raw); stream_tail: bytes written after the
        image's Flate data, which inflation ignores (the stream holds them, the digest covers them);
        smask: grey alpha pixels, written as a separate soft-mask image referenced by /SMask;
        colorspace: any value, for example NameArray([Name("Indexed"), Name("DeviceRGB"), Num(255),
        Str(palette)]) with one byte per pixel
    num = doc.add_update_record(text)             object <</vazivez(text)>> (text: "version,url")
    doc.add_page(image_numbers)                   a page drawing these images (without any call to
                                                  add_page, build() makes one page with every image)
    data = doc.build()                            the whole file as bytes; doc.save(path) writes it
    doc.file_key                                  bytes of the file key (None for a plain document)
    doc.canonical_text(num) -> bytes              canonical text of an object as the reader sees it
    doc.digest_hex(num) -> str                    102-character DigestInfo hex of that text
    canonical_text_of(entries, stream) / digest_hex_of(text)   the same for a plain object
    unescape(bytes), canonicalize(bytes)          the literal-string escape rules of the reader

CLI:
    pdfwriter.py OUT.pdf [--revision R --user PW --owner PW [--no-encrypt-metadata]]
                 [--qr NAME ...] [--attach LABEL ...] [--indexed] [--update TEXT] [--seed N] [--id-bytes N]
                 [--string-iv TEXT16] [--unescaped] [--stream-tail TEXT]
    writes OUT.pdf and prints lines "file_key HEX" (encrypted documents), "object NUM KIND NAME DIGEST"
    (KIND qr or attach; DIGEST the canonical digest of the object) and "update NUM" to standard output.
    --indexed gives the attachment images an indexed colour space with a 768-byte palette.
    --string-iv sets doc.string_iv (16 ASCII characters).
    --unescaped writes the attachment labels and URLs without escapes (plain documents); --stream-tail adds
    TEXT after the Flate data of every attachment image's stream.
"""

import hashlib
import random
import sys
import zlib

from cryptography.hazmat.primitives import padding as _padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
DIGEST_INFO_PREFIX = bytes.fromhex("3031300D060960864801650304020105000420")
PRIVATE_KEYS = (b"Attach-Image", b"Attach-URL", b"QR-Code")


def _b(text):
    return text.encode("utf-8") if isinstance(text, str) else bytes(text)


class Name:
    def __init__(self, name):
        self.name = _b(name)


class Num:
    def __init__(self, text):
        self.text = _b(str(text))


def Ref(num, gen=0):
    return Num("%d %d R" % (num, gen))


class Str:
    def __init__(self, content, raw=False):
        self.content = _b(content)
        self.raw = raw


class Dict:
    def __init__(self, entries):
        self.entries = [(_b(k), _value(v)) for k, v in entries]


class NameArray:
    def __init__(self, items):
        self.items = [_value(v) for v in items]


class Array:
    def __init__(self, inner):
        self.inner = _b(inner)


def _value(v):
    if isinstance(v, int):
        return Num(v)
    if isinstance(v, (str, bytes)):
        return Str(v)
    return v


# ---------------------------------------------------------------------------------------------- ciphers

def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def aes_cbc_encrypt(key, iv, data):
    padder = _padding.PKCS7(128).padder()
    padded = padder.update(data) + padder.finalize()
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return iv + enc.update(padded) + enc.finalize()


def md5(data):
    return hashlib.md5(data).digest()


def pad_password(password):
    return (password + PAD)[:32]


class Encryption:
    """Standard security handler parameters; compute() fills o_entry, u_entry and file_key."""

    def __init__(self, revision=4, user=b"", owner=b"owner", permissions=-3904, encrypt_metadata=True):
        if revision not in (2, 3, 4):
            raise ValueError("revision must be 2, 3 or 4")
        self.revision = revision
        self.user = _b(user)
        self.owner = _b(owner)
        self.permissions = permissions
        self.encrypt_metadata = encrypt_metadata
        self.key_bytes = 5 if revision == 2 else 16
        self.aes = revision == 4
        self.o_entry = self.u_entry = self.file_key = None

    def compute(self, doc_id):
        n = self.key_bytes
        # Owner entry: RC4 of the padded user password under a key from the owner password.
        digest = md5(pad_password(self.owner or self.user))
        if self.revision >= 3:
            for _ in range(50):
                digest = md5(digest)
        okey = digest[:n]
        o_entry = rc4(okey, pad_password(self.user))
        if self.revision >= 3:
            for i in range(1, 20):
                o_entry = rc4(bytes(b ^ i for b in okey), o_entry)
        self.o_entry = o_entry
        # File key from the user password.
        data = pad_password(self.user) + o_entry + (self.permissions & 0xFFFFFFFF).to_bytes(4, "little")
        data += doc_id
        if self.revision == 4 and not self.encrypt_metadata:
            data += b"\xff\xff\xff\xff"
        digest = md5(data)
        if self.revision >= 3:
            for _ in range(50):
                digest = md5(digest[:n])
        self.file_key = digest[:n]
        # User entry.
        if self.revision == 2:
            self.u_entry = rc4(self.file_key, PAD)
        else:
            h = md5(PAD + doc_id)
            for i in range(20):
                h = rc4(bytes(b ^ i for b in self.file_key), h)
            self.u_entry = h + PAD[:16]

    def object_key(self, num, gen=0):
        data = self.file_key + num.to_bytes(4, "little")[:3] + gen.to_bytes(2, "little")
        if self.aes:
            data += b"sAlT"
        return md5(data)[:min(len(self.file_key) + 5, 16)]


# ----------------------------------------------------------------------------------- literal strings

def escape_plain(content):
    """Escape of a plain document's strings: backslash before ( ) and backslash; octal for ] < >."""
    out = bytearray()
    for byte in content:
        if byte in b"()\\":
            out += b"\\" + bytes([byte])
        elif byte in b"]<>":
            out += b"\\%03o" % byte
        else:
            out.append(byte)
    return bytes(out)


def escape_cipher(content):
    """Escape of ciphertext: letters and digits stay, every other byte becomes a three-digit octal escape."""
    out = bytearray()
    for byte in content:
        if chr(byte).isascii() and chr(byte).isalnum():
            out.append(byte)
        else:
            out += b"\\%03o" % byte
    return bytes(out)


# The byte that a backslash and the key byte stand for in a literal string.
SIMPLE_ESCAPES = {ord("("): 0x28, ord(")"): 0x29, ord("\\"): 0x5C, ord("b"): 8, ord("f"): 12, ord("n"): 10,
                  ord("r"): 13, ord("t"): 9}


def unescape(data):
    """PDF literal-string escapes: \\( \\) \\\\ \\b \\f \\n \\r \\t and one to three octal digits."""
    out = bytearray()
    i = 0
    while i < len(data):
        byte = data[i]
        if byte != 0x5C or i + 1 >= len(data):
            out.append(byte)
            i += 1
            continue
        nxt = data[i + 1]
        if nxt in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[nxt])
            i += 2
        elif 0x30 <= nxt <= 0x37:
            j = i + 1
            value = 0
            while j < len(data) and j < i + 4 and 0x30 <= data[j] <= 0x37:
                value = value * 8 + data[j] - 0x30
                j += 1
            out.append(value & 0xFF)
            i = j
        else:
            out.append(byte)
            i += 1
    return bytes(out)


def canonicalize(data):
    """Canonical escape form: simple escapes resolved, other escapes kept, printable bytes copied, every
    other byte b written as 5C, b>>6, (b>>3)&7, b&7 (raw digit values, not ASCII digits)."""
    out = bytearray()
    i = 0
    while i < len(data):
        byte = data[i]
        if byte == 0x5C and i + 1 < len(data) and data[i + 1] in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[data[i + 1]])
            i += 2
            continue
        if 0x20 <= byte <= 0x7E:
            out.append(byte)
        else:
            out += bytes([0x5C, byte >> 6, (byte >> 3) & 7, byte & 7])
        i += 1
    return bytes(out)


def digest_hex_of(text):
    return (DIGEST_INFO_PREFIX + hashlib.sha256(text).digest()).hex().upper()


# -------------------------------------------------------------------------------------------- objects

class _Object:
    def __init__(self, num, entries, stream):
        self.num = num
        self.entries = [(_b(k), _value(v)) for k, v in entries]
        self.stream = stream


class _Writer:
    """Writes the values of one object; encrypts strings with the object's key when there is one."""

    def __init__(self, doc, num):
        self.doc = doc
        self.num = num

    def string(self, content, raw=False):
        if self.doc.encryption is None:
            return b"(" + (content if raw else escape_plain(content)) + b")"
        if raw:
            raise ValueError("unescaped strings are written in plain documents only")
        return b"(" + escape_cipher(self.doc.encrypt_bytes(self.num, content, self.doc.string_iv)) + b")"

    def value(self, v):
        if isinstance(v, Name):
            return b"/" + v.name
        if isinstance(v, Num):
            return b" " + v.text
        if isinstance(v, Str):
            return self.string(v.content, v.raw)
        if isinstance(v, Dict):
            return b"<<" + self.entries(v.entries) + b">>"
        if isinstance(v, NameArray):
            return b"[" + b"".join(self.value(item) for item in v.items) + b"]"
        if isinstance(v, Array):
            return b"[" + v.inner + b"]"
        raise TypeError("unsupported value %r" % (v,))

    def entries(self, entries):
        return b"".join(b"/" + k + self.value(v) for k, v in entries)


class _ReaderView:
    """Stored forms and canonical text of an object as the reader computes them."""

    def __init__(self, doc, obj):
        self.doc = doc
        self.obj = obj
        self.writer = _Writer(doc, obj.num)
        enc = doc.encryption
        self.encrypted = enc is not None
        self.aes = self.encrypted and enc.aes

    def plaintext(self, content):
        return content if self.aes else b""

    def top_level(self, key, v):
        if isinstance(v, Str) and self.encrypted and key in PRIVATE_KEYS:
            return b"(" + self.plaintext(v.content) + b")"
        if isinstance(v, Dict):
            return b"<<" + self.nested_entries(v.entries) + b">>"
        written = self.writer.value(v)
        if isinstance(v, NameArray):
            if not self.encrypted:
                return canonicalize(written)
            stored = unescape(written)
            if key == b"ColorSpace":
                stored = self.colorspace(v, stored)
            return stored
        if isinstance(v, Array):
            return self.until_slash(written[1:])
        return written

    def colorspace(self, v, stored):
        text = stored.split(b"\0")[0]
        f = text.find(b"255(")
        if f < 0:
            return stored
        palette = [item.content for item in v.items if isinstance(item, Str)]
        plain = self.plaintext(palette[0]) if palette else b""
        return canonicalize(stored[:f + 4] + plain + b")]")

    @staticmethod
    def until_slash(text):
        for i, byte in enumerate(text):
            if byte in b"/>":
                return text[:i]
        return text

    def nested_entries(self, entries):
        texts = {}
        for key, v in entries:
            if isinstance(v, Dict):
                texts[key] = b"/" + key + b"<<" + self.nested_entries(v.entries) + b">>"
                continue
            written = self.writer.value(v)
            if isinstance(v, NameArray):
                texts[key] = written
            elif isinstance(v, Array):
                texts[key] = b"/" + key + self.until_slash(written)
            else:
                texts[key] = b"/" + key + written
        return b"".join(texts[k] for k in sorted(texts))

    def canonical_text(self):
        stored = {}
        for key, v in self.obj.entries:
            stored[key] = self.top_level(key, v)
        stream = self.obj.stream or b""
        if self.encrypted:
            stream = self.plaintext(stream)  # decryption sets /Length in every object
            stored[b"Length"] = b" %d" % len(stream)
        elif self.obj.stream is not None:
            stored[b"Length"] = b" %d" % len(stream)
        body = b"".join(b"/" + k + stored[k] for k in sorted(stored) if k != b"SMask")
        return b"obj\n<<" + body + b">>stream\n" + stream + b"\nendstream\nobj"


def canonical_text_of(entries, stream):
    """Canonical text of an object of a plain document (entries without /Length; it is added)."""
    doc = PdfDocument()
    return _ReaderView(doc, _Object(0, entries, stream)).canonical_text()


class PdfDocument:
    def __init__(self, encryption=None, seed=1, id_bytes=16):
        self.encryption = encryption
        self.rng = random.Random(seed)
        self.doc_id = self.rng.randbytes(id_bytes)
        self.objects = {}
        self.pages = []
        self.next_num = 5  # 1 catalog, 2 page tree; 3 and 4 stay free for a default page
        self.file_key = None
        self.string_iv = None
        if encryption is not None:
            encryption.compute(self.doc_id)
            self.file_key = encryption.file_key

    # -- building blocks
    def encrypt_bytes(self, num, data, iv=None):
        enc = self.encryption
        key = enc.object_key(num)
        if enc.aes:
            # A deterministic initialisation vector keeps repeated builds and the reader's view identical.
            iv = iv or md5(b"iv" + self.doc_id + num.to_bytes(4, "little") + data)
            return aes_cbc_encrypt(key, iv, data)
        return rc4(key, data)

    def _new_num(self):
        num = self.next_num
        self.next_num += 1
        return num

    def add_object(self, entries, stream=None):
        num = self._new_num()
        self.objects[num] = _Object(num, entries, stream)
        return num

    def add_image(self, entries, stream):
        return self.add_object([("Type", Name("XObject")), ("Subtype", Name("Image"))] + list(entries), stream)

    def add_qr_image(self, name, width, height, pixels, as_name=False):
        label = Name(name) if as_name else Str(name)
        return self.add_image([("Width", width), ("Height", height), ("ColorSpace", Name("DeviceGray")),
                               ("BitsPerComponent", 8), ("Filter", Name("FlateDecode")),
                               ("QR-Code", label)], zlib.compress(bytes(pixels)))

    def add_attach_image(self, label, width, height, pixels, url=None, smask=None, colorspace=None,
                         unescaped=False, stream_tail=b""):
        entries = [("Width", width), ("Height", height),
                   ("ColorSpace", colorspace if colorspace is not None else Name("DeviceGray")),
                   ("BitsPerComponent", 8), ("Filter", NameArray([Name("FlateDecode")])),
                   ("DecodeParms", Dict([("Predictor", 1), ("Columns", width)])),
                   ("Attach-Image", Str(label, raw=unescaped))]
        if url is not None:
            entries.append(("Attach-URL", Str(url, raw=unescaped)))
        if smask is not None:
            mask = self.add_image([("Width", width), ("Height", height), ("ColorSpace", Name("DeviceGray")),
                                   ("BitsPerComponent", 8), ("Filter", Name("FlateDecode"))],
                                  zlib.compress(bytes(smask)))
            entries.append(("SMask", Ref(mask)))
        return self.add_image(entries, zlib.compress(bytes(pixels)) + bytes(stream_tail))

    def add_update_record(self, text):
        return self.add_object([("vazivez", Str(text))])

    def add_page(self, image_numbers):
        self.pages.append(list(image_numbers))

    # -- reader's view
    def canonical_text(self, num):
        return _ReaderView(self, self.objects[num]).canonical_text()

    def digest_hex(self, num):
        return digest_hex_of(self.canonical_text(num))

    # -- output
    def _object_bytes(self, obj):
        w = _Writer(self, obj.num)
        entries = list(obj.entries)
        stream = obj.stream
        if stream is not None and self.encryption is not None:
            stream = self.encrypt_bytes(obj.num, stream)
        if stream is not None:
            entries.append((b"Length", Num(len(stream))))
        out = b"%d 0 obj\n<<" % obj.num + w.entries(entries) + b">>\n"
        if stream is not None:
            out += b"stream\n" + stream + b"\nendstream\n"
        return out + b"endobj\n"

    def _page_objects(self):
        pages = self.pages or [sorted(n for n, o in self.objects.items() if o.stream is not None)]
        result = []
        for images in pages:
            page_num = self._new_num() if result or self.pages else 3
            content_num = self._new_num() if result or self.pages else 4
            ops = b""
            for i, num in enumerate(images):
                x, y = 40 + (i % 4) * 130, 700 - (i // 4) * 130
                ops += b"q 120 0 0 120 %d %d cm /Im%d Do Q\n" % (x, y, num)
            xobjects = [(b"Im%d" % n, Ref(n)) for n in images]
            self.objects[content_num] = _Object(content_num, [], ops)
            self.objects[page_num] = _Object(page_num, [
                ("Type", Name("Page")), ("Parent", Ref(2)), ("MediaBox", Array("0 0 595 842")),
                ("Resources", Dict([("XObject", Dict(xobjects))])), ("Contents", Ref(content_num))], None)
            result.append(page_num)
        return result

    def build(self):
        saved = (dict(self.objects), self.next_num)
        page_nums = self._page_objects()
        self.objects[1] = _Object(1, [("Type", Name("Catalog")), ("Pages", Ref(2))], None)
        kids = Array(" ".join("%d 0 R" % n for n in page_nums))
        self.objects[2] = _Object(2, [("Type", Name("Pages")), ("Kids", kids), ("Count", len(page_nums))], None)
        info_num = self._new_num()
        self.objects[info_num] = _Object(info_num, [("Producer", Str("KIVO test kit"))], None)
        size = self.next_num + (1 if self.encryption else 0)
        out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for num in sorted(self.objects):
            offsets[num] = len(out)
            out += self._object_bytes(self.objects[num])
        trailer = b"/Size %d/Root 1 0 R/Info %d 0 R/ID [<%s><%s>]" % (
            size, info_num, self.doc_id.hex().upper().encode(), self.doc_id.hex().upper().encode())
        if self.encryption is not None:
            enc_num = size - 1
            offsets[enc_num] = len(out)
            out += b"%d 0 obj\n<<" % enc_num + self._encrypt_dict() + b">>\nendobj\n"
            trailer += b"/Encrypt %d 0 R" % enc_num
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for num in range(1, size):
            if num in offsets:
                out += b"%010d 00000 n \n" % offsets[num]
            else:
                out += b"0000000000 65535 f \n"
        out += b"trailer\n<<" + trailer + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
        self.objects, self.next_num = saved
        return bytes(out)

    def _encrypt_dict(self):
        enc = self.encryption
        version = {2: 1, 3: 2, 4: 4}[enc.revision]
        out = b"/Filter /Standard/V %d/R %d" % (version, enc.revision)
        if enc.revision == 4:
            out += (b"/CF <</StdCF <</AuthEvent /DocOpen/CFM /AESV2/Length 16>>>>"
                    b"/StmF /StdCF/StrF /StdCF")
        out += b"/Length %d" % (enc.key_bytes * 8)
        out += b"/O (" + escape_cipher(enc.o_entry) + b")/U (" + escape_cipher(enc.u_entry) + b")"
        out += b"/P %d" % enc.permissions
        if enc.revision == 4 and not enc.encrypt_metadata:
            out += b"/EncryptMetadata false"
        return out

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.build())


# ------------------------------------------------------------------------------------------------- CLI

def _grey_pattern(width, height, seed):
    rng = random.Random(seed)
    return bytes(rng.choice((0, 255)) for _ in range(width * height))


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description="Write a KIVO test document.")
    parser.add_argument("out")
    parser.add_argument("--revision", type=int, choices=(2, 3, 4))
    parser.add_argument("--user", default="")
    parser.add_argument("--owner", default="owner")
    parser.add_argument("--no-encrypt-metadata", action="store_true")
    parser.add_argument("--qr", action="append", default=[])
    parser.add_argument("--attach", action="append", default=[])
    parser.add_argument("--indexed", action="store_true",
                        help="attachment images use an indexed colour space with a 768-byte palette")
    parser.add_argument("--update")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--id-bytes", type=int, default=16, help="length of the /ID strings")
    parser.add_argument("--string-iv", help="AES initialisation vector of every string (16 characters)")
    parser.add_argument("--unescaped", action="store_true", help="attachment labels and URLs without escapes")
    parser.add_argument("--stream-tail", default="", help="text after the Flate data of every attachment image")
    args = parser.parse_args(argv)
    enc = None
    if args.revision:
        enc = Encryption(args.revision, args.user, args.owner, encrypt_metadata=not args.no_encrypt_metadata)
    doc = PdfDocument(enc, seed=args.seed, id_bytes=args.id_bytes)
    if args.string_iv:
        doc.string_iv = args.string_iv.encode("ascii")
        if len(doc.string_iv) != 16:
            parser.error("--string-iv takes 16 characters")
    lines = []
    for i, name in enumerate(args.qr):
        num = doc.add_qr_image(name, 21, 21, _grey_pattern(21, 21, i))
        lines.append("object %d qr %s %s" % (num, name, doc.digest_hex(num)))
    for i, label in enumerate(args.attach):
        colorspace = None
        if args.indexed:
            palette = bytes(range(256)) + bytes(reversed(range(256))) + bytes(range(256))
            colorspace = NameArray([Name("Indexed"), Name("DeviceRGB"), Num(255), Str(palette)])
        num = doc.add_attach_image(label, 8, 8, _grey_pattern(8, 8, 100 + i), url="https://example.com/" + label,
                                   smask=bytes(range(64)), colorspace=colorspace, unescaped=args.unescaped,
                                   stream_tail=args.stream_tail.encode("utf-8"))
        lines.append("object %d attach %s %s" % (num, label, doc.digest_hex(num)))
    if args.update:
        lines.append("update %d" % doc.add_update_record(args.update))
    doc.save(args.out)
    if doc.file_key is not None:
        print("file_key " + doc.file_key.hex().upper())
    for line in lines:
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
