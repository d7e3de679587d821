// The save-state builders: each lists the emulator's fields with their sizes as its public source writes them.
#include "states.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testing_support {

namespace {

void putBigEndian(Bytes& out, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = bytes; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void putText(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// A block: "NAM:nnnnnn:" and its data; in the packed form "NAM:------:" with the length high byte first in the
// header's bytes 6 to 9.
void putBlock(Bytes& out, std::string_view name, const Bytes& data, bool packed = false) {
    char header[12];
    if (packed) {
        std::snprintf(header, sizeof header, "%.3s:------:", name.data());
        header[6] = static_cast<char>(data.size() >> 24);
        header[7] = static_cast<char>(data.size() >> 16);
        header[8] = static_cast<char>(data.size() >> 8);
        header[9] = static_cast<char>(data.size());
    } else {
        std::snprintf(header, sizeof header, "%.3s:%06zu:", name.data(), data.size());
    }
    out.insert(out.end(), header, header + 11);
    out.insert(out.end(), data.begin(), data.end());
}

Bytes filler(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

// snes9x's SnapPPU table in its order: each field's name, size in bytes and the version it appeared in. The
// sprite table (OBJ[0] to OBJ[127]) and the fields after it are not read by anything here; those past BGMosaic
// are written as one filler run.
struct Snes9xField {
    std::string name;
    std::size_t bytes;
    int since;
};

std::vector<Snes9xField> snes9xPpuFields() {
    std::vector<Snes9xField> fields = {
        {"VMA.High", 1, 6},  {"VMA.Increment", 1, 6},        {"VMA.Address", 2, 6},
        {"VMA.Mask1", 2, 6}, {"VMA.FullGraphicCount", 2, 6}, {"VMA.Shift", 2, 6},
        {"WRAM", 4, 6},
    };
    for (int n = 0; n < 4; ++n) {
        const std::string bg = "BG" + std::to_string(n) + ".";
        fields.push_back({bg + "SCBase", 2, 6});
        fields.push_back({bg + "HOffset", 2, 6});
        fields.push_back({bg + "VOffset", 2, 6});
        fields.push_back({bg + "BGSize", 1, 6});
        fields.push_back({bg + "NameBase", 2, 6});
        fields.push_back({bg + "SCSize", 2, 6});
    }
    for (const char* name : {"BGMode", "BG3Priority", "CGFLIP", "CGFLIPRead", "CGADD"}) {
        fields.push_back({name, 1, 6});
    }
    fields.push_back({"CGSavedByte", 1, 11});
    fields.push_back({"CGDATA", 512, 6});
    for (int n = 0; n < 128; ++n) {
        // HPos 2, VPos 2, HFlip 1, VFlip 1, Name 2, Priority 1, Palette 1, Size 1
        fields.push_back({"OBJ", 11, 6});
    }
    const std::pair<const char*, std::size_t> rest[] = {
        {"OBJThroughMain", 1},
        {"OBJThroughSub", 1},
        {"OBJAddition", 1},
        {"OBJNameBase", 2},
        {"OBJNameSelect", 2},
        {"OBJSizeSelect", 1},
        {"OAMAddr", 2},
        {"SavedOAMAddr", 2},
        {"OAMPriorityRotation", 1},
        {"OAMFlip", 1},
        {"OAMReadFlip", 1},
        {"OAMTileAddress", 2},
        {"OAMWriteRegister", 2},
        {"OAMData", 544},
        {"FirstSprite", 1},
        {"LastSprite", 1},
        {"HTimerEnabled", 1},
        {"VTimerEnabled", 1},
        {"HTimerPosition", 2},
        {"VTimerPosition", 2},
        {"IRQHBeamPos", 2},
        {"IRQVBeamPos", 2},
        {"HBeamFlip", 1},
        {"VBeamFlip", 1},
        {"HBeamPosLatched", 2},
        {"VBeamPosLatched", 2},
        {"GunHLatch", 2},
        {"GunVLatch", 2},
        {"HVBeamCounterLatched", 1},
        {"Mode7HFlip", 1},
        {"Mode7VFlip", 1},
        {"Mode7Repeat", 1},
        {"MatrixA", 2},
        {"MatrixB", 2},
        {"MatrixC", 2},
        {"MatrixD", 2},
        {"CentreX", 2},
        {"CentreY", 2},
        {"M7HOFS", 2},
        {"M7VOFS", 2},
        {"Mosaic", 1},
        {"MosaicStart", 1},
        {"BGMosaic", 4},
        {"Windows and the rest", 80},
    };
    for (const auto& [name, bytes] : rest) {
        fields.push_back({name, bytes, 6});
    }
    return fields;
}

Bytes snes9xPpuBlock(const savestate::Video& video, int version) {
    Bytes block;
    std::uint8_t junk = 0xA5; // fields that nothing reads: never zero, so that a reader off by some bytes shows
    for (const Snes9xField& field : snes9xPpuFields()) {
        if (field.since > version) {
            continue;
        }
        const std::string& name = field.name;
        if (name == "CGDATA") {
            for (const std::uint16_t colour : video.colours) {
                putBigEndian(block, colour, 2);
            }
            continue;
        }
        std::uint32_t value = 0;
        bool known = true;
        if (name.starts_with("BG") && name[2] >= '0' && name[2] <= '3' && name[3] == '.') {
            const savestate::Background& bg = video.backgrounds[static_cast<std::size_t>(name[2] - '0')];
            const std::string_view part = std::string_view(name).substr(4);
            if (part == "SCBase") {
                value = bg.mapAddress / 2; // a word address
            } else if (part == "NameBase") {
                value = bg.tileAddress / 2;
            } else if (part == "HOffset") {
                value = bg.scrollX;
            } else if (part == "VOffset") {
                value = bg.scrollY;
            } else if (part == "BGSize") {
                value = bg.bigTiles ? 1 : 0;
            } else {
                value = (bg.wideMap ? 1u : 0u) | (bg.tallMap ? 2u : 0u);
            }
        } else if (name == "BGMode") {
            value = static_cast<std::uint32_t>(video.mode);
        } else if (name == "BG3Priority") {
            value = video.bg3Priority ? 1 : 0;
        } else {
            known = false;
        }
        if (known) {
            putBigEndian(block, value, field.bytes);
        } else {
            for (std::size_t i = 0; i < field.bytes; ++i) {
                block.push_back(junk);
                junk = static_cast<std::uint8_t>(junk * 5 + 1);
            }
        }
    }
    return block;
}

Bytes videoMemoryOf(const savestate::Video& video) {
    Bytes memory = video.memory;
    memory.resize(savestate::videoMemoryBytes, 0);
    return memory;
}

} // namespace

Bytes snes9xState(const savestate::Video& video, const Snes9xFixture& how) {
    Bytes state;
    char header[16];
    std::snprintf(header, sizeof header, "#!s9xsnp:%04d\n", how.version);
    putText(state, header);
    const std::string name = "fixture.sfc";
    Bytes nameData(name.begin(), name.end());
    nameData.push_back(0);
    putBlock(state, "NAM", nameData);
    putBlock(state, "CPU", filler(48, 1));
    putBlock(state, "REG", filler(16, 2));
    if (how.withColours) {
        Bytes ppu = snes9xPpuBlock(video, how.version);
        if (how.ppuBytes != 0) {
            ppu.resize(how.ppuBytes);
        }
        putBlock(state, "PPU", ppu);
    }
    putBlock(state, "DMA", filler(8 * 16, 3));
    if (how.withVideoMemory) {
        Bytes memory = videoMemoryOf(video);
        memory.resize(how.videoMemoryBytes, 0);
        putBlock(state, "VRA", memory, how.packedVideoMemoryLength);
    }
    putBlock(state, "RAM", filler(0x20000, 4));
    putBlock(state, "SRA", filler(0x2000, 5));
    putBlock(state, "FIL", filler(0x8000, 6));
    putBlock(state, "SND", filler(0x10000 + 0x100, 7));
    putBlock(state, "CTL", filler(84, 8));
    putBlock(state, "TIM", filler(40, 9));
    return how.gzip ? gzipped(state) : state;
}

Bytes zsnesState(const savestate::Video& video) {
    // The layout from the start, field by field (name, bytes), little-endian.
    struct Part {
        const char* name;
        std::size_t bytes;
    };
    const Part parts[] = {
        {"zs_mesg", 26},
        {"zs_mesglen", 1},
        {"zs_version", 1},
        {"curcyc", 1},
        {"curypos", 2},
        {"cacheud", 1},
        {"ccud", 1},
        {"intrset", 1},
        {"cycpl", 1},
        {"cycphb", 1},
        {"spcon", 1},
        {"stackand", 2},
        {"stackor", 2},
        // processor
        {"xat", 2},
        {"xdbt", 1},
        {"xpbt", 1},
        {"xst", 2},
        {"xdt", 2},
        {"xxt", 2},
        {"xyt", 2},
        {"xp", 1},
        {"xe", 1},
        {"xpc", 2},
        {"xirqb", 1},
        {"debugger", 1},
        {"Curtable", 4},
        {"curnmi", 1},
        {"cycpbl", 4},
        {"cycpblt", 4},
        // video chip
        {"sndrot", 1},
        {"sndrot2", 1},
        {"INTEnab", 1},
        {"NMIEnab", 1},
        {"VIRQLoc", 2},
        {"vidbright", 1},
        {"previdbr", 1},
        {"forceblnk", 1},
        {"objptr", 4},
        {"objptrn", 4},
        {"objsize1", 1},
        {"objsize2", 1},
        {"objmovs1", 1},
        {"objadds1", 2},
        {"objmovs2", 1},
        {"objadds2", 2},
        {"oamaddrt", 2},
        {"oamaddrs", 2},
        {"objhipr", 1},
        {"bgmode", 1},
        {"bg3highst", 1},
        {"bgtilesz", 1},
        {"mosaicon", 1},
        {"mosaicsz", 1},
        {"bg1ptr", 2},
        {"bg2ptr", 2},
        {"bg3ptr", 2},
        {"bg4ptr", 2},
        {"bgptrb", 8},
        {"bgptrc", 8},
        {"bgptrd", 8},
        {"bg1scsize", 1},
        {"bg2scsize", 1},
        {"bg3scsize", 1},
        {"bg4scsize", 1},
        {"bg1objptr", 2},
        {"bg2objptr", 2},
        {"bg3objptr", 2},
        {"bg4objptr", 2},
        {"bg1scrolx", 2},
        {"bg2scrolx", 2},
        {"bg3scrolx", 2},
        {"bg4scrolx", 2},
        {"bg1sx", 2},
        {"bg1scroly", 2},
        {"bg2scroly", 2},
        {"bg3scroly", 2},
        {"bg4scroly", 2},
        {"addrincr", 2},
        {"vramincr", 1},
        {"vramread", 1},
        {"vramaddr", 4},
        {"cgaddr", 2},
        {"cgmod", 1},
        {"scrnon", 2},
        {"scrndist", 1},
        {"resolutn", 2},
        {"multa", 1},
        {"diva", 2},
        {"divres", 2},
        {"multres", 2},
        {"latchx", 2},
        {"latchy", 2},
        {"latchxr", 1},
        {"latchyr", 1},
        {"frskipper", 1},
        {"winl1", 1},
        {"winr1", 1},
        {"winl2", 1},
        {"winr2", 1},
        {"winbgen", 6},
        {"winlogica", 1},
        {"winlogicb", 1},
        {"winenabm", 1},
        {"winenabs", 1},
        {"mode7set", 1},
        {"mode7", 12},
        {"JoyAPos", 1},
        {"JoyBPos", 1},
        {"compmult", 4},
        {"joyalt", 1},
        {"wramrwadr", 4},
        {"dmadata", 129},
        {"irqon", 1},
        {"nexthdma", 1},
        {"curhdma", 1},
        {"hdmadata", 152},
        {"hdmatype", 1},
        {"coladd", 4},
        {"scaddset", 1},
        {"scaddtype", 1},
        {"voices", 8},
        {"oamram", 1024},
        {"cgram", 512},
        {"pcgram", 512},
        {"rest of the video chip", 3091 - 2584},
        {"wram", 0x20000},
        {"vram", 0x10000},
        {"chips", 275291 - 199699},
        {"thumbnail", 64 * 56 * 2},
    };
    Bytes state;
    std::uint8_t junk = 0x3C;
    const Bytes memory = videoMemoryOf(video);
    const auto putLittle = [&](std::uint32_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) {
            state.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    for (const Part& part : parts) {
        const std::string_view name = part.name;
        const std::size_t start = state.size();
        if (name == "zs_mesg") {
            putText(state, "ZSNES Save State File V143");
        } else if (name == "zs_mesglen") {
            state.push_back(0x1A);
        } else if (name == "zs_version") {
            state.push_back(143);
        } else if (name == "bgmode") {
            state.push_back(static_cast<std::uint8_t>(video.mode));
        } else if (name == "bg3highst") {
            state.push_back(video.bg3Priority ? 1 : 0);
        } else if (name == "bgtilesz") {
            std::uint8_t sizes = 0;
            for (std::size_t n = 0; n < 4; ++n) {
                sizes = static_cast<std::uint8_t>(sizes | (video.backgrounds[n].bigTiles ? 1 << n : 0));
            }
            state.push_back(sizes);
        } else if (name.size() == 6 && name.starts_with("bg") && name.ends_with("ptr")) {
            putLittle(video.backgrounds[static_cast<std::size_t>(name[2] - '1')].mapAddress, 2);
        } else if (name.ends_with("scsize")) {
            const savestate::Background& bg = video.backgrounds[static_cast<std::size_t>(name[2] - '1')];
            state.push_back(static_cast<std::uint8_t>((bg.wideMap ? 1 : 0) | (bg.tallMap ? 2 : 0)));
        } else if (name.ends_with("objptr") && name.size() == 9) {
            putLittle(video.backgrounds[static_cast<std::size_t>(name[2] - '1')].tileAddress, 2);
        } else if (name.ends_with("scrolx")) {
            putLittle(video.backgrounds[static_cast<std::size_t>(name[2] - '1')].scrollX, 2);
        } else if (name.ends_with("scroly")) {
            putLittle(video.backgrounds[static_cast<std::size_t>(name[2] - '1')].scrollY, 2);
        } else if (name == "cgram") {
            for (const std::uint16_t colour : video.colours) {
                putLittle(colour, 2);
            }
        } else if (name == "vram") {
            state.insert(state.end(), memory.begin(), memory.end());
        } else {
            for (std::size_t i = 0; i < part.bytes; ++i) {
                state.push_back(junk);
                junk = static_cast<std::uint8_t>(junk * 5 + 3);
            }
        }
        // Where the public readers of the format find the sprite memory, the colours, the work memory and the video
        // memory: a field list that reaches them elsewhere is wrong.
        const std::pair<std::string_view, std::size_t> landmarks[] = {
            {"oamram", 536}, {"cgram", 0x618}, {"wram", 0xC13}, {"vram", 0x20C13}};
        for (const auto& [landmark, at] : landmarks) {
            if (name == landmark && start != at) {
                throw std::logic_error(std::string("zsnesState: field ") + part.name + " at the wrong place");
            }
        }
        if (state.size() - start != part.bytes) {
            throw std::logic_error(std::string("zsnesState: field ") + part.name + " written with the wrong size");
        }
    }
    return state;
}

Bytes gzipped(const Bytes& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("gzipped: deflateInit2 failed");
    }
    Bytes out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("gzipped: deflate did not finish");
    }
    return out;
}

savestate::Video sampleVideo(unsigned seed) {
    savestate::Video video;
    for (std::size_t i = 0; i < savestate::colourCount; ++i) {
        video.colours[i] = static_cast<std::uint16_t>((i * 0x0421u + seed * 0x1F3u + (i << 7)) & 0x7FFF);
    }
    video.memory.resize(savestate::videoMemoryBytes);
    for (std::size_t i = 0; i < video.memory.size(); ++i) {
        video.memory[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8) + seed);
    }
    video.mode = static_cast<int>(seed % 8);
    video.bg3Priority = video.mode == 1;
    for (std::size_t n = 0; n < 4; ++n) {
        savestate::Background& bg = video.backgrounds[n];
        bg.mapAddress = static_cast<std::uint32_t>((seed + 3 * n + 1) % 32) * 0x800;
        bg.tileAddress = static_cast<std::uint32_t>((seed + n + 2) % 8) * 0x2000;
        bg.bigTiles = (seed >> n & 1) != 0;
        bg.wideMap = ((seed + n) & 1) != 0;
        bg.tallMap = ((seed + n) & 2) != 0;
        bg.scrollX = static_cast<std::uint16_t>(0x123 * (n + 1) + seed);
        bg.scrollY = static_cast<std::uint16_t>(0x0F1 * (n + 2) + seed);
    }
    return video;
}

} // namespace testing_support
