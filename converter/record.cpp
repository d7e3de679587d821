// The record of conversor's pictures, written and read by one definition of its fields.
#include "converter/record.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace record {

namespace {

constexpr std::string_view mapWord = "mapa";
constexpr std::string_view layerField = "camada=";

// A number that stands alone after `name` in `text` ("bpp=4"), the rest of the text after it.
bool readField(std::string_view& text, std::string_view name, std::uint64_t& value) {
    if (!text.starts_with(name)) {
        return false;
    }
    text.remove_prefix(name.size());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// The text up to the next space (or the end) after `name`, the rest after it.
bool readWord(std::string_view& text, std::string_view name, std::string_view& word) {
    if (!text.starts_with(name)) {
        return false;
    }
    text.remove_prefix(name.size());
    const std::size_t end = std::min(text.find(' '), text.size());
    word = text.substr(0, end);
    text.remove_prefix(end);
    return true;
}

int hexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "RRGGBB,RRGGBB,...": exactly `count` colours of six upper-case hex digits.
bool readColours(std::string_view text, std::size_t count, std::vector<palette::Rgb>& colours) {
    constexpr std::size_t colourText = 6;
    if (text.size() != count * (colourText + 1) - 1) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view one = text.substr(i * (colourText + 1), colourText);
        if (i + 1 < count && text[i * (colourText + 1) + colourText] != ',') {
            return false;
        }
        int channels[3] = {};
        for (int c = 0; c < 3; ++c) {
            const int high = hexDigit(one[static_cast<std::size_t>(2 * c)]);
            const int low = hexDigit(one[static_cast<std::size_t>(2 * c + 1)]);
            if (high < 0 || low < 0) {
                return false;
            }
            channels[c] = high << 4 | low;
        }
        colours.push_back({static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                           static_cast<std::uint8_t>(channels[2])});
    }
    return true;
}

bool readSheet(std::string_view text, Sheet& sheet) {
    std::uint64_t bits = 0;
    if (!readField(text, "bpp=", bits) || !readField(text, " bytes=", sheet.length) || bits > 8 ||
        !tiles::isDepth(static_cast<int>(bits))) {
        return false;
    }
    sheet.bitsPerPixel = static_cast<int>(bits);
    std::string_view word;
    if (readWord(text, " largura=", word)) {
        tiles::Arrangement arrangement;
        std::string_view block;
        if (tiles::readWidth(word, arrangement) != tiles::ArrangementFault::None || !readWord(text, " bloco=", block) ||
            tiles::readBlock(block, arrangement) != tiles::ArrangementFault::None ||
            tiles::faultOf(arrangement) != tiles::ArrangementFault::None || arrangement == tiles::Arrangement{}) {
            return false;
        }
        sheet.arrangement = arrangement;
    }
    if (readWord(text, " cores=", word) && !readColours(word, std::size_t{1} << bits, sheet.colours)) {
        return false;
    }
    return text.empty();
}

} // namespace

std::string textOf(const Sheet& sheet) {
    std::string text = "bpp=" + std::to_string(sheet.bitsPerPixel) + " bytes=" + std::to_string(sheet.length);
    if (sheet.arrangement != tiles::Arrangement{}) {
        text += " largura=" + std::to_string(sheet.arrangement.tilesPerRow) +
                " bloco=" + std::to_string(sheet.arrangement.blockWidth) + "x" +
                std::to_string(sheet.arrangement.blockHeight);
    }
    if (!sheet.colours.empty()) {
        // Digit by digit: at 8 bpp every sheet records 256 colours, and printing each one formatted took
        // most of the time of the sheet's own deflate.
        constexpr char digits[] = "0123456789ABCDEF";
        text += " cores=";
        std::size_t at = text.size();
        text.resize(at + 7 * sheet.colours.size() - 1, ','); // RRGGBB for each, a comma between
        for (const palette::Rgb& colour : sheet.colours) {
            for (const std::uint8_t channel : {colour.r, colour.g, colour.b}) {
                text[at++] = digits[channel >> 4];
                text[at++] = digits[channel & 15];
            }
            ++at; // over the comma
        }
    }
    return text;
}

std::string layerText(int background, int mode, int bitsPerPixel) {
    return std::string(layerField) + "BG" + std::to_string(background + 1) + " modo=" + std::to_string(mode) +
           " bpp=" + std::to_string(bitsPerPixel);
}

std::string mapText(int bitsPerPixel) {
    return std::string(mapWord) + " bpp=" + std::to_string(bitsPerPixel);
}

Recorded recordedIn(const png::Picture& picture) {
    Recorded recorded;
    for (const png::Text& text : picture.texts) {
        if (text.keyword != keyword || recorded.state == Recorded::State::Damaged) {
            continue;
        }
        const std::string_view value = text.text;
        Sheet sheet;
        if (value == mapWord || value.starts_with(std::string(mapWord) + " ")) {
            recorded = {Recorded::State::Map, {}};
        } else if (value.starts_with(layerField)) {
            recorded = {Recorded::State::Layer, {}};
        } else if (readSheet(value, sheet)) {
            recorded = {Recorded::State::Read, sheet};
        } else {
            recorded = {Recorded::State::Damaged, {}};
        }
    }
    // Every text of our keyword gives a state, so one still Absent has none: an editor that dropped ours may have
    // kept the comment that holds the same record.
    for (const png::Text& text : picture.texts) {
        Sheet sheet;
        if (recorded.state == Recorded::State::Absent && text.keyword == commentKeyword &&
            readSheet(text.text, sheet)) {
            recorded = {Recorded::State::Read, sheet};
        }
    }
    return recorded;
}

} // namespace record
