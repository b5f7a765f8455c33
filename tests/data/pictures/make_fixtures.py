#!/usr/bin/env python3
"""Makes the small picture files the imaging tests read.

Each picture is split down the middle, red on the left and blue on the right
(white and black, or light and dark grey, where the format has no colour), so
that a test can check where the colours land. Each format has its own size, so
that swapped or borrowed dimensions show. Run it in this folder; it needs
ImageMagick's convert. The metafile and the camera raw (DNG) file are written
byte by byte, as ImageMagick writes neither.
"""
import struct
import subprocess


def halves(width, height, left="red", right="blue"):
    return ["-size", f"{width}x{height}", f"xc:{left}", "-fill", right,
            "-draw", f"rectangle {width // 2},0 {width - 1},{height - 1}"]


def convert(args, out):
    # No time stamps in the files, so that making them again changes nothing.
    subprocess.run(["convert", *args, "-define", "png:exclude-chunks=date,time", "+set", "date:create",
                    "+set", "date:modify", out], check=True)


def add_exif_orientation(source, target, orientation):
    """A copy of a JPEG with an EXIF block whose orientation asks for a turn."""
    tiff = b"II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack("<I", 0)
    payload = b"Exif\0\0" + tiff
    with open(source, "rb") as f:
        jpeg = f.read()
    segment = b"\xFF\xE1" + struct.pack(">H", len(payload) + 2) + payload
    with open(target, "wb") as f:
        f.write(jpeg[:2] + segment + jpeg[2:])


def make_raster_files():
    convert(halves(40, 30) + ["-quality", "90"], "sample.jpg")
    convert(halves(40, 30) + ["-colorspace", "CMYK", "-quality", "90"], "sample-cmyk.jpg")
    add_exif_orientation("sample.jpg", "sample-rotated.jpg", 6)
    # Two pages of different sizes: the first one counts.
    convert(halves(41, 31) + ["(", *halves(82, 62, "green", "yellow"), ")", "-depth", "8", "-alpha", "off",
             "-compress", "lzw"], "sample.tif")
    # 16-bit RGBA, transparent on the left.
    convert(halves(41, 31, "none", "blue") + ["-depth", "16", "-compress", "zip"], "sample-16bit.tif")
    convert(halves(41, 31) + ["-colorspace", "CMYK", "-compress", "lzw"], "sample-cmyk.tif")
    # Two frames; the second is green all over.
    convert(["-delay", "10", "(", *halves(42, 32), ")", "(", "-size", "42x32", "xc:lime", ")"], "sample.gif")
    convert(halves(43, 33), "sample.pcx")
    convert(halves(44, 34) + ["-type", "TrueColor"], "BMP3:sample.bmp")
    # A run-length encoded bitmap, the dialog's .rle.
    convert(halves(54, 43) + ["-type", "Palette", "-compress", "RLE"], "BMP3:sample.rle")
    # RGBA, transparent on the left: the thumbnail shows white there.
    convert(halves(45, 35, "none", "blue"), "PNG32:sample.png")
    convert(halves(45, 35), "PNG8:sample-palette.png")
    convert(halves(45, 35, "gray80", "gray20") + ["-colorspace", "Gray", "-depth", "16",
                                                  "-define", "png:bit-depth=16"], "PNG:sample-grey16.png")
    convert(halves(46, 36) + ["-type", "TrueColor", "-alpha", "off"], "sample.tga")
    convert(halves(47, 37) + ["-depth", "8"], "sample.ppm")
    convert(halves(48, 38, "gray80", "gray20") + ["-depth", "8"], "sample.pgm")
    convert(halves(49, 39, "white", "black"), "sample.pbm")
    convert(halves(50, 40, "white", "black"), "sample.wbmp")
    convert(halves(51, 41) + ["-depth", "8", "-alpha", "off"], "sample.jp2")
    convert(halves(52, 42) + ["-alpha", "off", "-depth", "8"], "sample.psd")


