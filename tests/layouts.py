#!/usr/bin/python3
# The pictures conversor should draw of a graphic file in an arrangement and of a tilemap, worked out here from
# the formats alone, and checks of PNG files against them, for the end-to-end tests (Python 3 with Pillow and
# pypng, as tests/pictures.py).
#
#   layouts.py sheet PNG BIN BPP WIDTH LxA
#       PNG must be an indexed picture whose pixel indices are BIN's tiles at BPP bits laid WIDTH tiles a row in
#       blocks of L x A tiles, the cells of no tile index 0, and nothing more or less.
#   layouts.py map PNG MAP TILES BPP E K [ROWS [DUMP]]
#       PNG must be MAP's picture, E entries a row, drawn with the tiles of TILES at BPP bits numbered from K.
#       Without ROWS, a picture in greys: each pixel of a tile is the grey of its value v at BPP bits,
#       round(255 * v / (2^BPP - 1)), opaque, whatever the entry's palette row. With ROWS, an indexed picture:
#       each pixel of a tile has index (r + ROWS) * 2^BPP + v, r the entry's palette row (0 at 8 bpp). With DUMP
#       too (a colour dump whose colours all differ), an RGB picture read by Pillow whose pixels are the dump's
#       colours at those indices, made 24-bit. Either way a cell of no
#       tile (an entry whose tile is below K or past TILES' last whole tile, or a cell after the last entry) may
#       be any colours as long as it is a checker: its 4x4 squares whose column and row add up to an even number
#       all one colour, the others all one other colour.
#
# Each exits 0 when the picture is as expected, and otherwise names the first pixel that differs (or what else
# is wrong) and exits 1.
import sys

import png as pypng
from PIL import Image

TILE = 8  # pixels a tile has across and down
CHECKER = 4  # pixels of a checker square in a cell of no tile


