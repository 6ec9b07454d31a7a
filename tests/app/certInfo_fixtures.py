#!/usr/bin/python3
"""Fixtures for the signature-information sheet tests.

    certInfo_fixtures.py OUTDIR documents
        OUTDIR/kinds.pdf   five pages signed by the test authority (they verify): signature kinds 0x50,
                           0xB0, a page without QR code, 0x30 and 0x10
        OUTDIR/failed.pdf  five pages that do not verify: four whose authority signature is damaged,
                           and one of signature kind 0
        OUTDIR/expected.txt  key=value lines: what the sheet must show, computed here with
                           python3-cryptography
    certInfo_fixtures.py OUTDIR certificates
        OUTDIR/<name>.der  certificates with chosen names, serial numbers and end dates
        OUTDIR/expected.txt

The signer certificate goes to OUTDIR/certs/signer.pem for the local certificate service. Test tooling
only; it never calls the project's C++ code.
"""

import datetime
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testkit"))
sys.path.insert(0, HERE)

from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import rsa  # noqa: E402
from cryptography.x509.oid import NameOID  # noqa: E402

import kivo_ca  # noqa: E402
import kivo_producer as kp  # noqa: E402
import kivo_samples  # noqa: E402

USER_TIME_MS = 1700000000000      # 2023-11-14 22:13:20 UTC
AP_TIME_MS = 1600000000123        # 2020-09-13 12:26:40 UTC
COUNTER_TIME_MS = 0               # 1970-01-01 00:00:00 UTC
CA_TIME_MS = 1717171717171        # 2024-05-31 16:08:37 UTC
PARTY_SERIAL = 0x80AB0001         # top bit set: DER keeps a leading 00 octet
PARTY_CN = "Page User"


def cn_text(name):
    return "".join(a.value.upper() for a in name.get_attributes_for_oid(NameOID.COMMON_NAME))


def utc_text(when):
    return when.strftime("%Y/%m/%d/ %H:%M:%S")


def not_after(cert):
    return cert.not_valid_after_utc if hasattr(cert, "not_valid_after_utc") else cert.not_valid_after


def describe(lines, prefix, cert):
    der = cert.public_bytes(serialization.Encoding.DER)
    lines.append("%s.subject=%s" % (prefix, cn_text(cert.subject)))
    lines.append("%s.issuer=%s" % (prefix, cn_text(cert.issuer)))
    serial = kivo_ca.serial_bytes(cert.serial_number).hex().upper()
    lines.append("%s.serial=%s" % (prefix, serial))
    # DER puts a 00 octet before a first octet whose top bit is set.
    lines.append("%s.derSerial=%s" % (prefix, serial if cert.serial_number.bit_length() % 8 else "00" + serial))
    lines.append("%s.notAfter=%s" % (prefix, utc_text(not_after(cert))))
    lines.append("%s.derHex=%s" % (prefix, der.hex().upper()))


