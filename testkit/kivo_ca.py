#!/usr/bin/env python3
"""Test certification authority for KIVO documents.

Makes an RSA certification authority and signer certificates (python3-cryptography) and signs a page the
way a reader checks it, through the document producer's signer hook (PageSigner; kivo_producer.py builds
the signature records 7F42 user, 7F43 enterprise application, 7F44 countersignature, 7F45 the authority's):

    signed data = 5F 41 33 || digest block || 5F 40 01 || kind byte
                  || whole 7F42 || whole 7F43 || whole 7F44   (each only when present)
                  || whole 5F51 element of the authority's record
    signature   = RSA PKCS #1 v1.5 over SHA-256 of the UTF-16LE form of Base64(signed data)

The UTF-16LE form of the Base64 text is every ASCII character followed by one zero byte. A second path
signs the same digest with the openssl command line (`openssl pkeyutl -sign`) as an independent oracle.

Used as a module by the document producers of this test kit, or from the command line:
    kivo_ca.py init DIR [--cn NAME]                  new authority in DIR
    kivo_ca.py issue DIR --serial HEX [--cn NAME]    new signer certificate of that authority
"""

import argparse
import base64
import datetime
import hashlib
import math
import os
import random
import subprocess
import sys
import tempfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.x509.oid import NameOID

DEFAULT_CA_CN = "KIVO Test Certification Authority"
DEFAULT_SIGNER_CN = "KIVO Test Page Signer"


# ---------------------------------------------------------------------------------------------------
# Numbers and the digest the authority signs
# ---------------------------------------------------------------------------------------------------

