// png_bench: conversor's round trip of the sample image's 184 graphics (each to its PNG sheet, and each sheet back
// to its graphic file) at 2, 4 and 8 bits a pixel, against zlib alone deflating and inflating the same rows of
// pixels at the same level; and the preview page of the sample written to a folder, against the same PNGs alone
// written there. Beside them, what palettes and arrangements cost: sheets in a palette row against greys, RGB saves
// mapped back by colour against grey RGB saves, sheets in 2x2 blocks against the default, and a 32x32 tilemap's
// picture against a sheet of as many pixels. Side by side in one run, with the ratios in a summary.
#include "bench/instructions.h"
#include "bench/run.h"
#include "converter/map.h"
#include "converter/preview.h"
#include "converter/sheets.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "png/png.h"
#include "rom/rom.h"
#include "store/format.h"
#include "store/rom_block.h"
#include "store/store.h"
#include "support.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::Bytes;

// The sample image's graphics, and its log.txt, as descompressor writes them.
struct Sample {
    std::vector<Bytes> graphics;
    std::string log;
};

Sample makeSample() {
    const testing_support::TempDir dir;
    const std::string image = (dir / "sample.sfc").string();
    if (std::system((std::string(MAKESAMPLE_PROGRAM) + " '" + image + "'").c_str()) != 0) {
        std::fprintf(stderr, "makesample failed\n");
        std::exit(1);
    }
    Rom rom;
    rom.setPath(image.c_str());
    if (rom.load() != 0) {
        std::exit(1);
    }
    Sample sample;
    for (int graphic = 0; graphic < store::graphicCount; ++graphic) {
        rom.seek(store::entryAddress(graphic), AddressMode::HiRom);
        const std::uint32_t address = rom.read24();
        const std::uint32_t size = rom.read16();
        store::DecodedBlock block = store::decodeBlock(rom, address, size);
        char line[64];
        std::snprintf(line, sizeof line, "grafico_%03d.bin %06x %04x\n", graphic, address, block.compressedLength);
        sample.log += line;
        sample.graphics.push_back(std::move(block.output));
    }
    return sample;
}

const Sample& sample() {
    static const Sample made = makeSample();
    return made;
}

const std::vector<Bytes>& graphics() {
    return sample().graphics;
}

// One depth's work: the graphics, their PNGs, and the PNGs' pixel rows as zlib gets them (each row after its
// filter byte), deflated.
struct Depth {
    int bits = 0;
    std::vector<Bytes> pngs;
    std::vector<Bytes> rows;
    std::vector<Bytes> deflated;
    std::size_t pixelBytes = 0;
};

Bytes rowsOf(const Bytes& file) {
    png::Picture picture;
    png::read(file, picture);
    const auto stride = static_cast<std::size_t>(png::rowBytes(picture.header, picture.header.width));
    Bytes rows;
    for (std::uint32_t y = 0; y < picture.header.height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), picture.rows.begin() + static_cast<std::ptrdiff_t>(stride * y),
                    picture.rows.begin() + static_cast<std::ptrdiff_t>(stride * (y + 1)));
    }
    return rows;
}

Bytes deflate(const Bytes& rows) {
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    Bytes out(size);
    compress2(out.data(), &size, rows.data(), static_cast<uLong>(rows.size()), png::compressionLevel);
    out.resize(size);
    return out;
}

const Depth& depth(int bits) {
    static std::map<int, Depth> depths;
    Depth& made = depths[bits];
    if (made.bits == 0) {
        made.bits = bits;
        for (const Bytes& graphic : graphics()) {
            // A graphic of no whole tile has no PNG, and is passed over both ways.
            made.pngs.push_back(sheets::pngOf(graphic, bits).value_or(Bytes{}));
            if (!made.pngs.back().empty()) {
                made.rows.push_back(rowsOf(made.pngs.back()));
                made.deflated.push_back(deflate(made.rows.back()));
                made.pixelBytes += made.rows.back().size();
            }
        }
    }
    return made;
}