def make_metafile():
    """A placeable metafile: a 1060 x 800 twip frame (53 x 40 pixels at 72
    dots an inch), red on the left, blue on the right."""
    def record(function, *words):
        return struct.pack("<IH", 3 + len(words), function) + struct.pack(f"<{len(words)}H", *words)

    def brush(rgb):  # CreateBrushIndirect: solid style, COLORREF, no hatch
        colorref = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16)
        return record(0x02FC, 0, colorref & 0xFFFF, colorref >> 16, 0)

    body = b"".join([
        record(0x020B, 0, 0),          # SetWindowOrg(y, x)
        record(0x020C, 800, 1060),     # SetWindowExt(y, x)
        brush((255, 0, 0)),
        record(0x012D, 0),             # SelectObject(brush 0)
        record(0x041B, 800, 530, 0, 0),    # Rectangle(bottom, right, top, left)
        record(0x01F0, 0),             # DeleteObject(0)
        brush((0, 0, 255)),
        record(0x012D, 0),
        record(0x041B, 800, 1060, 0, 530),
        record(0x01F0, 0),
        record(0x0000),                # end of file
    ])
    total_words = (18 + len(body)) // 2
    meta_header = struct.pack("<HHHIHIH", 1, 9, 0x0300, total_words, 1, 7, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1060, 800, 1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= word
    with open("sample.wmf", "wb") as f:
        f.write(placeable + struct.pack("<H", checksum) + meta_header + body)


def make_dng():
    """A minimal camera raw file (DNG): 64 x 48 16-bit Bayer samples (RGGB),
    red on the left, blue on the right."""
    width, height = 64, 48
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            red_site = y % 2 == 0 and x % 2 == 0
            blue_site = y % 2 == 1 and x % 2 == 1
            left = x < width // 2
            bright = (red_site and left) or (blue_site and not left)
            pixels += struct.pack("<H", 60000 if bright else 2000)

    SHORT, LONG, ASCII, BYTE, RATIONAL, SRATIONAL = 3, 4, 2, 1, 5, 10
    entries = []  # (tag, type, count, payload bytes)

    def add(tag, kind, values):
        if kind == ASCII:
            payload = values.encode() + b"\0"
            count = len(payload)
        elif kind in (RATIONAL, SRATIONAL):
            fmt = "<II" if kind == RATIONAL else "<ii"
            payload = b"".join(struct.pack(fmt, n, d) for n, d in values)
            count = len(values)
        else:
            fmt = {SHORT: "<H", LONG: "<I", BYTE: "<B"}[kind]
            payload = b"".join(struct.pack(fmt, v) for v in values)
            count = len(values)
        entries.append((tag, kind, count, payload))

    add(254, LONG, [0])
    add(256, LONG, [width])
    add(257, LONG, [height])
    add(258, SHORT, [16])
    add(259, SHORT, [1])
    add(262, SHORT, [32803])            # colour filter array
    add(271, ASCII, "Quillmoor")
    add(272, ASCII, "Fixture")
    add(273, LONG, [0])                 # strip offset, patched below
    add(274, SHORT, [1])
    add(277, SHORT, [1])
    add(278, LONG, [height])
    add(279, LONG, [len(pixels)])
    add(284, SHORT, [1])
    add(33421, SHORT, [2, 2])
    add(33422, BYTE, [0, 1, 1, 2])
    add(50706, BYTE, [1, 4, 0, 0])
    add(50707, BYTE, [1, 1, 0, 0])
    add(50708, ASCII, "Quillmoor Fixture")
    add(50717, LONG, [65535])
    add(50721, SRATIONAL, [(3240, 1000), (-1537, 1000), (-499, 1000),
                           (-969, 1000), (1876, 1000), (42, 1000),
                           (56, 1000), (-204, 1000), (1057, 1000)])
    add(50728, RATIONAL, [(1, 1), (1, 1), (1, 1)])
    add(50778, SHORT, [21])
    entries.sort()

    ifd_offset = 8
    ifd_size = 2 + 12 * len(entries) + 4
    extra_offset = ifd_offset + ifd_size
    extra = bytearray()
    strip_offset_slot = None
    ifd = bytearray(struct.pack("<H", len(entries)))
    for tag, kind, count, payload in entries:
        if len(payload) <= 4:
            value = payload.ljust(4, b"\0")
            if tag == 273:
                strip_offset_slot = len(ifd) + 8
        else:
            value = struct.pack("<I", extra_offset + len(extra))
            extra += payload
            if len(extra) % 2:
                extra += b"\0"
        ifd += struct.pack("<HHI", tag, kind, count) + value
    ifd += struct.pack("<I", 0)
    data_offset = extra_offset + len(extra)
    struct.pack_into("<I", ifd, strip_offset_slot, data_offset)
    with open("sample.dng", "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", ifd_offset) + ifd + extra + pixels)


if __name__ == "__main__":
    make_raster_files()
    make_metafile()
    make_dng()
