#!/usr/bin/python3
# PNG files made and checked by implementations other than ours, for the tests: Pillow and pypng (Debian's
# python3-pil and python3-png), and a few lines of zlib below for the filters that neither writes on demand.
#
#   pictures.py samples DIR              every colour type, depth, interlacing and filter, each as NAME.png with
#                                        NAME.rgba: its pixels as pypng decodes them (RGBA, 16 bits a channel,
#                                        big-endian, rows from the top)
#   pictures.py edit IN OUT STEP ARG...  writes IN changed by one STEP, as an image editor would (see `steps`)
#   pictures.py check PNG BIN BPP        checks that PNG is BIN's tiles as an indexed sheet of greys
#   pictures.py palette PNG RRGGBB,...  checks that PNG is indexed and its palette starts with exactly those colours
#   pictures.py claims OUT WIDTH HEIGHT BYTES
#                                        a PNG whose header claims WIDTH x HEIGHT pixels of 16-bit RGB, with BYTES
#                                        zero bytes of pixel data that are no zlib stream: what a reader that sizes
#                                        its buffers by the header meets before it meets the damage
import struct
import sys
import zlib

import png as pypng
from PIL import Image, PngImagePlugin


# --- Samples for the reader ------------------------------------------------------------------------------


def colour_rows(width, height, channels, depth, seed):
    """Pixel samples that reach every value of the depth somewhere, row by row."""
    top = (1 << depth) - 1
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            for c in range(channels):
                row.append((x * 37 + y * 101 + c * 53 + seed * 7 + x * y) * 2654435761 % (top + 1))
        rows.append(row)
    return rows


def write_rgba16(path, reader):
    width, height, rows, info = reader.asRGBA()
    scale = 65535 // ((1 << info["bitdepth"]) - 1)
    with open(path, "wb") as out:
        for row in rows:
            out.write(b"".join(struct.pack(">H", v * scale) for v in row))