// A colour dump of 256 console colours that repeats black every fourth entry, as real palettes repeat colours: the
// PNG entries of its row 0 at `bits`, apart as palette::distinctEntries makes them.
const std::vector<palette::Rgb>& colours(int bits) {
    static std::map<int, std::vector<palette::Rgb>> made;
    std::vector<palette::Rgb>& entries = made[bits];
    if (entries.empty()) {
        Bytes dump;
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned colour = i % 4 == 2 ? 0 : (i * 0x0421u + 5) & 0x7FFF;
            dump.push_back(static_cast<std::uint8_t>(colour));
            dump.push_back(static_cast<std::uint8_t>(colour >> 8));
        }
        const palette::Reading reading = palette::read(dump);
        entries = palette::distinctEntries(palette::row(reading.palette, bits, 0).value(), true);
    }
    return entries;
}

// What the way back meets after an editor's RGB save: each sheet as an RGB picture without our record, drawn in
// the greys or in the palette row's colours.
struct Saves {
    std::vector<Bytes> greys;
    std::vector<Bytes> coloured;
};

Bytes rgbSave(const Bytes& indexedPng) {
    png::Picture picture;
    png::read(indexedPng, picture);
    Bytes pixels;
    pixels.reserve(std::size_t{picture.header.width} * picture.header.height * 3);
    for (std::uint32_t y = 0; y < picture.header.height; ++y) {
        for (std::uint32_t x = 0; x < picture.header.width; ++x) {
            const png::Colour colour = png::colourAt(picture, x, y);
            pixels.insert(pixels.end(),
                          {static_cast<std::uint8_t>(colour.red >> 8), static_cast<std::uint8_t>(colour.green >> 8),
                           static_cast<std::uint8_t>(colour.blue >> 8)});
        }
    }
    return png::writeRgb({picture.header.width, picture.header.height, false, {}, pixels}).value();
}

const Saves& saves(int bits) {
    static std::map<int, Saves> made;
    Saves& work = made[bits];
    if (work.greys.empty()) {
        for (const Bytes& graphic : graphics()) {
            const std::optional<Bytes> grey = sheets::pngOf(graphic, bits);
            const std::optional<Bytes> coloured = sheets::pngOf(graphic, bits, {}, colours(bits));
            work.greys.push_back(grey ? rgbSave(*grey) : Bytes{});
            work.coloured.push_back(coloured ? rgbSave(*coloured) : Bytes{});
        }
    }
    return work;
}

// 2x2 blocks, 16 tiles a row: the sprites' arrangement.
constexpr tiles::Arrangement blocks{16, 2, 2};

// A screen's tilemap as title screens are laid: 32x32 entries naming 1024 tiles of 4 bpp in order, a palette row
// for each band of four rows, the last cell of each half row mirrored and of each row flipped too; and the sheet of
// as many pixels, the same tiles 32 a row.
struct Screen {
    Bytes map;
    Bytes tiles;
};

const Screen& screen() {
    static const Screen made = [] {
        Screen work;
        for (unsigned i = 0; i < 32 * 32; ++i) {
            const unsigned entry =
                i | (i / 128 % 8) << 10 | (i % 16 == 15 ? 0x4000u : 0) | (i % 32 == 31 ? 0x8000u : 0);
            work.map.push_back(static_cast<std::uint8_t>(entry));
            work.map.push_back(static_cast<std::uint8_t>(entry >> 8));
        }
        for (const Bytes& graphic : graphics()) {
            work.tiles.insert(work.tiles.end(), graphic.begin(), graphic.end());
        }
        work.tiles.resize(1024 * tiles::tileBytes(4), 0x5A);
        return work;
    }();
    return made;
}

constexpr tiles::Arrangement screenWide{32, 1, 1};

// The counter of instructions for one pass over the 184 graphics.
const char* const instructionsName = "instructions";

// The loop of `once` over the state, with the instructions of one pass where the system counts them.
template <class Once> void measure(benchmark::State& state, Once once) {
    InstructionCounter counter;
    counter.begin();
    for (auto _ : state) {
        once();
    }
    const std::optional<std::uint64_t> instructions = counter.end();
    if (instructions && state.iterations() > 0) {
        state.counters[instructionsName] = static_cast<double>(*instructions) / static_cast<double>(state.iterations());
    }
}

void toPng(benchmark::State& state) {
    const Depth& work = depth(static_cast<int>(state.range(0)));
    measure(state, [&] {
        for (const Bytes& graphic : graphics()) {
            benchmark::DoNotOptimize(sheets::pngOf(graphic, work.bits));
        }
    });
}

