// The palette readers, rows, the repeated-colour rule and the way back.
#include "palette/palette.h"

#include "rom/image.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace palette {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint8_t widen(unsigned channel) {
    return static_cast<std::uint8_t>(channel << 3 | channel >> 2);
}

bool startsWith(Bytes file, std::string_view text) {
    return file.size() >= text.size() && std::equal(text.begin(), text.end(), file.begin(), [](char c, std::uint8_t b) {
               return static_cast<std::uint8_t>(c) == b;
           });
}

Reading failure(Problem problem, Kind kind, std::size_t line = 0) {
    Reading reading;
    reading.problem = problem;
    reading.kind = kind;
    reading.line = line;
    return reading;
}

Reading success(Kind kind, std::vector<Rgb> colours, bool console) {
    Reading reading;
    reading.problem = Problem::Sound;
    reading.kind = kind;
    reading.palette.colours = std::move(colours);
    reading.palette.fromConsole = console;
    reading.palette.kind = kind;
    return reading;
}

// ---- text palettes ----

// The file's lines, LF or CR LF ended; a last line end adds no empty line.
std::vector<std::string_view> linesOf(Bytes file) {
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The next blank-separated word of `text`, taken off it.
std::string_view nextWord(std::string_view& text) {
    text = trimmed(text);
    std::size_t end = 0;
    while (end < text.size() && !isSpace(text[end])) {
        ++end;
    }
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

enum class Number { Good, Malformed, Above255 };

// A decimal number of digits only. Values past 255 are told apart from words that are no number.
Number numberOf(std::string_view word, unsigned& value) {
    if (word.empty() || word.size() > 9 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Number::Malformed;
    }
    value = 0;
    for (const char c : word) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value > 255 ? Number::Above255 : Number::Good;
}

// Reads "R G B" from the start of `text`; what follows is left in it.
Problem colourOf(std::string_view& text, Rgb& colour) {
    std::array<unsigned, 3> values{};
    bool above = false;
    for (unsigned& value : values) {
        switch (numberOf(nextWord(text), value)) {
        case Number::Malformed:
            return Problem::MalformedLine;
        case Number::Above255:
            above = true;
            break;
        case Number::Good:
            break;
        }
    }
    if (above) {
        return Problem::ValueAbove255;
    }
    colour = {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
              static_cast<std::uint8_t>(values[2])};
    return Problem::Sound;
}

// JASC-PAL: "JASC-PAL", "0100", the count, then one "R G B" line a colour.
Reading readJasc(Bytes file) {
    const std::vector<std::string_view> lines = linesOf(file);
    if (lines.empty() || trimmed(lines[0]) != "JASC-PAL") {
        return failure(Problem::MalformedLine, Kind::Jasc, 1);
    }
    if (lines.size() < 2 || trimmed(lines[1]) != "0100") {
        return failure(Problem::MalformedLine, Kind::Jasc, 2);
    }
    if (lines.size() < 3) {
        return failure(Problem::WrongCount, Kind::Jasc, 3);
    }
    unsigned count = 0;
    std::string_view countLine = trimmed(lines[2]);
    const std::string_view countWord = nextWord(countLine);
    if (!countLine.empty() || countWord.empty() || countWord.size() > 9 ||
        !std::all_of(countWord.begin(), countWord.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return failure(Problem::MalformedLine, Kind::Jasc, 3);
    }
    for (const char c : countWord) {
        count = count * 10 + static_cast<unsigned>(c - '0');
    }
    if (count == 0 || count > mostColours) {
        return failure(Problem::WrongCount, Kind::Jasc, 3);
    }
    std::vector<Rgb> colours;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = 3 + i;
        if (index >= lines.size()) {
            return failure(Problem::WrongCount, Kind::Jasc, index + 1);
        }
        std::string_view text = lines[index];
        Rgb colour;
        if (const Problem problem = colourOf(text, colour); problem != Problem::Sound) {
            return failure(problem, Kind::Jasc, index + 1);
        }
        if (!trimmed(text).empty()) {
            return failure(Problem::MalformedLine, Kind::Jasc, index + 1);
        }
        colours.push_back(colour);
    }
    return success(Kind::Jasc, std::move(colours), false);
}

// GIMP: "GIMP Palette", then "Name:" and "Columns:" lines, "#" comments, blank lines and "R G B name" lines.
Reading readGimp(Bytes file) {
    const std::vector<std::string_view> lines = linesOf(file);
    if (lines.empty() || trimmed(lines[0]) != "GIMP Palette") {
        return failure(Problem::MalformedLine, Kind::Gimp, 1);
    }
    std::vector<Rgb> colours;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        std::string_view text = trimmed(lines[index]);
        if (text.empty() || text.front() == '#' || text.starts_with("Name:") || text.starts_with("Columns:")) {
            continue;
        }
        Rgb colour;
        if (const Problem problem = colourOf(text, colour); problem != Problem::Sound) {
            return failure(problem, Kind::Gimp, index + 1);
        }
        if (colours.size() == mostColours) {
            return failure(Problem::TooManyColours, Kind::Gimp, index + 1);
        }
        colours.push_back(colour);
    }
    if (colours.empty()) {
        return failure(Problem::NoColours, Kind::Gimp);
    }
    return success(Kind::Gimp, std::move(colours), false);
}

// ---- binary sources ----

std::vector<Rgb> consoleColours(Bytes words) {
    std::vector<Rgb> colours;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        colours.push_back(fromConsole(static_cast<std::uint16_t>(words[i] | words[i + 1] << 8)));
    }
    return colours;
}

