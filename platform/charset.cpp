// Windows-1252, UTF-8 and UTF-16 conversions of the programs' messages and paths.
#include "platform/charset.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

// The characters of Windows-1252's bytes 0x80 to 0x9F; the bytes 0xA0 to 0xFF are U+00A0 to U+00FF, and the
// unassigned ones stand for the control characters of their own number.
constexpr std::array<char16_t, 32> upperControls = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

// Marks a byte that begins no well-formed UTF-8 character.
constexpr char32_t malformed = 0xFFFFFFFF;

// The character that begins at text[at], and how many bytes it takes: (malformed, 1) when the byte there begins
// none. Surrogates (0xED 0xA0-0xBF ...) are let through as their numbers; callers decide what they stand for.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) -> unsigned {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    unsigned low = 0x80, high = 0xBF; // the second byte's range: narrower after 0xE0, 0xF0 and 0xF4
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return {malformed, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(i);
        if (next < (i == 1 ? low : 0x80u) || next > (i == 1 ? high : 0xBFu)) {
            return {malformed, 1};
        }
        code = code << 6 | (next & 0x3F);
    }
    return {code, length};
}

void appendUtf8(std::string& out, char32_t code) {
    const auto put = [&](char32_t bits) { out += static_cast<char>(static_cast<unsigned char>(bits)); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | code >> 6);
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | code >> 12);
        put(0x80 | (code >> 6 & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | code >> 18);
        put(0x80 | (code >> 12 & 0x3F));
        put(0x80 | (code >> 6 & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t at = 0; at < text.size();) {
        // ASCII, most of every message, is the same in both: a run of it taken as it is.
        const std::size_t run = at;
        while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
        }
        out.append(text.substr(run, at - run));
        if (at < text.size()) {
            const auto byte = static_cast<unsigned char>(text[at++]);
            appendUtf8(out, byte < 0xA0 ? upperControls[byte - 0x80u] : char32_t{byte});
        }
    }
    return out;
}

std::string utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodeAt(text, at);
        at += length;
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out += static_cast<char>(static_cast<unsigned char>(code));
            continue;
        }
        const auto found = std::find(upperControls.begin(), upperControls.end(), code);
        out += found == upperControls.end() ? '?' : static_cast<char>(0x80 + (found - upperControls.begin()));
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodeAt(text, at);
        at += length;
        if (code == malformed) {
            out += u'\uFFFD';
        } else if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t code = text[at];
        const bool pair = code >= 0xD800 && code <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
                          text[at + 1] <= 0xDFFF;
        if (pair) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++at] - 0xDC00u);
        }
        // A lone surrogate goes out in the three-byte form of its number, which utf8ToUtf16 takes back.
        appendUtf8(out, code);
    }
    return out;
}

#ifdef _WIN32
std::wstring wide(std::string_view utf8) {
    const std::u16string units = utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}
#endif

bool isUtf8Codeset(std::string_view codeset) {
    std::string letters;
    for (const char c : codeset) {
        if (c != '-' && c != '_') {
            letters += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return letters == "utf8";
}

} // namespace platform