def pypng_sample(directory, name, width, height, depth, interlace, greyscale=True, alpha=False, palette=None,
                 transparent=None):
    channels = 1 if palette else (1 if greyscale else 3) + (1 if alpha else 0)
    rows = colour_rows(width, height, channels, depth, len(name))
    if palette:
        rows = [[v % len(palette) for v in row] for row in rows]
    writer = pypng.Writer(width, height, greyscale=greyscale and not palette, alpha=alpha, bitdepth=depth,
                          palette=palette, interlace=interlace, transparent=transparent)
    with open(f"{directory}/{name}.png", "wb") as out:
        writer.write(out, rows)
    write_rgba16(f"{directory}/{name}.rgba", pypng.Reader(filename=f"{directory}/{name}.png"))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def filtered_sample(directory, name, width, height, channels, depth):
    """An 8- or 16-bit picture whose rows use the five filters in turn."""
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]
    samples = colour_rows(width, height, channels, depth, 3)
    size = depth // 8
    rows = [b"".join(v.to_bytes(size, "big") for v in row) for row in samples]
    distance = channels * size
    raw = b""
    previous = bytes(len(rows[0]))
    for y, row in enumerate(rows):
        kind = y % 5
        out = bytearray()
        for i, value in enumerate(row):
            left = row[i - distance] if i >= distance else 0
            up = previous[i]
            up_left = previous[i - distance] if i >= distance else 0
            predictor = [0, left, up, (left + up) // 2, paeth(left, up, up_left)][kind]
            out.append((value - predictor) % 256)
        raw += bytes([kind]) + bytes(out)
        previous = row
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    # The pixel data split over three IDAT chunks, which a reader must join.
    data = zlib.compress(raw, 9)
    third = len(data) // 3
    parts = [data[:third], data[third:2 * third], data[2 * third:]]
    with open(f"{directory}/{name}.png", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + b"".join(chunk(b"IDAT", p) for p in parts) +
                  chunk(b"IEND", b""))
    write_rgba16(f"{directory}/{name}.rgba", pypng.Reader(filename=f"{directory}/{name}.png"))


def samples(directory):
    for interlace in (False, True):
        tag = "adam7" if interlace else "plain"
        for depth in (1, 2, 4, 8, 16):
            pypng_sample(directory, f"grey{depth}_{tag}", 13, 11, depth, interlace)
        for depth in (1, 2, 4, 8):
            palette = [(i * 40 % 256, i * 90 % 256, 255 - i * 3 % 256) for i in range(min(1 << depth, 200))]
            pypng_sample(directory, f"indexed{depth}_{tag}", 13, 11, depth, interlace, palette=palette)
        for depth in (8, 16):
            pypng_sample(directory, f"greyalpha{depth}_{tag}", 13, 11, depth, interlace, alpha=True)
            pypng_sample(directory, f"rgb{depth}_{tag}", 13, 11, depth, interlace, greyscale=False)
            pypng_sample(directory, f"rgba{depth}_{tag}", 13, 11, depth, interlace, greyscale=False, alpha=True)
    # Transparency: palette entries with alpha, and colour keys of grey and RGB pictures.
    palette = [(i * 60 % 256, i * 20, i * 3, 255 - i * 50 % 256) for i in range(12)]
    pypng_sample(directory, "indexed4_alpha", 9, 7, 4, False, palette=palette)
    pypng_sample(directory, "grey4_key", 9, 7, 4, False, transparent=5)
    pypng_sample(directory, "rgb8_key", 9, 7, 8, False, greyscale=False, transparent=(37, 154, 68))
    # A picture of one pixel, and one wider than a row of tiles, interlaced: passes with no pixels at all.
    pypng_sample(directory, "grey2_one_pixel", 1, 1, 2, True)
    pypng_sample(directory, "indexed2_wide", 131, 3, 2, True, palette=[(0, 0, 0), (9, 9, 9), (80, 80, 80), (255, 1, 2)])
    for channels, depth in ((1, 8), (2, 16), (3, 8), (4, 16)):
        filtered_sample(directory, f"filters_{channels}x{depth}", 17, 10, channels, depth)


# --- Edits, as image editors make them -------------------------------------------------------------------


def reorder(image):
    """The palette reversed, the pixels remapped: the same colours under other indices."""
    entries = len(image.getpalette()) // 3
    return image.remap_palette(list(reversed(range(entries))))


def repeat(image):
    """A palette of 256 entries in which each grey has an unused red entry after it, and black is there again at the
    end, used by half the black pixels. For pictures of up to 64 greys."""
    palette = image.getpalette()
    entries = len(palette) // 3
    new_palette = []
    for i in range(entries):
        new_palette += palette[3 * i: 3 * i + 3] + [255, 0, 0]
    new_palette += palette[:3] * (256 - 2 * entries)
    pixels = image.load()
    out = Image.new("P", image.size)
    out.putpalette(new_palette[: 3 * 256])
    out_pixels = out.load()
    for y in range(image.size[1]):
        for x in range(image.size[0]):
            # Half the pixels use the copy of their grey at the end of the palette, where there is one.
            index = pixels[x, y]
            twin = 2 * entries + index
            out_pixels[x, y] = twin if (x + y) % 2 and index == 0 else 2 * index
    return out


def save(image, out, **options):
    image.save(out, format="PNG", **options)


def edit(source, out, step, args):
    image = Image.open(source)
    image.load()
    if step == "rgb":
        save(image.convert("RGB"), out)
    elif step == "rgba":
        save(image.convert("RGBA"), out)
    elif step == "grey":
        save(image.convert("L"), out)
    elif step == "grey16":
        # 16-bit greys: each 8-bit grey g is g * 257.
        grey = image.convert("L")
        width, height = grey.size
        rows = [[grey.getpixel((x, y)) * 257 for x in range(width)] for y in range(height)]
        with open(out, "wb") as f:
            pypng.Writer(width, height, greyscale=True, bitdepth=16).write(f, rows)
    elif step == "reorder":
        save(reorder(image), out)
    elif step == "repeat":
        save(repeat(image), out)
    elif step == "interlace":
        # pypng writes Adam7; the same pixels as 8-bit RGB.
        rgb = image.convert("RGB")
        width, height = rgb.size
        rows = [[v for x in range(width) for v in rgb.getpixel((x, y))] for y in range(height)]
        with open(out, "wb") as f:
            pypng.Writer(width, height, greyscale=False, bitdepth=8, interlace=True).write(f, rows)
    elif step == "pixel":
        # pixel X Y R G B [A]: one pixel set, the picture saved as RGB (or RGBA when an alpha is given).
        x, y, *colour = (int(a) for a in args)
        image = image.convert("RGBA" if len(colour) == 4 else "RGB")
        image.putpixel((x, y), tuple(colour))
        save(image, out)
    elif step == "index":
        # index X Y I: one pixel given palette index I, the picture kept indexed with its palette and text.
        x, y, index = (int(a) for a in args)
        image.putpixel((x, y), index)
        info = PngImagePlugin.PngInfo()
        for key, value in image.info.items():
            if isinstance(value, str):
                info.add_text(key, value)
        save(image, out, pnginfo=info)
    elif step == "resize":
        width, height = (int(a) for a in args)
        canvas = Image.new(image.mode, (width, height))
        if image.mode == "P":
            canvas.putpalette(image.getpalette())
        canvas.paste(image, (0, 0))
        save(canvas, out)
    elif step == "text":
        # text VALUE: the picture as it is, with our text chunk saying VALUE.
        info = PngImagePlugin.PngInfo()
        info.add_text("conversor", args[0])
        save(image, out, pnginfo=info)
    else:
        sys.exit(f"unknown step {step}")


def claims(out, width, height, data_bytes):
    header = struct.pack(">IIBBBBB", width, height, 16, 2, 0, 0, 0)
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", bytes(data_bytes)) +
                chunk(b"IEND", b""))