std::vector<Rgb> triples(Bytes bytes, std::size_t count) {
    std::vector<Rgb> colours;
    for (std::size_t i = 0; i < count; ++i) {
        colours.push_back({bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]});
    }
    return colours;
}

Reading readState(Bytes file) {
    const savestate::Reading state = savestate::read(file, savestate::Need::Colours);
    const Kind kind = state.emulator == savestate::Emulator::Zsnes ? Kind::ZsnesState : Kind::Snes9xState;
    if (state.problem != savestate::Problem::Sound) {
        Reading reading = failure(Problem::State, kind);
        reading.state = state.problem;
        return reading;
    }
    std::vector<Rgb> colours;
    for (const std::uint16_t colour : state.video.colours) {
        colours.push_back(fromConsole(colour));
    }
    return success(kind, std::move(colours), true);
}

bool isImage(std::size_t size) {
    return rom::isImageSize(size) && size >= rom::copierHeaderUnit;
}

// Where HiROM addresses reach: banks 0x80-0xFF, 24 bits.
inline constexpr std::uint32_t addressEnd = 0x1000000;

Reading readImage(Bytes file, std::uint32_t address) {
    const std::size_t start = rom::headerBytesOf(file.size());
    const std::size_t dataSize = file.size() - start;
    if (address < rom::hiRomMirrorBase || address >= addressEnd) {
        return failure(Problem::AddressOutsideImage, Kind::Image);
    }
    const std::size_t offset = rom::hiRomToOffset(address);
    if (offset >= dataSize || dataSize - offset < 2) {
        return failure(Problem::AddressOutsideImage, Kind::Image);
    }
    const std::size_t bytes = std::min(dataSize - offset, dumpBytes) & ~std::size_t{1};
    return success(Kind::Image, consoleColours(file.subspan(start + offset, bytes)), true);
}

} // namespace

Rgb fromConsole(std::uint16_t colour) {
    return {widen(colour & 0x1Fu), widen(colour >> 5 & 0x1Fu), widen(colour >> 10 & 0x1Fu)};
}

std::uint16_t toConsole(Rgb colour) {
    return static_cast<std::uint16_t>(colour.r >> 3 | (colour.g >> 3) << 5 | (colour.b >> 3) << 10);
}

namespace {

// Steps 3 to 5 of read: the sources told apart by their size alone. An address goes with an image only.
Reading readBySize(Bytes file, std::optional<std::uint32_t> address) {
    if (isImage(file.size())) {
        return address ? readImage(file, *address) : failure(Problem::ImageWithoutAddress, Kind::Image);
    }
    Reading reading;
    if (file.size() == rgbBytes) {
        reading = success(Kind::RgbTriples, triples(file, mostColours), false);
    } else if (file.size() == actBytes) {
        const std::size_t said = std::size_t{file[rgbBytes]} << 8 | file[rgbBytes + 1];
        reading = success(Kind::Act, triples(file, said >= 1 && said <= mostColours ? said : mostColours), false);
    } else if (!file.empty() && file.size() <= dumpBytes) {
        if (file.size() % 2 != 0) {
            return failure(Problem::OddSizedDump, Kind::ColourDump);
        }
        reading = success(Kind::ColourDump, consoleColours(file), true);
    } else {
        return failure(Problem::Unrecognised, Kind::ColourDump);
    }
    return address ? failure(Problem::AddressWithoutImage, reading.kind) : reading;
}

} // namespace

Reading read(std::span<const std::uint8_t> file, std::optional<std::uint32_t> address) {
    Reading reading;
    if (startsWith(file, "JASC-PAL")) {
        reading = readJasc(file);
    } else if (startsWith(file, "GIMP Palette")) {
        reading = readGimp(file);
    } else if (savestate::looksLikeState(file)) {
        reading = readState(file);
        // gzip's opening bytes are also a colour that a file of RGB colours may start with (#1F8B08): such a file
        // that inflates to no state is told by its size where that is one of RGB triples, .act or an image, which
        // no state cut short has. A dump of as many bytes as a cut state may have stays the state it failed to be.
        if (reading.problem != Problem::Sound && savestate::opensAsGzip(file) &&
            (file.size() == rgbBytes || file.size() == actBytes || isImage(file.size()))) {
            return readBySize(file, address);
        }
    } else {
        return readBySize(file, address);
    }
    if (address && reading.problem == Problem::Sound) {
        return failure(Problem::AddressWithoutImage, reading.kind);
    }
    return reading;
}