def serial_bytes(serial):
    """Serial number as unsigned big-endian bytes without a leading zero byte."""
    return serial.to_bytes(max(1, (serial.bit_length() + 7) // 8), "big")


def widened_text(data):
    """Base64 text of data widened to UTF-16LE (no byte-order mark)."""
    return base64.b64encode(data).decode("ascii").encode("utf-16-le")


def signed_digest(data):
    return hashlib.sha256(widened_text(data)).digest()


# ---------------------------------------------------------------------------------------------------
# Keys and certificates
# ---------------------------------------------------------------------------------------------------

def _name(cn, org="KIVO Test"):
    return x509.Name([
        x509.NameAttribute(NameOID.COUNTRY_NAME, "TW"),
        x509.NameAttribute(NameOID.ORGANIZATION_NAME, org),
        x509.NameAttribute(NameOID.COMMON_NAME, cn),
    ])


def _new_key(bits, seed=None):
    """A fresh RSA key, or with a seed the same key on every run (see seeded_key)."""
    if seed is not None:
        return seeded_key(seed, bits)
    return rsa.generate_private_key(public_exponent=65537, key_size=bits)


def _small_primes(limit):
    sieve = bytearray([1]) * limit
    sieve[0:2] = b"\0\0"
    for n in range(2, int(limit ** 0.5) + 1):
        if sieve[n]:
            sieve[n * n::n] = bytearray(len(range(n * n, limit, n)))
    return [n for n in range(limit) if sieve[n]]


# One gcd with the product of the primes below 50000 sets aside most composite candidates at once.
_SMALL_PRIME_PRODUCT = math.prod(_small_primes(50000))


def _is_probable_prime(n, rng, rounds=20):
    """Miller-Rabin for the large odd candidates of _seeded_prime (far above the sieve's primes)."""
    if math.gcd(n, _SMALL_PRIME_PRODUCT) != 1:
        return False
    d, r = n - 1, 0
    while d % 2 == 0:
        d, r = d // 2, r + 1
    for _ in range(rounds):
        x = pow(rng.randrange(2, n - 1), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def _seeded_prime(rng, bits):
    while True:
        # The two top bits set make the product of two such primes exactly 2 * bits long.
        candidate = rng.getrandbits(bits) | (3 << (bits - 2)) | 1
        if _is_probable_prime(candidate, rng):
            return candidate


def seeded_key(seed, bits=2048):
    """An RSA key drawn from a pseudo-random generator with this seed: the same seed gives the same key,
    so that the documents signed with it, and their QR images, come out the same on every run."""
    rng = random.Random(seed)
    e = 65537
    while True:
        p = _seeded_prime(rng, bits // 2)
        q = _seeded_prime(rng, bits - bits // 2)
        phi = (p - 1) * (q - 1)
        if p != q and math.gcd(e, phi) == 1:
            break
    d = pow(e, -1, phi)
    public = rsa.RSAPublicNumbers(e, p * q)
    return rsa.RSAPrivateNumbers(p, q, d, rsa.rsa_crt_dmp1(d, p), rsa.rsa_crt_dmq1(d, q),
                                 rsa.rsa_crt_iqmp(p, q), public).private_key()


def _pem_key(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def pem_body(cert):
    """The Base64 lines between the PEM marker lines, joined by line feeds, without a final one."""
    lines = cert.public_bytes(serialization.Encoding.PEM).decode("ascii").strip().split("\n")
    return "\n".join(lines[1:-1])


def issuer_text(name):
    """Issuer as comma-separated key=value items in the certificate's own order (C=..,O=..,CN=..)."""
    parts = []
    for rdn in name.rdns:
        for attr in rdn:
            short = {NameOID.COUNTRY_NAME: "C", NameOID.ORGANIZATION_NAME: "O",
                     NameOID.ORGANIZATIONAL_UNIT_NAME: "OU", NameOID.COMMON_NAME: "CN"}.get(attr.oid)
            parts.append("%s=%s" % (short or attr.oid.dotted_string, attr.value))
    return ",".join(parts)


class Signer:
    """A signer certificate of the authority with its private key."""

    def __init__(self, key, cert, key_path=None, cert_path=None):
        self.key = key
        self.cert = cert
        self.key_path = key_path
        self.cert_path = cert_path

    @property
    def serial(self):
        return self.cert.serial_number

    @property
    def serial_bytes(self):
        return serial_bytes(self.cert.serial_number)

    @property
    def serial_hex(self):
        return self.serial_bytes.hex().upper()

    @property
    def issuer(self):
        return issuer_text(self.cert.issuer)

    @property
    def cert_der(self):
        return self.cert.public_bytes(serialization.Encoding.DER)

    @property
    def pem_body(self):
        return pem_body(self.cert)

    def sign(self, data):
        """PKCS #1 v1.5 signature with SHA-256 over the widened Base64 text of data."""
        return self.key.sign(widened_text(data), padding.PKCS1v15(), hashes.SHA256())

    def sign_with_openssl(self, data):
        """The same signature made by the openssl command line from the digest alone."""
        if not self.key_path:
            raise RuntimeError("signer has no key file")
        with tempfile.TemporaryDirectory() as tmp:
            dpath = os.path.join(tmp, "digest.bin")
            with open(dpath, "wb") as f:
                f.write(signed_digest(data))
            return subprocess.run(
                ["openssl", "pkeyutl", "-sign", "-inkey", self.key_path, "-in", dpath,
                 "-pkeyopt", "digest:sha256", "-pkeyopt", "rsa_padding_mode:pkcs1"],
                check=True, stdout=subprocess.PIPE).stdout

    def sign_raw_digest_info(self, header, digest):
        """Signature whose PKCS #1 block holds header || digest as given (for readers that examine only
        the digest bytes, or to make wrong-length outputs)."""
        n = self.key.private_numbers()
        k = (self.key.key_size + 7) // 8
        t = bytes(header) + bytes(digest)
        em = b"\x00\x01" + b"\xff" * (k - len(t) - 3) + b"\x00" + t
        m = int.from_bytes(em, "big")
        return pow(m, n.d, n.public_numbers.n).to_bytes(k, "big")


class TestCA:
    """A certification authority kept in a folder: ca.key.pem, ca.cert.pem, signer-<HEX>.*.pem."""

    def __init__(self, folder, key, cert):
        self.folder = folder
        self.key = key
        self.cert = cert

    @staticmethod
    def create(folder, cn=DEFAULT_CA_CN, bits=2048, seed=None, now=None):
        """A new authority; with seed and now (a datetime) the same one on every run."""
        os.makedirs(folder, exist_ok=True)
        key = _new_key(bits, seed)
        name = _name(cn)
        now = now or datetime.datetime.now(datetime.timezone.utc)
        cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
                .public_key(key.public_key()).serial_number(0x1001)
                .not_valid_before(now - datetime.timedelta(days=1))
                .not_valid_after(now + datetime.timedelta(days=3650))
                .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
                .sign(key, hashes.SHA256()))
        with open(os.path.join(folder, "ca.key.pem"), "wb") as f:
            f.write(_pem_key(key))
        with open(os.path.join(folder, "ca.cert.pem"), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
        return TestCA(folder, key, cert)

    @staticmethod
    def load(folder):
        with open(os.path.join(folder, "ca.key.pem"), "rb") as f:
            key = serialization.load_pem_private_key(f.read(), None)
        with open(os.path.join(folder, "ca.cert.pem"), "rb") as f:
            cert = x509.load_pem_x509_certificate(f.read())
        return TestCA(folder, key, cert)

    def issue(self, serial, cn=DEFAULT_SIGNER_CN, bits=2048, key=None, seed=None, now=None):
        """A signer certificate with this serial number (an int above 0); with seed and now (a datetime)
        the same one on every run."""
        key = key or _new_key(bits, seed)
        now = now or datetime.datetime.now(datetime.timezone.utc)
        cert = (x509.CertificateBuilder().subject_name(_name(cn)).issuer_name(self.cert.subject)
                .public_key(key.public_key()).serial_number(serial)
                .not_valid_before(now - datetime.timedelta(days=1))
                .not_valid_after(now + datetime.timedelta(days=730))
                .sign(self.key, hashes.SHA256()))
        hexname = serial_bytes(serial).hex().upper()
        key_path = os.path.join(self.folder, "signer-%s.key.pem" % hexname)
        cert_path = os.path.join(self.folder, "signer-%s.cert.pem" % hexname)
        with open(key_path, "wb") as f:
            f.write(_pem_key(key))
        with open(cert_path, "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
        return Signer(key, cert, key_path, cert_path)

    def load_signer(self, serial):
        hexname = serial_bytes(serial).hex().upper()
        key_path = os.path.join(self.folder, "signer-%s.key.pem" % hexname)
        cert_path = os.path.join(self.folder, "signer-%s.cert.pem" % hexname)
        with open(key_path, "rb") as f:
            key = serialization.load_pem_private_key(f.read(), None)
        with open(cert_path, "rb") as f:
            cert = x509.load_pem_x509_certificate(f.read())
        return Signer(key, cert, key_path, cert_path)


# ---------------------------------------------------------------------------------------------------
# The producer's signer hook
# ---------------------------------------------------------------------------------------------------

class PageSigner:
    """Signer callable for a document producer's hook: signer(kind, data, record) -> signature bytes.

    kind "ca": data is the CA-signed data of the page, signed as a reader checks it (with the
    python3-cryptography key, or with `openssl pkeyutl -sign` when use_openssl is set).
    kinds "user", "ap", "apCounter": data is the page's digest block, signed with that party's key (a
    reader never checks these; they only enter the authority's data). A party without a key gets the
    authority's signer key.
    tamper: optional callable(kind, signature) -> signature, applied to every finished signature."""

    def __init__(self, ca_signer, parties=None, use_openssl=False, tamper=None):
        self.ca_signer = ca_signer
        self.parties = parties or {}
        self.use_openssl = use_openssl
        self.tamper = tamper
        self.calls = []

    def __call__(self, kind, data, record=None):
        self.calls.append((kind, bytes(data)))
        if kind == "ca":
            signer = self.ca_signer
            sig = signer.sign_with_openssl(data) if self.use_openssl else signer.sign(data)
        else:
            signer = self.parties.get(kind, self.ca_signer)
            sig = signer.key.sign(bytes(data), padding.PKCS1v15(), hashes.SHA256())
        if self.tamper:
            sig = self.tamper(kind, sig)
        return sig


# ---------------------------------------------------------------------------------------------------
# Command line
# ---------------------------------------------------------------------------------------------------

def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("init")
    p.add_argument("folder")
    p.add_argument("--cn", default=DEFAULT_CA_CN)
    p = sub.add_parser("issue")
    p.add_argument("folder")
    p.add_argument("--serial", required=True, help="hexadecimal serial number")
    p.add_argument("--cn", default=DEFAULT_SIGNER_CN)
    args = ap.parse_args(argv)
    if args.cmd == "init":
        TestCA.create(args.folder, args.cn)
    else:
        signer = TestCA.load(args.folder).issue(int(args.serial, 16), args.cn)
        print(signer.cert_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
