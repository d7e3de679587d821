// Fuzz target: arbitrary bytes read as a palette source, without an address and with one taken from the input's
// last bytes; then every row at 2, 4 and 8 bits a pixel, its PNG palette with repeated colours apart, and the way
// back from each entry to its index.
#include "check.h"
#include "palette/palette.h"

#include <cstdint>
#include <set>

namespace {

void checkRows(const palette::Palette& p) {
    CHECK(!p.colours.empty() && p.colours.size() <= palette::mostColours);
    for (const int bpp : {2, 4, 8}) {
        const int size = 1 << bpp;
        for (int n = 0; n * size <= static_cast<int>(p.colours.size()); ++n) {
            const auto row = palette::row(p, bpp, n);
            CHECK(row.has_value() == ((n + 1) * size <= static_cast<int>(p.colours.size())));
            if (!row) {
                continue;
            }
            const std::vector<palette::Rgb> entries = palette::distinctEntries(*row, p.fromConsole);
            CHECK(entries.size() == row->size());
            const palette::Lookup lookup(entries);
            std::set<std::uint32_t> seen;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const palette::Rgb e = entries[i];
                CHECK(seen.insert(std::uint32_t{e.r} << 16 | std::uint32_t{e.g} << 8 | e.b).second);
                CHECK(lookup.indexOf(e) == i);
                if (p.fromConsole) {
                    CHECK(palette::toConsole(e) == palette::toConsole((*row)[i]));
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::span<const std::uint8_t> file(bytes, size);
    const palette::Reading plain = palette::read(file);
    if (plain.problem == palette::Problem::Sound) {
        checkRows(plain.palette);
        CHECK(plain.palette.kind == plain.kind && plain.kind != palette::Kind::Image);
    }
    if (size >= 3) {
        const std::uint32_t address =
            std::uint32_t{bytes[size - 3]} << 16 | std::uint32_t{bytes[size - 2]} << 8 | bytes[size - 1];
        const palette::Reading atAddress = palette::read(file, address);
        if (atAddress.problem == palette::Problem::Sound) {
            CHECK(atAddress.kind == palette::Kind::Image);
            checkRows(atAddress.palette);
        }
    }
    return 0;
}