def tile_pixels(data, bpp, number):
    """Tile `number` of `data` as 8 rows of 8 pixel values. A tile is bpp / 2 pairs of bit planes of 16 bytes
    each; in a pair, each pixel row is a byte of the lower plane then a byte of the higher, the leftmost pixel in
    bit 7."""
    tile = data[number * 8 * bpp:(number + 1) * 8 * bpp]
    rows = []
    for y in range(TILE):
        row = []
        for x in range(TILE):
            value = 0
            for pair in range(bpp // 2):
                low, high = tile[pair * 16 + 2 * y], tile[pair * 16 + 2 * y + 1]
                value |= ((low >> (7 - x)) & 1) << (2 * pair)
                value |= ((high >> (7 - x)) & 1) << (2 * pair + 1)
            row.append(value)
        rows.append(row)
    return rows


def sheet(bin_bytes, bpp, width=16, block=(1, 1)):
    """The sheet of the whole tiles of `bin_bytes` as rows of pixel indices: the tiles gathered L x A at a time
    into blocks (a block's tiles in rows, left to right then top to bottom), the blocks placed left to right,
    width / L of them a row of the sheet. The last row of blocks is drawn whole; cells of no tile are 0."""
    across, down = block
    assert 1 <= width <= 64 and 1 <= across <= 8 and 1 <= down <= 8 and width % across == 0
    count = len(bin_bytes) // (8 * bpp)
    per_block = across * down
    blocks = [list(range(first, min(first + per_block, count))) for first in range(0, count, per_block)]
    blocks_a_row = width // across
    block_rows = [blocks[i:i + blocks_a_row] for i in range(0, len(blocks), blocks_a_row)]
    picture = [[0] * (width * TILE) for _ in range(len(block_rows) * down * TILE)]
    for band, row_of_blocks in enumerate(block_rows):
        for place, members in enumerate(row_of_blocks):
            for k, number in enumerate(members):
                left = (place * across + k % across) * TILE
                top = (band * down + k // across) * TILE
                for y, row in enumerate(tile_pixels(bin_bytes, bpp, number)):
                    picture[top + y][left:left + TILE] = row
    return picture


def tilemap(map_bytes, tile_bytes, bpp, entries_per_row=32, start=0):
    """The picture of a tilemap as rows of (value, palette row) pairs, or None for a pixel of a cell with no tile.
    Each entry is 16 bits, low byte first: bits 0-9 the tile number, 10-12 the palette row, 13 the priority, 14 a
    horizontal flip, 15 a vertical flip. Entry i is the cell at column i mod E, row i div E, showing tile
    (number - start) of the tile file; a number below start or past the file's last whole tile shows none, as do
    the cells after the last entry."""
    entries = [map_bytes[i] | map_bytes[i + 1] << 8 for i in range(0, len(map_bytes) - 1, 2)]
    whole_tiles = len(tile_bytes) // (8 * bpp)
    rows = -(-len(entries) // entries_per_row)
    picture = [[None] * (entries_per_row * TILE) for _ in range(rows * TILE)]
    for i, entry in enumerate(entries):
        number, palette_row = entry & 0x3FF, (entry >> 10) & 7
        mirrored, upside_down = bool(entry & 0x4000), bool(entry & 0x8000)
        if not start <= number < start + whole_tiles:
            continue
        pixels = tile_pixels(tile_bytes, bpp, number - start)
        if upside_down:
            pixels = pixels[::-1]
        if mirrored:
            pixels = [row[::-1] for row in pixels]
        left, top = i % entries_per_row * TILE, i // entries_per_row * TILE
        for y in range(TILE):
            for x in range(TILE):
                picture[top + y][left + x] = (pixels[y][x], palette_row)
    return picture


def fail(message):
    print(message)
    sys.exit(1)


def check_sheet(png_path, bin_path, bpp, width, block):
    expected = sheet(open(bin_path, "rb").read(), bpp, width, block)
    columns, lines, rows, info = pypng.Reader(filename=png_path).read()
    if "palette" not in info:
        fail(f"{png_path}: not an indexed picture")
    if (columns, lines) != (width * TILE, len(expected)):
        fail(f"{png_path}: {columns} x {lines} pixels, expected {width * TILE} x {len(expected)}")
    for y, row in enumerate(rows):
        for x, index in enumerate(row):
            if index != expected[y][x]:
                fail(f"{png_path}: pixel ({x}, {y}) has index {index}, expected {expected[y][x]}")


def checker_fault(picture, left, top):
    """Why the cell at (left, top) of `picture` is no two-shade checker, or None when it is one."""
    shades = [set(), set()]
    for y in range(TILE):
        for x in range(TILE):
            shades[(x // CHECKER + y // CHECKER) % 2].add(picture[top + y][left + x])
    if len(shades[0]) != 1 or len(shades[1]) != 1:
        return f"the squares of its checker have {len(shades[0])} and {len(shades[1])} colours, not one each"
    if shades[0] == shades[1]:
        return "its checker has one colour only"
    return None


def console_colour(word):
    """A console colour (15-bit BGR) as 24-bit RGB: each 5-bit channel c as (c << 3) | (c >> 2)."""
    return tuple((c << 3) | (c >> 2) for c in (word & 31, word >> 5 & 31, word >> 10 & 31))


def check_map(png_path, map_path, tiles_path, bpp, entries_per_row, start, extra_rows=None, dump_path=None):
    expected = tilemap(open(map_path, "rb").read(), open(tiles_path, "rb").read(), bpp, entries_per_row, start)
    reader = pypng.Reader(filename=png_path)
    if dump_path is not None:
        # The colours of a dump whose colours are all different, so that its PNG entries are the colours
        # themselves; the picture read by Pillow as RGB. At 8 bpp the entries' rows do not count.
        dump = open(dump_path, "rb").read()
        colours = [console_colour(dump[i] | dump[i + 1] << 8) for i in range(0, len(dump) - 1, 2)]
        image = Image.open(png_path)
        if image.mode != "RGB":
            fail(f"{png_path}: mode {image.mode}, expected RGB")
        columns, lines = image.size
        rows = [[image.getpixel((x, y)) for x in range(columns)] for y in range(lines)]

        def wanted(value, palette_row):
            return colours[(extra_rows + (0 if bpp == 8 else palette_row)) * (1 << bpp) + value]

        def seen(pixels, x):
            return pixels[x]
    elif extra_rows is None:
        columns, lines, rows, info = reader.asRGBA8()
        brightest = (1 << bpp) - 1

        def wanted(value, palette_row):
            return (round(255 * value / brightest),) * 3 + (255,)

        def seen(pixels, x):
            return tuple(pixels[4 * x:4 * x + 4])
    else:
        columns, lines, rows, info = reader.read()
        if "palette" not in info:
            fail(f"{png_path}: not an indexed picture")

        def wanted(value, palette_row):
            return ((0 if bpp == 8 else palette_row) + extra_rows) * (1 << bpp) + value

        def seen(pixels, x):
            return pixels[x]
    height = len(expected)
    width = len(expected[0]) if expected else 0
    if (columns, lines) != (width, height):
        fail(f"{png_path}: {columns} x {lines} pixels, expected {width} x {height}")
    picture = [[seen(row, x) for x in range(columns)] for row in rows]
    for top in range(0, height, TILE):
        for left in range(0, width, TILE):
            if expected[top][left] is None:
                fault = checker_fault(picture, left, top)
                if fault:
                    fail(f"{png_path}: the cell at ({left}, {top}) has no tile, but {fault}")
                continue
            for y in range(top, top + TILE):
                for x in range(left, left + TILE):
                    if picture[y][x] != wanted(*expected[y][x]):
                        fail(f"{png_path}: pixel ({x}, {y}) is {picture[y][x]}, expected {wanted(*expected[y][x])}"
                             f" (value {expected[y][x][0]}, palette row {expected[y][x][1]})")


def main(arguments):
    if len(arguments) == 6 and arguments[0] == "sheet":
        across, down = (int(side) for side in arguments[5].split("x"))
        check_sheet(arguments[1], arguments[2], int(arguments[3]), int(arguments[4]), (across, down))
    elif len(arguments) in (7, 8, 9) and arguments[0] == "map":
        extra_rows = int(arguments[7]) if len(arguments) >= 8 else None
        check_map(arguments[1], arguments[2], arguments[3], int(arguments[4]), int(arguments[5]), int(arguments[6]),
                  extra_rows, arguments[8] if len(arguments) == 9 else None)
    else:
        fail("usage: layouts.py sheet PNG BIN BPP WIDTH LxA | layouts.py map PNG MAP TILES BPP E K [ROWS [DUMP]]")


if __name__ == "__main__":
    main(sys.argv[1:])