def write_expected(out, lines):
    with open(os.path.join(out, "expected.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def record(ms, cert=None, issuer=None, serial=None):
    return kp.SignRecord(signing_time_ms=ms, issuer=issuer, serial=serial, certificate=cert)


def documents(out):
    signer = kivo_samples.make_authority(out)
    authority = kivo_ca.TestCA.load(os.path.join(out, "ca"))
    party = authority.issue(PARTY_SERIAL, cn=PARTY_CN)
    party_der = party.cert_der

    def ca():
        return record(CA_TIME_MS, issuer=signer.issuer, serial=signer.serial_bytes)

    def page(kind, **records):
        records["ca"] = records.get("ca") or ca()
        return kp.Page(sign_kind=kind, records=records)

    kinds = [
        page(0x50, user=record(USER_TIME_MS, party_der, party.issuer, party.serial_bytes)),
        page(0xB0, ap=record(AP_TIME_MS, None, "O=Org,CN=AP Issuer", bytes.fromhex("0A0B0C")),
             apCounter=record(COUNTER_TIME_MS, party_der, party.issuer, party.serial_bytes)),
        kp.Page(no_qr=True),
        page(0x30, apCounter=record(COUNTER_TIME_MS, party_der, party.issuer, party.serial_bytes)),
        page(0x10),
    ]
    kp.write_document(os.path.join(out, "kinds.pdf"), kp.Document(
        pages=kinds, qr_per_page=2, signer=kivo_ca.PageSigner(signer)))

    failed = [
        page(0x10, ca=record(CA_TIME_MS, issuer="O=Org, CN=Root CA", serial=signer.serial_bytes)),
        page(0x10, ca=record(CA_TIME_MS, issuer="CN=Root CA,O=Org", serial=bytes.fromhex("010203"))),
        page(0x50, user=record(USER_TIME_MS, party_der, party.issuer, party.serial_bytes)),
        page(0x10, ca=record(CA_TIME_MS, signer.cert_der, signer.issuer, signer.serial_bytes)),
        page(0x00),  # signature kind 0: the authority's check refuses the page
    ]
    kp.write_document(os.path.join(out, "failed.pdf"), kp.Document(
        pages=failed, signer=kivo_ca.PageSigner(signer, tamper=kivo_samples.damage_ca)))

    lines = []
    describe(lines, "signer", signer.cert)
    describe(lines, "party", party.cert)
    write_expected(out, lines)


def make_cert(attributes, serial, end, issuer_cn="Root CA", extension_size=0):
    key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    subject = x509.Name([x509.NameAttribute(oid, value, _validate=False) for oid, value in attributes])
    issuer = x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Org"),
                        x509.NameAttribute(NameOID.COMMON_NAME, issuer_cn)])
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
               .public_key(key.public_key()).serial_number(serial)
               .not_valid_before(datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc))
               .not_valid_after(end))
    if extension_size:
        builder = builder.add_extension(x509.UnrecognizedExtension(
            x509.ObjectIdentifier("1.3.6.1.4.1.99999.1"), b"\x04\x82" + extension_size.to_bytes(2, "big")
            + b"\x5a" * extension_size), critical=False)
    return builder.sign(key, hashes.SHA256())


def certificates(out):
    utc = datetime.timezone.utc
    cn = NameOID.COMMON_NAME
    org = NameOID.ORGANIZATION_NAME
    made = {
        "dec31": make_cert([(org, "Org"), (cn, "Alice")], 0x1234, datetime.datetime(2030, 12, 31, 23, 59, 59,
                                                                                  tzinfo=utc)),
        "jan31": make_cert([(cn, "Bob")], 0x01, datetime.datetime(2031, 1, 31, 8, 5, 9, tzinfo=utc)),
        "unicode": make_cert([(cn, "王小明")], 0x7F, datetime.datetime(2030, 6, 1, tzinfo=utc)),
        "highSerial": make_cert([(cn, "Carol")], 0x80112233, datetime.datetime(2030, 6, 1, tzinfo=utc)),
        "twoNames": make_cert([(cn, "First"), (org, "Org"), (cn, "Second")], 0x42,
                              datetime.datetime(2030, 6, 1, tzinfo=utc)),
        # GeneralizedTime end of validity (after 2049).
        "year2060": make_cert([(cn, "Dave")], 0x43, datetime.datetime(2060, 2, 29, 1, 2, 3, tzinfo=utc)),
        # Common names of 482 bytes in all: with "簽署單位: " and a line end they fill 498 bytes, so the
        # signature text's cut at 499 bytes falls inside the next line's first character.
        "longNames": make_cert([(cn, "N%02d" % i + "x" * 57) for i in range(8)] + [(cn, "ZZ")], 0x44,
                               datetime.datetime(2030, 6, 1, tzinfo=utc)),
        # Names whose one-line form exceeds 1,024 bytes.
        "hugeName": make_cert([(NameOID.ORGANIZATIONAL_UNIT_NAME, "U%02d" % i + "y" * 60) for i in range(20)]
                              + [(cn, "Last")], 0x45, datetime.datetime(2030, 6, 1, tzinfo=utc)),
        # More than 2,982 bytes of DER: its PEM text exceeds 4,096 bytes.
        "big": make_cert([(cn, "Big")], 0x46, datetime.datetime(2030, 6, 1, tzinfo=utc), extension_size=3000),
    }
    lines = []
    for name, cert in made.items():
        der = cert.public_bytes(serialization.Encoding.DER)
        with open(os.path.join(out, name + ".der"), "wb") as f:
            f.write(der)
        lines.append("%s.size=%d" % (name, len(der)))
        describe(lines, name, cert)
    write_expected(out, lines)


def main(argv):
    out, what = argv[1], argv[2]
    os.makedirs(out, exist_ok=True)
    {"documents": documents, "certificates": certificates}[what](out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
