// The save-state readers: snes9x's blocks (plain or inside a gzip stream) and ZSNES's fixed layout.
#include "savestate/savestate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string_view>

namespace savestate {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool startsWith(Bytes file, std::string_view text) {
    return file.size() >= text.size() && std::equal(text.begin(), text.end(), file.begin(), [](char c, std::uint8_t b) {
               return static_cast<std::uint8_t>(c) == b;
           });
}

std::uint16_t bigEndianWord(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
std::uint16_t littleEndianWord(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A background's map or tile address as its register holds it: within 64 KiB (the console wraps), in the register's
// steps (the bits below are not kept).
std::uint32_t registerAddress(std::uint32_t address, std::uint32_t alignment) {
    return address & (videoMemoryBytes - 1) & ~(alignment - 1);
}

// ---- gzip ----

// A gzip stream's first bytes: its two identifying bytes and its one defined method, deflate.
inline constexpr std::uint8_t gzipMagic[] = {0x1F, 0x8B, 0x08};

// Inflates one gzip member into `out`, at most mostInflatedBytes.
Problem inflateGzip(Bytes in, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (const int init = inflateInit2(&stream, 16 + MAX_WBITS); init != Z_OK) {
        if (init == Z_MEM_ERROR) {
            throw std::bad_alloc(); // no fault of the data
        }
        return Problem::GzipDamaged;
    }
    // zlib counts in unsigned ints: the input is handed over a part at a time; the output grows in parts of
    // 256 KiB up to one byte past the limit, which tells a stream that is too large.
    constexpr std::size_t mostIn = std::numeric_limits<uInt>::max();
    constexpr std::size_t outPart = std::size_t{1} << 18;
    out.clear();
    std::size_t inDone = 0;
    int result = Z_OK;
    while (true) {
        if (out.size() > mostInflatedBytes) {
            inflateEnd(&stream);
            return Problem::GzipTooLarge;
        }
        const std::size_t written = out.size();
        const std::size_t room = std::min(outPart, mostInflatedBytes + 1 - written);
        out.resize(written + room);
        const std::size_t inPart = std::min(in.size() - inDone, mostIn);
        // zlib does not write through its input pointer.
        stream.next_in = const_cast<Bytef*>(in.data() + inDone);
        stream.avail_in = static_cast<uInt>(inPart);
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        inDone += inPart - stream.avail_in;
        out.resize(written + room - stream.avail_out);
        if (result == Z_STREAM_END) {
            break;
        }
        if (result == Z_MEM_ERROR) {
            inflateEnd(&stream);
            throw std::bad_alloc();
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            inflateEnd(&stream);
            return Problem::GzipDamaged;
        }
        // No progress with all the input given: the stream stops before its end.
        if (inDone == in.size() && stream.avail_out != 0) {
            inflateEnd(&stream);
            return Problem::GzipUnfinished;
        }
    }
    inflateEnd(&stream);
    return out.size() > mostInflatedBytes ? Problem::GzipTooLarge : Problem::Sound;
}

// ---- snes9x ----
//
// A state is a header line "#!s9xsnp:VVVV\n" (VVVV the version in four decimal digits), then blocks, each an
// 11-byte header "NAM:nnnnnn:" (a three-letter name and the data's length in six decimal digits; a length past
// 999999 is written "NAM:------:" with the length packed high byte first into the header's bytes 6 to 9) and
// its data. The blocks come in a fixed order: NAM (the cartridge's file name), CPU, REG, PPU, DMA, VRA (the 64
// KiB of video memory), RAM, ... The PPU block is the structure SPPU written field by field in the order of the
// emulator's table SnapPPU (snapshot.cpp), each integer high byte first and each array element likewise; a field
// enters the table in a version and is absent from states of older versions.
//
// The table's fields up to the colours, with their sizes (from the fields' types in ppu.h's struct SPPU) and the
// version each appeared in:
//   VMA.High 1 (6), VMA.Increment 1 (6), VMA.Address 2 (6), VMA.Mask1 2 (6), VMA.FullGraphicCount 2 (6),
//   VMA.Shift 2 (6), WRAM 4 (6),
//   for each of BG[0] to BG[3]: SCBase 2 (6), HOffset 2 (6), VOffset 2 (6), BGSize 1 (6), NameBase 2 (6),
//   SCSize 2 (6),
//   BGMode 1 (6), BG3Priority 1 (6), CGFLIP 1 (6), CGFLIPRead 1 (6), CGADD 1 (6), CGSavedByte 1 (11),
//   CGDATA 256 words (6).
// So CGDATA lies at byte 63 of the block before version 11 and at byte 64 from it. What follows (the sprite
// table, windows, timers, ...) is not read here.
//
// The emulator keeps SCBase as a word address ((register & 0x7C) << 8) and NameBase as a word address
// ((register nibble & 7) << 12): both are doubled into byte addresses. SCSize is the register's two size bits
// (bit 0: 64 entries across, bit 1: 64 down); BGSize is 1 for 16x16 tiles; BG3Priority is set only when it takes
// effect (mode 1 with the priority bit).

inline constexpr std::string_view snes9xMagic = "#!s9xsnp";
inline constexpr std::size_t snes9xHeaderBytes = 14; // "#!s9xsnp:VVVV\n"
inline constexpr std::size_t blockHeaderBytes = 11;  // "NAM:nnnnnn:"
// The versions whose table is known: the fields up to the colours are the same in all of them but for
// CGSavedByte. Versions below 6 are an older format altogether.
inline constexpr int oldestVersion = 6;
inline constexpr int newestVersion = 14;

struct Field {
    std::string_view name;
    std::size_t bytes;
    int since;
};

inline constexpr Field ppuFields[] = {
    {"VMA.High", 1, 6},
    {"VMA.Increment", 1, 6},
    {"VMA.Address", 2, 6},
    {"VMA.Mask1", 2, 6},
    {"VMA.FullGraphicCount", 2, 6},
    {"VMA.Shift", 2, 6},
    {"WRAM", 4, 6},
    {"BG[0].SCBase", 2, 6},
    {"BG[0].HOffset", 2, 6},
    {"BG[0].VOffset", 2, 6},
    {"BG[0].BGSize", 1, 6},
    {"BG[0].NameBase", 2, 6},
    {"BG[0].SCSize", 2, 6},
    {"BG[1].SCBase", 2, 6},
    {"BG[1].HOffset", 2, 6},
    {"BG[1].VOffset", 2, 6},
    {"BG[1].BGSize", 1, 6},
    {"BG[1].NameBase", 2, 6},
    {"BG[1].SCSize", 2, 6},
    {"BG[2].SCBase", 2, 6},
    {"BG[2].HOffset", 2, 6},
    {"BG[2].VOffset", 2, 6},
    {"BG[2].BGSize", 1, 6},
    {"BG[2].NameBase", 2, 6},
    {"BG[2].SCSize", 2, 6},
    {"BG[3].SCBase", 2, 6},
    {"BG[3].HOffset", 2, 6},
    {"BG[3].VOffset", 2, 6},
    {"BG[3].BGSize", 1, 6},
    {"BG[3].NameBase", 2, 6},
    {"BG[3].SCSize", 2, 6},
    {"BGMode", 1, 6},
    {"BG3Priority", 1, 6},
    {"CGFLIP", 1, 6},
    {"CGFLIPRead", 1, 6},
    {"CGADD", 1, 6},
    {"CGSavedByte", 1, 11},
    {"CGDATA", 2 * colourCount, 6},
};

// The byte where a field lies in a state of `version`, and the bytes through its end.
constexpr std::size_t offsetOf(std::string_view name, int version) {
    std::size_t offset = 0;
    for (const Field& field : ppuFields) {
        if (field.since > version) {
            continue;
        }
        if (field.name == name) {
            return offset;
        }
        offset += field.bytes;
    }
    return std::numeric_limits<std::size_t>::max();
}
constexpr std::size_t ppuBytesNeeded(int version) {
    return offsetOf("CGDATA", version) + 2 * colourCount;
}
static_assert(offsetOf("BG[0].SCBase", 6) == 14 && offsetOf("BG[1].SCBase", 6) == 25);
static_assert(offsetOf("BGMode", 6) == 58 && offsetOf("CGDATA", 10) == 63 && offsetOf("CGDATA", 11) == 64);

constexpr std::string_view bgField(int background, std::string_view field) {
    constexpr std::string_view names[4][6] = {
        {"BG[0].SCBase", "BG[0].HOffset", "BG[0].VOffset", "BG[0].BGSize", "BG[0].NameBase", "BG[0].SCSize"},
        {"BG[1].SCBase", "BG[1].HOffset", "BG[1].VOffset", "BG[1].BGSize", "BG[1].NameBase", "BG[1].SCSize"},
        {"BG[2].SCBase", "BG[2].HOffset", "BG[2].VOffset", "BG[2].BGSize", "BG[2].NameBase", "BG[2].SCSize"},
        {"BG[3].SCBase", "BG[3].HOffset", "BG[3].VOffset", "BG[3].BGSize", "BG[3].NameBase", "BG[3].SCSize"},
    };
    constexpr std::string_view fields[6] = {"SCBase", "HOffset", "VOffset", "BGSize", "NameBase", "SCSize"};
    for (std::size_t i = 0; i < 6; ++i) {
        if (fields[i] == field) {
            return names[background][i];
        }
    }
    return {};
}

void readPpu(Bytes block, int version, Video& video) {
    const auto word = [&](std::string_view name) { return bigEndianWord(block, offsetOf(name, version)); };
    const auto byte = [&](std::string_view name) { return block[offsetOf(name, version)]; };
    for (int n = 0; n < 4; ++n) {
        Background& bg = video.backgrounds[static_cast<std::size_t>(n)];
        bg.mapAddress = registerAddress(std::uint32_t{word(bgField(n, "SCBase"))} * 2, mapAlignment);
        bg.tileAddress = registerAddress(std::uint32_t{word(bgField(n, "NameBase"))} * 2, tileAlignment);
        bg.bigTiles = byte(bgField(n, "BGSize")) != 0;
        const std::uint16_t size = word(bgField(n, "SCSize"));
        bg.wideMap = (size & 1) != 0;
        bg.tallMap = (size & 2) != 0;
        bg.scrollX = word(bgField(n, "HOffset"));
        bg.scrollY = word(bgField(n, "VOffset"));
    }
    video.mode = byte("BGMode") & 7;
    video.bg3Priority = byte("BG3Priority") != 0;
    const std::size_t colours = offsetOf("CGDATA", version);
    for (std::size_t i = 0; i < colourCount; ++i) {
        video.colours[i] = static_cast<std::uint16_t>(bigEndianWord(block, colours + 2 * i) & 0x7FFF);
    }
}

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
bool isNameByte(std::uint8_t c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z');
}

// Where a block's name stands in the fixed order, as far as the reader cares: the blocks before the colours,
// the colours, the one between, the video memory, and everything after.
int placeOf(Bytes name) {
    const auto is = [&](std::string_view text) { return startsWith(name, text); };
    if (is("NAM") || is("CPU") || is("REG")) {
        return 0;
    }
    if (is("PPU")) {
        return 1;
    }
    if (is("DMA")) {
        return 2;
    }
    if (is("VRA")) {
        return 3;
    }
    return 4;
}

Reading readSnes9x(Bytes file, Need need) {
    Reading reading;
    reading.emulator = Emulator::Snes9x;
    if (file.size() < snes9xHeaderBytes || file[snes9xMagic.size()] != ':' || file[snes9xHeaderBytes - 1] != '\n' ||
        !std::all_of(file.begin() + 9, file.begin() + 13, isDigit)) {
        reading.problem = Problem::MalformedHeader;
        return reading;
    }
    reading.version = (file[9] - '0') * 1000 + (file[10] - '0') * 100 + (file[11] - '0') * 10 + (file[12] - '0');
    if (reading.version < oldestVersion || reading.version > newestVersion) {
        reading.problem = Problem::UnknownVersion;
        return reading;
    }
    bool haveColours = false;
    bool haveMemory = need == Need::Colours;
    int furthest = 0; // the furthest place in the order that a block has reached
    std::size_t at = snes9xHeaderBytes;
    while (!(haveColours && haveMemory)) {
        if (file.size() - at < blockHeaderBytes) {
            // The blocks end. A block missing from its place is missing; one whose place is still to come was
            // cut off with the rest of the file.
            if (!haveColours) {
                reading.problem = furthest > 1 ? Problem::NoColourBlock : Problem::CutShort;
            } else {
                reading.problem = furthest > 3 ? Problem::NoVideoMemoryBlock : Problem::CutShort;
            }
            return reading;
        }
        const Bytes header = file.subspan(at, blockHeaderBytes);
        if (!std::all_of(header.begin(), header.begin() + 3, isNameByte) || header[3] != ':' || header[10] != ':') {
            reading.problem = Problem::MalformedBlock;
            return reading;
        }
        std::size_t length = 0;
        if (header[4] == '-' && header[5] == '-') {
            length = std::size_t{header[6]} << 24 | std::size_t{header[7]} << 16 | std::size_t{header[8]} << 8 |
                     std::size_t{header[9]};
        } else if (std::all_of(header.begin() + 4, header.begin() + 10, isDigit)) {
            for (std::size_t i = 4; i < 10; ++i) {
                length = length * 10 + (header[i] - std::size_t{'0'});
            }
        } else {
            reading.problem = Problem::MalformedBlock;
            return reading;
        }
        if (length == 0) {
            reading.problem = Problem::MalformedBlock;
            return reading;
        }
        at += blockHeaderBytes;
        if (length > file.size() - at) {
            reading.problem = Problem::BlockPastEnd;
            return reading;
        }
        const Bytes data = file.subspan(at, length);
        const int place = placeOf(header);
        furthest = std::max(furthest, place);
        if (place == 1 && !haveColours) {
            if (data.size() < ppuBytesNeeded(reading.version)) {
                reading.problem = Problem::ColourBlockShort;
                return reading;
            }
            readPpu(data, reading.version, reading.video);
            haveColours = true;
        } else if (place == 3 && !haveMemory) {
            if (data.size() < videoMemoryBytes) {
                reading.problem = Problem::VideoMemoryShort;
                return reading;
            }
            reading.video.memory.assign(data.begin(), data.begin() + videoMemoryBytes);
            haveMemory = true;
        }
        at += length;
    }
    reading.problem = Problem::Sound;
    return reading;
}

// ---- ZSNES ----
//
// A .zst state is a fixed layout, little-endian: a 41-byte header ("ZSNES Save State File V143", the byte 0x1A,
// the minor version byte, then timing bytes), 31 bytes of processor registers, and from byte 72 the video
// chip's variables, in the order of the public ZSNES state parsers (hachoir's ZSTppu, checked against the
// emulator's register writes in regs.inc, which keep byte addresses):
//   102 bgmode (mode 0-7), 103 bg3highst (the BG3 priority bit), 104 bgtilesz (bit n: background n+1 has 16x16
//   tiles), 107 bg1ptr..bg4ptr (words: the map's byte address, register bits 2-6 times 0x800), 115-138 the maps'
//   other screens, 139 bg1scsize..bg4scsize (bytes: the register's two size bits), 143 bg1objptr..bg4objptr
//   (words: the tiles' byte address, nibble times 0x2000), 151 bg1scrolx..bg4scrolx (words), 159 a scratch
//   word, 161 bg1scroly..bg4scroly (words), ..., 536 the sprite memory (1024 bytes), 1560 (0x618) the colour
//   memory (512 bytes, the console's own order: little-endian words), 2072 the previous colours, ...
//   3091 (0xC13) the work memory (128 KiB), 134163 (0x20C13) the video memory (64 KiB).

inline constexpr std::string_view zsnesMagic = "ZSNES Save State File";
inline constexpr std::size_t zsnesVersionByte = 27;
inline constexpr std::size_t zsnesMode = 102;
inline constexpr std::size_t zsnesBg3Priority = 103;
inline constexpr std::size_t zsnesTileSizes = 104;
inline constexpr std::size_t zsnesMapAddresses = 107;
inline constexpr std::size_t zsnesMapSizes = 139;
inline constexpr std::size_t zsnesTileAddresses = 143;
inline constexpr std::size_t zsnesScrollX = 151;
inline constexpr std::size_t zsnesScrollY = 161;
inline constexpr std::size_t zsnesColours = 0x618;
inline constexpr std::size_t zsnesVideoMemory = 0x20C13;

Reading readZsnes(Bytes file, Need need) {
    Reading reading;
    reading.emulator = Emulator::Zsnes;
    const std::size_t end =
        need == Need::Everything ? zsnesVideoMemory + videoMemoryBytes : zsnesColours + 2 * colourCount;
    if (file.size() < end) {
        reading.problem = Problem::CutShort;
        return reading;
    }
    reading.version = file[zsnesVersionByte];
    Video& video = reading.video;
    video.mode = file[zsnesMode] & 7;
    video.bg3Priority = video.mode == 1 && file[zsnesBg3Priority] != 0;
    for (std::size_t n = 0; n < 4; ++n) {
        Background& bg = video.backgrounds[n];
        bg.mapAddress = registerAddress(littleEndianWord(file, zsnesMapAddresses + 2 * n), mapAlignment);
        bg.tileAddress = registerAddress(littleEndianWord(file, zsnesTileAddresses + 2 * n), tileAlignment);
        bg.bigTiles = (file[zsnesTileSizes] >> n & 1) != 0;
        bg.wideMap = (file[zsnesMapSizes + n] & 1) != 0;
        bg.tallMap = (file[zsnesMapSizes + n] & 2) != 0;
        bg.scrollX = littleEndianWord(file, zsnesScrollX + 2 * n);
        bg.scrollY = littleEndianWord(file, zsnesScrollY + 2 * n);
    }
    for (std::size_t i = 0; i < colourCount; ++i) {
        video.colours[i] = static_cast<std::uint16_t>(littleEndianWord(file, zsnesColours + 2 * i) & 0x7FFF);
    }
    if (need == Need::Everything) {
        const auto memory = file.begin() + static_cast<std::ptrdiff_t>(zsnesVideoMemory);
        video.memory.assign(memory, memory + static_cast<std::ptrdiff_t>(videoMemoryBytes));
    }
    reading.problem = Problem::Sound;
    return reading;
}

Reading readPlain(Bytes file, Need need) {
    if (startsWith(file, snes9xMagic)) {
        return readSnes9x(file, need);
    }
    if (startsWith(file, zsnesMagic)) {
        return readZsnes(file, need);
    }
    return Reading{};
}

} // namespace

bool opensAsGzip(std::span<const std::uint8_t> file) {
    return file.size() >= sizeof gzipMagic && std::equal(std::begin(gzipMagic), std::end(gzipMagic), file.begin());
}

bool looksLikeState(std::span<const std::uint8_t> file) {
    return startsWith(file, snes9xMagic) || startsWith(file, zsnesMagic) || opensAsGzip(file);
}

Reading read(std::span<const std::uint8_t> file, Need need) {
    if (opensAsGzip(file)) {
        std::vector<std::uint8_t> inflated;
        if (const Problem problem = inflateGzip(file, inflated); problem != Problem::Sound) {
            Reading reading;
            reading.problem = problem;
            reading.compressed = true;
            return reading;
        }
        Reading reading = readPlain(inflated, need);
        reading.compressed = true;
        return reading;
    }
    return readPlain(file, need);
}

const char* reasonText(Problem problem) {
    switch (problem) {
    case Problem::Sound:
        return "estado lido";
    case Problem::NotAState:
        return "n\xE3o \xE9 um estado salvo de snes9x nem de ZSNES";
    case Problem::MalformedHeader:
        return "o cabe\xE7"
               "alho do estado do snes9x est\xE1 malformado";
    case Problem::UnknownVersion:
        return "o estado do snes9x \xE9 de uma vers\xE3o desconhecida";
    case Problem::MalformedBlock:
        return "um bloco do estado do snes9x tem o cabe\xE7"
               "alho malformado";
    case Problem::BlockPastEnd:
        return "um bloco do estado passa do fim do arquivo";
    case Problem::CutShort:
        return "o estado termina antes das cores ou da mem\xF3ria de v\xED"
               "deo";
    case Problem::NoColourBlock:
        return "o estado n\xE3o tem o bloco PPU (as cores)";
    case Problem::ColourBlockShort:
        return "o bloco PPU do estado \xE9 curto demais para as cores";
    case Problem::NoVideoMemoryBlock:
        return "o estado n\xE3o tem o bloco VRA (a mem\xF3ria de v\xED"
               "deo)";
    case Problem::VideoMemoryShort:
        return "o bloco VRA do estado \xE9 menor que a mem\xF3ria de v\xED"
               "deo";
    case Problem::GzipDamaged:
        return "o fluxo gzip do estado est\xE1 danificado";
    case Problem::GzipUnfinished:
        return "o fluxo gzip do estado termina antes do fim";
    case Problem::GzipTooLarge:
        return "o estado descomprimido passa de 16 MiB";
    }
    return "estado ileg\xEDvel";
}

} // namespace savestate