void toBin(benchmark::State& state) {
    const Depth& work = depth(static_cast<int>(state.range(0)));
    measure(state, [&] {
        for (std::size_t graphic = 0; graphic < graphics().size(); ++graphic) {
            if (!work.pngs[graphic].empty()) {
                benchmark::DoNotOptimize(sheets::graphicOf(work.pngs[graphic], graphics()[graphic], work.bits));
            }
        }
    });
}

void toPngPalette(benchmark::State& state) {
    const Depth& work = depth(static_cast<int>(state.range(0)));
    const std::vector<palette::Rgb>& entries = colours(work.bits);
    measure(state, [&] {
        for (const Bytes& graphic : graphics()) {
            benchmark::DoNotOptimize(sheets::pngOf(graphic, work.bits, {}, entries));
        }
    });
}

// RGB saves back by colour: grey ones as the greys take them, coloured ones with -paleta's colours given again.
void backFromRgb(benchmark::State& state, bool coloured) {
    const int bits = static_cast<int>(state.range(0));
    const Saves& work = saves(bits);
    const std::vector<Bytes>& pngs = coloured ? work.coloured : work.greys;
    const sheets::Given given{false, {}, coloured ? colours(bits) : std::vector<palette::Rgb>{}};
    measure(state, [&] {
        for (std::size_t graphic = 0; graphic < graphics().size(); ++graphic) {
            if (!pngs[graphic].empty()) {
                benchmark::DoNotOptimize(sheets::graphicOf(pngs[graphic], graphics()[graphic], bits, given));
            }
        }
    });
}

void toBinRgbGrey(benchmark::State& state) {
    backFromRgb(state, false);
}

void toBinRgbPalette(benchmark::State& state) {
    backFromRgb(state, true);
}

void toPngBlocks(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    measure(state, [&] {
        for (const Bytes& graphic : graphics()) {
            benchmark::DoNotOptimize(sheets::pngOf(graphic, bits, blocks));
        }
    });
}

void toBinBlocks(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    static std::map<int, std::vector<Bytes>> made;
    std::vector<Bytes>& pngs = made[bits];
    if (pngs.empty()) {
        for (const Bytes& graphic : graphics()) {
            pngs.push_back(sheets::pngOf(graphic, bits, blocks).value_or(Bytes{}));
        }
    }
    measure(state, [&] {
        for (std::size_t graphic = 0; graphic < graphics().size(); ++graphic) {
            if (!pngs[graphic].empty()) {
                benchmark::DoNotOptimize(sheets::graphicOf(pngs[graphic], graphics()[graphic], bits));
            }
        }
    });
}

// zlib alone on the 2x2 sheets' rows: the blocks change what deflate is given, and so its time.
void zlibDeflateBlocks(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    static std::map<int, std::vector<Bytes>> made;
    std::vector<Bytes>& rows = made[bits];
    if (rows.empty()) {
        for (const Bytes& graphic : graphics()) {
            const std::optional<Bytes> png = sheets::pngOf(graphic, bits, blocks);
            if (png) {
                rows.push_back(rowsOf(*png));
            }
        }
    }
    measure(state, [&] {
        for (const Bytes& one : rows) {
            benchmark::DoNotOptimize(deflate(one));
        }
    });
}

void map32x32(benchmark::State& state) {
    measure(state, [&] { benchmark::DoNotOptimize(tilemap::greyPictureOf(screen().map, screen().tiles, 4, 32, 0)); });
}

void sheet256x256(benchmark::State& state) {
    measure(state, [&] { benchmark::DoNotOptimize(sheets::pngOf(screen().tiles, 4, screenWide)); });
}

void zlibDeflate(benchmark::State& state) {
    const Depth& work = depth(static_cast<int>(state.range(0)));
    measure(state, [&] {
        for (const Bytes& rows : work.rows) {
            benchmark::DoNotOptimize(deflate(rows));
        }
    });
}

void zlibInflate(benchmark::State& state) {
    const Depth& work = depth(static_cast<int>(state.range(0)));
    measure(state, [&] {
        for (std::size_t i = 0; i < work.rows.size(); ++i) {
            Bytes out(work.rows[i].size());
            uLongf size = static_cast<uLongf>(out.size());
            uncompress(out.data(), &size, work.deflated[i].data(), static_cast<uLong>(work.deflated[i].size()));
            benchmark::DoNotOptimize(out);
        }
    });
}

