#!/usr/bin/python3
"""QR-code image fixtures: qrencode's symbol rendered as 8-bit grey pixels (0 black, 255 white).

Importable:
    qr_modules(data, mode="auto", level="L", version=None) -> list of rows of bools (True = dark)
    qr_grey(data, mode="auto", level="L", margin=4, module=1, version=None) -> (width, height, grey bytes)
    qr_stream(data, ..., compress="zlib") -> (width, height, compressed grey bytes)

data is bytes, or str (encoded as UTF-8; as Shift_JIS for mode "kanji").
mode: "auto" (qrencode picks numeric / alphanumeric / 8-bit segments), "8bit" (one byte segment for all of
data, zero bytes included) or "kanji" (qrencode's Kanji mode over Shift_JIS input).
margin is the quiet zone in modules, module the pixels per module. Rows run from the top, each row width
bytes from the left, no gaps. compress: "zlib", "gzip" or "none".

Command line (prints "width height" on standard output; for --mode kanji the input file holds UTF-8 text):
    qrimage.py --in DATA_FILE --out STREAM_FILE [--mode auto|8bit|kanji] [--level L|M|Q|H]
               [--margin N] [--module N] [--version N] [--compress zlib|gzip|none]
"""
import argparse
import gzip
import subprocess
import sys
import zlib


def qr_modules(data, mode="auto", level="L", version=None):
    if isinstance(data, str):
        data = data.encode("shift_jis" if mode == "kanji" else "utf-8")
    args = ["qrencode", "-t", "ASCII", "-m", "0", "-l", level, "-o", "-"]
    if mode == "8bit":
        args.append("-8")
    elif mode == "kanji":
        args.append("-k")
    elif mode != "auto":
        raise ValueError("unknown mode " + mode)
    if version is not None:
        args += ["-v", str(version)]
    out = subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout.decode("ascii")
    # Every row is one line, an all-light row included (it is a line of blanks): drop only the line ends.
    lines = out.rstrip("\n").split("\n")
    size = len(lines)
    rows = []
    for line in lines:
        line = line.ljust(2 * size)
        rows.append([line[2 * x] == "#" for x in range(size)])
    return rows


def qr_grey(data, mode="auto", level="L", margin=4, module=1, version=None):
    rows = qr_modules(data, mode, level, version)
    side = (len(rows) + 2 * margin) * module
    blank = bytes([255]) * side
    pixels = bytearray()
    for _ in range(margin * module):
        pixels += blank
    for row in rows:
        line = bytearray([255]) * (margin * module)
        for dark in row:
            line += bytes([0 if dark else 255]) * module
        line += bytearray([255]) * (margin * module)
        for _ in range(module):
            pixels += line
    for _ in range(margin * module):
        pixels += blank
    return side, side, bytes(pixels)


def compress_bytes(raw, compress="zlib"):
    if compress == "zlib":
        return zlib.compress(raw, 9)
    if compress == "gzip":
        return gzip.compress(raw, 9)
    if compress == "none":
        return raw
    raise ValueError("unknown compression " + compress)


def qr_stream(data, mode="auto", level="L", margin=4, module=1, version=None, compress="zlib"):
    width, height, raw = qr_grey(data, mode, level, margin, module, version)
    return width, height, compress_bytes(raw, compress)


def main():
    parser = argparse.ArgumentParser(description="Render a QR code as a grey pixel stream.")
    parser.add_argument("--in", dest="infile", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--mode", default="auto", choices=["auto", "8bit", "kanji"])
    parser.add_argument("--level", default="L", choices=["L", "M", "Q", "H"])
    parser.add_argument("--margin", type=int, default=4)
    parser.add_argument("--module", type=int, default=1)
    parser.add_argument("--version", type=int, default=None)
    parser.add_argument("--compress", default="zlib", choices=["zlib", "gzip", "none"])
    opts = parser.parse_args()
    with open(opts.infile, "rb") as f:
        data = f.read()
    if opts.mode == "kanji":
        data = data.decode("utf-8")  # Kanji mode input is UTF-8 text, handed to qrencode as Shift_JIS
    width, height, stream = qr_stream(data, opts.mode, opts.level, opts.margin, opts.module, opts.version,
                                      opts.compress)
    with open(opts.out, "wb") as f:
        f.write(stream)
    sys.stdout.write("%d %d\n" % (width, height))


if __name__ == "__main__":
    main()
