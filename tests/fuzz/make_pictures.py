#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Pictures for the fuzz corpus and the bomb checks, built by hand so that every checksum is
valid even where the header lies: most mutated PNGs die at libpng's CRC check, these reach
further.

  make_pictures.py corpus DIR               seed pictures (small, a few kB in all)
  make_pictures.py args DIR                 seed command lines for the renderer's parser
  make_pictures.py bomb W H BITS TYPE OUT   a PNG of W x H that really decodes to that size
                                            (TYPE: PNG colour type, 0 grey .. 6 RGBA)
"""
import shutil
import struct
import subprocess
import sys
import zlib
from pathlib import Path


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, bits, colour, idat: bytes, extra=b"") -> bytes:
    ihdr = struct.pack(">IIBBBBB", width, height, bits, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def channels(colour):
    return {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]


def rows(width, height, bits, colour, fill=0):
    row_bytes = (width * channels(colour) * bits + 7) // 8
    return b"".join(b"\0" + bytes([(fill + y * 37 + x) & 0xFF for x in range(row_bytes)])
                    for y in range(height))


def honest(width, height, bits=8, colour=2, extra=b""):
    return png(width, height, bits, colour, zlib.compress(rows(width, height, bits, colour)), extra)


def bmp(width, height, bits=24, claimed=None):
    cw, ch = claimed or (width, height)
    row = ((width * bits // 8) + 3) & ~3
    pixels = bytes((i * 7) & 0xFF for i in range(row * height))
    info = struct.pack("<IiiHHIIiiII", 40, cw, ch, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


def tiff(width, height, bits=8, sample_format=1):
    """Little-endian TIFF, one uncompressed grey strip of 16 bytes whatever the size claims."""
    entries = [(256, 4, width), (257, 4, height), (258, 3, bits), (259, 3, 1), (262, 3, 1), (273, 4, 8),
               (277, 3, 1), (278, 4, height), (279, 4, 16), (339, 3, sample_format)]
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", t, k, 1, v) for t, k, v in entries)
    return b"II*\0" + struct.pack("<I", 24) + bytes(16) + ifd + bytes(4)


def exr(width, height):
    def attr(name, kind, value):
        return name + b"\0" + kind + b"\0" + struct.pack("<I", len(value)) + value
    channels = b"".join(c + b"\0" + struct.pack("<iBBBBii", 2, 0, 0, 0, 0, 1, 1) for c in (b"B", b"G", b"R")) + b"\0"
    window = struct.pack("<4i", 0, 0, width - 1, height - 1)
    return (b"\x76\x2f\x31\x01" + struct.pack("<I", 2) + attr(b"channels", b"chlist", channels) +
            attr(b"compression", b"compression", b"\0") + attr(b"dataWindow", b"box2i", window) +
            attr(b"displayWindow", b"box2i", window) + attr(b"lineOrder", b"lineOrder", b"\0") +
            attr(b"pixelAspectRatio", b"float", struct.pack("<f", 1)) +
            attr(b"screenWindowCenter", b"v2f", bytes(8)) + attr(b"screenWindowWidth", b"float", struct.pack("<f", 1)) +
            b"\0" + bytes(64))


def codestream(width, height):
    siz = struct.pack(">HHIIIIIIIIH", 47, 0, width, height, 0, 0, width, height, 0, 0, 3) + b"\x07\x01\x01" * 3
    return b"\xff\x4f\xff\x51" + siz + b"\xff\xd9"


def jp2(width, height):
    def box(kind, content):
        return struct.pack(">I", 8 + len(content)) + kind + content
    return box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"jp2 \0\0\0\0jp2 ") + box(b"jp2c", codestream(width, height))


def dicom(width, height):
    def element(group, number, vr, value):
        if vr == b"OB":
            return struct.pack("<HH", group, number) + vr + b"\0\0" + struct.pack("<I", len(value)) + value
        return struct.pack("<HH", group, number) + vr + struct.pack("<H", len(value)) + value
    sop, uid = b"1.2.840.10008.5.1.4.1.1.7\0", b"1.2.3.4\0"
    meta = (element(2, 1, b"OB", b"\0\1") + element(2, 2, b"UI", sop) + element(2, 3, b"UI", uid) +
            element(2, 0x10, b"UI", b"1.2.840.10008.1.2.1\0"))
    meta = element(2, 0, b"UL", struct.pack("<I", len(meta))) + meta
    us = lambda v: struct.pack("<H", v)
    data = (element(8, 0x16, b"UI", sop) + element(8, 0x18, b"UI", uid) + element(0x28, 2, b"US", us(1)) +
            element(0x28, 4, b"CS", b"MONOCHROME2 ") + element(0x28, 0x10, b"US", us(height)) +
            element(0x28, 0x11, b"US", us(width)) + element(0x28, 0x100, b"US", us(8)) +
            element(0x28, 0x101, b"US", us(8)) + element(0x28, 0x102, b"US", us(7)) +
            element(0x28, 0x103, b"US", us(0)) + element(0x7fe0, 0x10, b"OB", bytes(width * height)))
    return bytes(128) + b"DICM" + meta + data


def corpus(folder: Path):
    folder.mkdir(parents=True, exist_ok=True)
    small = rows(8, 8, 8, 2)
    seeds = {
        # Honest pictures in each depth and colour type the canvas handles.
        "rgb8.png": honest(8, 8),
        "grey8.png": honest(9, 7, 8, 0),
        "greyalpha8.png": honest(6, 6, 8, 4),
        "rgba8.png": honest(7, 5, 8, 6),
        "rgb16.png": honest(5, 5, 16, 2),
        "grey1.png": honest(17, 3, 1, 0),
        "palette.png": honest(4, 4, 8, 3, chunk(b"PLTE", bytes(range(48)))),
        "tiny.png": honest(1, 1),
        "wide.png": honest(64, 2),
        # Headers that lie, checksums intact: the sizes do not match the data.
        "claims-huge.png": png(20000, 20000, 8, 2, zlib.compress(small)),
        "claims-deep-huge.png": png(32767, 32767, 16, 6, zlib.compress(small)),
        "claims-larger.png": png(16, 16, 8, 2, zlib.compress(small)),
        "claims-smaller.png": png(4, 4, 8, 2, zlib.compress(small)),
        "claims-zero.png": png(0, 8, 8, 2, zlib.compress(small)),
        "bad-depth.png": png(8, 8, 3, 2, zlib.compress(small)),
        "bad-colour.png": png(8, 8, 8, 5, zlib.compress(small)),
        "palette-missing.png": png(8, 8, 8, 3, zlib.compress(rows(8, 8, 8, 3))),
        "idat-not-zlib.png": png(8, 8, 8, 2, b"not zlib at all"),
        "idat-empty.png": png(8, 8, 8, 2, b""),
        "rgb8.bmp": bmp(6, 4),
        "rgba32.bmp": bmp(3, 3, 32),
        "bmp-claims-huge.bmp": bmp(4, 4, 24, (30000, -30000)),
        "pnm-claims-huge.pgm": b"P5\n30000 30000\n255\n" + bytes(64),
        "grey.pgm": b"P5\n# comment\n4 4\n255\n" + bytes(range(16)),
        "rgb.ppm": b"P3\n2 1\n255\n255 0 0 0 255 0\n",
        "float.pfm": b"PF\n1 1\n-1.0\n" + struct.pack("<fff", 0.1, 0.5, 0.9),
        "not-a-picture.txt": b"this is not a picture",
        # The formats whose header is read by hand, each claiming more than any budget.
        "claims-huge.tif": tiff(30000, 30000),
        "float-claims-huge.tif": tiff(16000, 16000, 32, 3),
        "claims-huge.exr": exr(20000, 20000),
        "claims-huge.hdr": b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 20000\n" + bytes(64),
        "claims-huge.j2k": codestream(30000, 30000),
        "claims-huge.jp2": jp2(30000, 30000),
        "claims-huge.ras": struct.pack(">8I", 0x59a66a95, 30000, 30000, 8, 0, 1, 0, 0) + bytes(64),
        "claims-huge.pam": b"P7\nWIDTH 30000\nHEIGHT 30000\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + bytes(64),
        "grey.dcm": dicom(4, 4),
    }
    for name, data in seeds.items():
        (folder / name).write_bytes(data)
    # JPEG and WebP need an encoder: ImageMagick's, when it is there.
    if shutil.which("convert"):
        for ext in ("jpg", "webp"):
            subprocess.run(["convert", str(folder / "rgb8.png"), str(folder / f"rgb8.{ext}")], check=True)
        # Honest pictures for the decoders behind the headers read by hand, where it writes them.
        for ext in ("tif", "hdr", "pam", "ras", "exr", "jp2"):
            subprocess.run(["convert", str(folder / "rgb8.png"), str(folder / f"rgb8.{ext}")],
                           stderr=subprocess.DEVNULL, check=False)
        jpeg = bytearray((folder / "rgb8.jpg").read_bytes())
        sof = jpeg.find(b"\xff\xc0")
        if sof > 0:  # baseline frame header: height and width after length and precision
            jpeg[sof + 5:sof + 9] = struct.pack(">HH", 65000, 65000)
            (folder / "jpeg-claims-huge.jpg").write_bytes(bytes(jpeg))


def args(folder: Path):
    folder.mkdir(parents=True, exist_ok=True)
    lines = {
        "steps": ["in.png", "out.png", "--interval", "20", "--shake", "2", "--swirl", "-2",
                  "--noise", "1000", "--ticks", "5", "--passes", "3", "--filter", "unsharp"],
        "strokes": ["in.png", "out.png", "--canvas", "800x600", "--stroke", "0,0:799,599:3,4",
                    "--stroke", "5,5"],
        "budget": ["in.png", "out.png", "--max-pixels", "1000", "--ticks", "999999",
                   "--ticks", "2"],
        "help": ["--filter", "--help", "--help"],
        "bad": ["in.png", "--shake", "99999999999999999999", "--canvas", "0x-1", "\x01\n"],
    }
    for name, line in lines.items():
        (folder / name).write_bytes("\0".join(line).encode())


def bomb(width, height, bits, colour, out: Path):
    row = b"\0" * (1 + (width * channels(colour) * bits + 7) // 8)
    z = zlib.compressobj(9)
    parts = [z.compress(row) for _ in range(height)]
    parts.append(z.flush())
    out.write_bytes(png(width, height, bits, colour, b"".join(parts)))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "corpus":
        corpus(Path(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "args":
        args(Path(sys.argv[2]))
    elif len(sys.argv) == 7 and sys.argv[1] == "bomb":
        w, h, b, t = (int(v) for v in sys.argv[2:6])
        bomb(w, h, b, t, Path(sys.argv[6]))
    else:
        sys.exit(__doc__)