// Writes a file as conversor writes the preview's pictures into their new folder.
void put(const std::string& path, std::span<const std::uint8_t> bytes) {
    platform::File out = platform::openFile(path.c_str(), "wb");
    if (!out || !platform::writeAll(out.get(), bytes) || !platform::closeFile(out)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The page: its pictures and its text made and written into a folder.
void page(benchmark::State& state) {
    const testing_support::TempDir dir;
    std::vector<std::optional<Bytes>> all(graphics().begin(), graphics().end());
    const std::string& log = sample().log;
    measure(state, [&] {
        const preview::Page made = preview::pageOf(all, preview::blocksOf(log, store::graphicCount));
        for (const preview::Picture& picture : made.pictures) {
            put((dir / picture.name).string(), picture.png.value());
        }
        put((dir / "previa.html").string(),
            std::span(reinterpret_cast<const std::uint8_t*>(made.html.data()), made.html.size()));
    });
}

// The same PNGs alone, as conversor -png 2 and -png 4 make them, written into a folder.
void pngsAlone(benchmark::State& state) {
    const testing_support::TempDir dir;
    measure(state, [&] {
        for (std::size_t graphic = 0; graphic < graphics().size(); ++graphic) {
            for (const int bits : preview::depths) {
                const std::optional<Bytes> png = sheets::pngOf(graphics()[graphic], bits);
                if (png) {
                    put((dir / ("grafico_" + std::to_string(graphic) + "_" + std::to_string(bits) + ".png")).string(),
                        *png);
                }
            }
        }
    });
}

// After the usual lines, for each depth: the round trip, zlib's share, and how many times zlib's time it takes.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (!standsForItsBenchmark(run)) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            const std::string bits = run.run_name.args;
            times_[bits][name] = run.GetAdjustedRealTime();
            if (const auto found = run.counters.find(instructionsName); found != run.counters.end()) {
                instructions_[bits][name] = found->second / 1e6;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nAll 184 graphics. conversor = to PNG + back; zlib = deflate + inflate of the same rows at "
                    "level %d; ratio = conversor / zlib.\n\nTimes in ms:\n",
                    png::compressionLevel);
        table(times_);
        if (!instructions_.empty()) {
            std::printf("\nMillions of instructions:\n");
            table(instructions_);
        }
        std::printf("\nPalettes and arrangements, times in ms (ratio = the first / the second):\n");
        std::printf("%-4s %12s %12s %6s | %12s %12s %6s | %12s %12s %6s\n", "bpp", "PNG palette", "PNG grey", "ratio",
                    "RGB palette", "RGB grey", "ratio", "PNG 2x2", "PNG", "ratio");
        for (auto& [bits, by] : times_) {
            if (bits.empty()) {
                continue;
            }
            std::printf("%-4s %12.3f %12.3f %5.2fx | %12.3f %12.3f %5.2fx | %12.3f %12.3f %5.2fx\n", bits.c_str(),
                        by["toPngPalette"], by["toPng"], by["toPngPalette"] / by["toPng"], by["toBinRgbPalette"],
                        by["toBinRgbGrey"], by["toBinRgbPalette"] / by["toBinRgbGrey"], by["toPngBlocks"], by["toPng"],
                        by["toPngBlocks"] / by["toPng"]);
            std::printf("%-4s %12s %12s %6s | %12s %12s %6s | %12.3f %12.3f %5.2fx  (-bin 2x2, -bin)\n", "", "", "", "",
                        "", "", "", by["toBinBlocks"], by["toBin"], by["toBinBlocks"] / by["toBin"]);
            std::printf("%-4s %12s %12s %6s | %12s %12s %6s | %12.3f %12.3f %5.2fx  (deflate alone: 2x2, default)\n",
                        "", "", "", "", "", "", "", by["zlibDeflateBlocks"], by["zlibDeflate"],
                        by["zlibDeflateBlocks"] / by["zlibDeflate"]);
        }
        std::map<std::string, double>& pages = times_[""];
        std::printf(
            "\nA 32x32 tilemap's picture at 4 bpp in greys %.3f ms, a 256x256 sheet of its tiles %.3f ms: ratio "
            "%.2fx.\n",
            pages["map32x32"], pages["sheet256x256"], pages["map32x32"] / pages["sheet256x256"]);
        std::printf("\nThe preview page of the sample, %zu PNGs and the HTML, in ms: page %.3f, the same PNGs alone "
                    "%.3f, ratio %.2fx.\n",
                    preview::pageOf(std::vector<std::optional<Bytes>>(graphics().begin(), graphics().end()), {})
                        .pictures.size(),
                    pages["page"], pages["pngsAlone"], pages["page"] / pages["pngsAlone"]);
    }

private:
    using Figures = std::map<std::string, std::map<std::string, double>>;

    static void table(Figures& figures) {
        std::printf("%-4s %9s %9s %9s | %9s %9s %9s | %6s\n", "bpp", "to PNG", "back", "conversor", "deflate",
                    "inflate", "zlib", "ratio");
        for (auto& [bits, by] : figures) {
            if (bits.empty()) {
                continue; // the page's, shown apart
            }
            const double ours = by["toPng"] + by["toBin"];
            const double zlib = by["zlibDeflate"] + by["zlibInflate"];
            std::printf("%-4s %9.3f %9.3f %9.3f | %9.3f %9.3f %9.3f | %5.2fx\n", bits.c_str(), by["toPng"], by["toBin"],
                        ours, by["zlibDeflate"], by["zlibInflate"], zlib, ours / zlib);
        }
    }

    Figures times_;
    Figures instructions_;
};

} // namespace