std::optional<std::vector<Rgb>> row(const Palette& palette, int bpp, int n) {
    if (bpp < 1 || bpp > 8 || n < 0) {
        return std::nullopt;
    }
    const std::size_t size = std::size_t{1} << bpp;
    const std::size_t first = static_cast<std::size_t>(n) * size;
    if (first >= palette.colours.size() || palette.colours.size() - first < size) {
        return std::nullopt;
    }
    const auto start = palette.colours.begin() + static_cast<std::ptrdiff_t>(first);
    return std::vector<Rgb>(start, start + static_cast<std::ptrdiff_t>(size));
}

namespace {

struct Offset {
    int r, g, b;
};

inline constexpr int farthestLevel = 7;

// The offsets for RGB colours, by increasing squared distance, ties in the loops' order.
const std::vector<Offset>& rgbOffsets() {
    static const std::vector<Offset> offsets = [] {
        std::vector<Offset> all;
        for (int r = -farthestLevel; r <= farthestLevel; ++r) {
            for (int g = -farthestLevel; g <= farthestLevel; ++g) {
                for (int b = -farthestLevel; b <= farthestLevel; ++b) {
                    if (r != 0 || g != 0 || b != 0) {
                        all.push_back({r, g, b});
                    }
                }
            }
        }
        std::stable_sort(all.begin(), all.end(), [](const Offset& x, const Offset& y) {
            return x.r * x.r + x.g * x.g + x.b * x.b < y.r * y.r + y.g * y.g + y.b * y.b;
        });
        return all;
    }();
    return offsets;
}

std::optional<Rgb> consoleStandIn(Rgb colour, const std::unordered_set<std::uint32_t>& used) {
    for (unsigned k = 1; k < 512; ++k) {
        const Rgb candidate{static_cast<std::uint8_t>(colour.r ^ (k >> 6 & 7)),
                            static_cast<std::uint8_t>(colour.g ^ (k >> 3 & 7)),
                            static_cast<std::uint8_t>(colour.b ^ (k & 7))};
        if (!used.contains(keyOf(candidate))) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<Rgb> rgbStandIn(Rgb colour, const std::unordered_set<std::uint32_t>& used) {
    for (const Offset& offset : rgbOffsets()) {
        const int r = colour.r + offset.r;
        const int g = colour.g + offset.g;
        const int b = colour.b + offset.b;
        if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
            continue;
        }
        const Rgb candidate{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
        if (!used.contains(keyOf(candidate))) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<Rgb> distinctEntries(std::span<const Rgb> row, bool console) {
    // Every colour of the row is taken from the start, so that no stand-in can be a colour that a later entry
    // keeps as its own. A row of at most 256 entries always finds a stand-in: a colour has 511 candidates, and
    // fewer than 256 of them can be taken by the others.
    std::unordered_set<std::uint32_t> used;
    for (const Rgb& colour : row) {
        used.insert(keyOf(colour));
    }
    std::unordered_set<std::uint32_t> kept;
    std::vector<Rgb> entries;
    entries.reserve(row.size());
    for (const Rgb& colour : row) {
        if (kept.insert(keyOf(colour)).second) {
            entries.push_back(colour);
            continue;
        }
        const std::optional<Rgb> standIn = console ? consoleStandIn(colour, used) : rgbStandIn(colour, used);
        const Rgb entry = standIn.value_or(colour);
        used.insert(keyOf(entry));
        entries.push_back(entry);
    }
    return entries;
}

const char* reasonText(Problem problem) {
    switch (problem) {
    case Problem::Sound:
        return "paleta lida";
    case Problem::Unrecognised:
        return "n\xE3o \xE9 uma paleta conhecida (despejo de cores, RGB, .act, JASC-PAL, GIMP, estado salvo ou imagem)";
    case Problem::OddSizedDump:
        return "um despejo de cores tem um n\xFAmero \xEDmpar de bytes";
    case Problem::MalformedLine:
        return "linha malformada";
    case Problem::ValueAbove255:
        return "valor de cor acima de 255";
    case Problem::WrongCount:
        return "a contagem de cores n\xE3o confere";
    case Problem::TooManyColours:
        return "mais de 256 cores";
    case Problem::NoColours:
        return "nenhuma cor";
    case Problem::State:
        return "estado salvo ileg\xEDvel";
    case Problem::ImageWithoutAddress:
        return "\xE9 uma imagem do cartucho: falta -endereco";
    case Problem::AddressWithoutImage:
        return "-endereco s\xF3 vale para uma imagem do cartucho";
    case Problem::AddressOutsideImage:
        return "o endere\xE7o fica fora da imagem";
    }
    return "paleta ileg\xEDvel";
}

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::ColourDump:
        return "despejo de cores";
    case Kind::RgbTriples:
        return "paleta RGB";
    case Kind::Act:
        return "paleta .act";
    case Kind::Jasc:
        return "paleta JASC-PAL";
    case Kind::Gimp:
        return "paleta do GIMP";
    case Kind::Snes9xState:
        return "estado do snes9x";
    case Kind::ZsnesState:
        return "estado do ZSNES";
    case Kind::Image:
        return "imagem do cartucho";
    }
    return "paleta";
}

} // namespace palette