# --- Checking what conversor wrote -----------------------------------------------------------------------


def indices_of_tiles(data, bpp):
    """The planar tiles of `data` as a sheet 128 pixels wide, written out from the format's description."""
    tile_bytes = 8 * bpp
    tiles = len(data) // tile_bytes
    height = (tiles + 15) // 16 * 8
    sheet = [[0] * 128 for _ in range(height)]
    for t in range(tiles):
        tile = data[t * tile_bytes:(t + 1) * tile_bytes]
        for y in range(8):
            for x in range(8):
                value = 0
                for plane in range(bpp):
                    byte = tile[(plane // 2) * 16 + y * 2 + plane % 2]
                    value |= ((byte >> (7 - x)) & 1) << plane
                sheet[(t // 16) * 8 + y][(t % 16) * 8 + x] = value
    return sheet


def check(png_path, bin_path, bpp):
    data = open(bin_path, "rb").read()
    image = Image.open(png_path)
    expected = indices_of_tiles(data, bpp)
    problems = []
    if image.mode != "P":
        problems.append(f"mode {image.mode}")
    if image.size != (128, len(expected)):
        problems.append(f"size {image.size}, expected (128, {len(expected)})")
    greys = [round(255 * i / ((1 << bpp) - 1)) for i in range(1 << bpp)]
    palette = image.getpalette()
    if palette[: 3 * len(greys)] != [g for g in greys for _ in range(3)]:
        problems.append(f"palette {palette[:12]}...")
    if image.info.get("conversor") != f"bpp={bpp} bytes={len(data)}":
        problems.append(f"text {image.info}")
    reader = pypng.Reader(filename=png_path)
    width, height, rows, info = reader.read()
    if info["bitdepth"] != bpp:
        problems.append(f"bit depth {info['bitdepth']}")
    if not problems and [list(row) for row in rows] != expected:
        problems.append("pixels differ from the tiles")
    if problems:
        sys.exit(f"{png_path}: " + "; ".join(problems))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "samples":
        samples(sys.argv[2])
    elif command == "edit":
        edit(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    elif command == "check":
        check(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif command == "palette":
        image = Image.open(sys.argv[2])
        wanted = [int(c[i:i + 2], 16) for c in sys.argv[3].split(",") for i in (0, 2, 4)]
        got = image.getpalette() or []
        if image.mode != "P" or got[:len(wanted)] != wanted:
            sys.exit(f"{sys.argv[2]}: mode {image.mode}, palette {bytes(got[:len(wanted)]).hex()}")
    elif command == "claims":
        claims(sys.argv[2], *(int(a) for a in sys.argv[3:6]))
    else:
        sys.exit(f"unknown command {command}")