int main(int argc, char** argv) {
    for (const auto& [name, function] :
         std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{{"toPng", toPng},
                                                                          {"toBin", toBin},
                                                                          {"zlibDeflate", zlibDeflate},
                                                                          {"zlibInflate", zlibInflate},
                                                                          {"toPngPalette", toPngPalette},
                                                                          {"toBinRgbGrey", toBinRgbGrey},
                                                                          {"toBinRgbPalette", toBinRgbPalette},
                                                                          {"toPngBlocks", toPngBlocks},
                                                                          {"toBinBlocks", toBinBlocks},
                                                                          {"zlibDeflateBlocks", zlibDeflateBlocks}}) {
        benchmark::RegisterBenchmark(name, function)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("page", page)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pngsAlone", pngsAlone)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("map32x32", map32x32)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sheet256x256", sheet256x256)->Unit(benchmark::kMillisecond);
    // Every graphic must come back as it went before its time means anything.
    for (const int bits : {2, 4, 8}) {
        for (std::size_t graphic = 0; graphic < graphics().size(); ++graphic) {
            const Bytes& png = depth(bits).pngs[graphic];
            if (!png.empty() && sheets::graphicOf(png, graphics()[graphic], bits).bytes != graphics()[graphic]) {
                std::fprintf(stderr, "graphic %zu does not come back at %d bpp\n", graphic, bits);
                return 1;
            }
        }
    }
    // The same for the RGB saves and the blocks, and the map must be drawn.
    for (const int bits : {2, 4, 8}) {
        for (std::size_t graphic = 0; graphic < graphics().size(); ++graphic) {
            const Bytes& grey = saves(bits).greys[graphic];
            const Bytes& coloured = saves(bits).coloured[graphic];
            const std::optional<Bytes> inBlocks = sheets::pngOf(graphics()[graphic], bits, blocks);
            if ((!grey.empty() && sheets::graphicOf(grey, graphics()[graphic], bits).bytes != graphics()[graphic]) ||
                (!coloured.empty() &&
                 sheets::graphicOf(coloured, graphics()[graphic], bits, {false, {}, colours(bits)}).bytes !=
                     graphics()[graphic]) ||
                (inBlocks && sheets::graphicOf(*inBlocks, graphics()[graphic], bits).bytes != graphics()[graphic])) {
                std::fprintf(stderr, "graphic %zu does not come back from its RGB saves or blocks at %d bpp\n", graphic,
                             bits);
                return 1;
            }
        }
    }
    if (!tilemap::greyPictureOf(screen().map, screen().tiles, 4, 32, 0)) {
        std::fprintf(stderr, "the tilemap is not drawn\n");
        return 1;
    }
    SummaryReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
