// The character set conversions of the messages and paths: Windows-1252, UTF-8 and UTF-16, on tables of
// hand-written bytes.
#include "platform/charset.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

using testing_support::PrintTo;

// UTF-8 written as a u8 literal, as the bytes that the conversions take and give.
std::string utf8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// --- Windows-1252 and UTF-8, both ways ---------------------------------------------------------------------

struct Both {
    const char* what;
    std::string windows1252;
    std::string utf8;
};

class BothWays : public ::testing::TestWithParam<Both> {};

TEST_P(BothWays, Windows1252AndUtf8ConvertIntoEachOther) {
    EXPECT_EQ(windows1252ToUtf8(GetParam().windows1252), GetParam().utf8);
    EXPECT_EQ(utf8ToWindows1252(GetParam().utf8), GetParam().windows1252);
}

INSTANTIATE_TEST_SUITE_P(
    Charset, BothWays,
    ::testing::Values(Both{"nothing", "", ""},
                      Both{"ASCII, controls and line ends", "Uso:\ndescompressor.exe -i <rom>\r\n\t\x01\x7F",
                           "Uso:\ndescompressor.exe -i <rom>\r\n\t\x01\x7F"},
                      // Every accented letter of the messages, and those Portuguese writes besides.
                      Both{"the messages' accented letters", "\xE1\xE3\xE9\xEA\xED\xF3\xFA", utf8(u8"áãéêíóú")},
                      Both{"other Portuguese letters",
                           "\xE0\xE2\xE7\xF4\xF5\xFC\xC1\xC3\xC7\xC9\xCA\xCD\xD3\xD4\xD5\xDA",
                           utf8(u8"àâçôõüÁÃÇÉÊÍÓÔÕÚ")},
                      Both{"a message", "Compress\xE3o insuficiente: n\xE3o \xE9 v\xE1lido.",
                           utf8(u8"Compressão insuficiente: não é válido.")},
                      // 0x80-0x9F are no Latin-1 controls in Windows-1252; the five unassigned bytes become the
                      // controls of their own number, as Windows converts them.
                      Both{"bytes 0x80 to 0x9F",
                           "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                           "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
                           utf8(u8"€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ")},
                      Both{"the ends of the upper half", "\xA0\xA7\xBF\xC0\xD7\xDF\xF7\xFF", utf8(u8"\u00A0§¿À×ß÷ÿ")}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

// --- UTF-8 to Windows-1252: what it lacks ------------------------------------------------------------------

struct Lossy {
    const char* what;
    std::string utf8;
    std::string windows1252;
};

class ToWindows1252 : public ::testing::TestWithParam<Lossy> {};

TEST_P(ToWindows1252, GivesAQuestionMarkForEachCharacterItLacks) {
    EXPECT_EQ(utf8ToWindows1252(GetParam().utf8), GetParam().windows1252);
}

INSTANTIATE_TEST_SUITE_P(Charset, ToWindows1252,
                         ::testing::Values(Lossy{"Japanese, one mark per character", utf8(u8"ゲーム.smc"), "???.smc"},
                                           Lossy{"a character of four bytes", utf8(u8"a😀b"), "a?b"},
                                           Lossy{"letters beside ones it has", utf8(u8"ação ĉ ő"), "a\xE7\xE3o ? ?"},
                                           Lossy{"a Latin-1 byte is no UTF-8", "caf\xE9.smc", "caf?.smc"},
                                           Lossy{"a continuation byte alone", "a\x80z", "a?z"},
                                           Lossy{"a character cut short at the end", "n\xC3", "n?"},
                                           Lossy{"a character cut short by another",
                                                 "\xE3\x82"
                                                 "A",
                                                 "??A"},
                                           Lossy{"an overlong slash", "\xC0\xAF", "??"},
                                           Lossy{"an overlong three-byte form", "\xE0\x80\xAF", "???"},
                                           Lossy{"a surrogate's number", "\xED\xA0\x80", "?"},
                                           Lossy{"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
                                           Lossy{"bytes no UTF-8 has", "\xF5\xFF\xFE", "???"}),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

// --- UTF-8 and UTF-16 --------------------------------------------------------------------------------------

struct Wide {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

class Utf8AndUtf16 : public ::testing::TestWithParam<Wide> {};

TEST_P(Utf8AndUtf16, ConvertIntoEachOther) {
    EXPECT_EQ(utf8ToUtf16(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Charset, Utf8AndUtf16,
    ::testing::Values(
        Wide{"ASCII", "arquivos\\grafico_000.bin", u"arquivos\\grafico_000.bin"},
        Wide{"accented letters", utf8(u8"Tradução é"), u"Tradução é"},
        Wide{"Japanese", utf8(u8"ゲーム.smc"), u"ゲーム.smc"},
        Wide{"characters of four bytes, a surrogate pair each", utf8(u8"😀𠀋"), {0xD83D, 0xDE00, 0xD840, 0xDC0B}},
        Wide{"the last character", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        // A Windows name may hold a surrogate alone: it goes through in its number's three bytes.
        Wide{"a high surrogate alone", "a\xED\xA0\x80z", {u'a', 0xD800, u'z'}},
        Wide{"a low surrogate alone at the end", "a\xED\xBF\xBF", {u'a', 0xDFFF}},
        Wide{"a pair the wrong way round", "\xED\xB0\x80\xED\xA0\x80", {0xDC00, 0xD800}}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

struct Malformed {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

class MalformedUtf8 : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedUtf8, GivesAReplacementCharacterForEachByteThatBeginsNoCharacter) {
    EXPECT_EQ(utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(Charset, MalformedUtf8,
                         ::testing::Values(Malformed{"a Latin-1 byte", "caf\xE9", u"caf\uFFFD"},
                                           Malformed{"a character cut short",
                                                     "\xF0\x9F\x98"
                                                     "a",
                                                     u"\uFFFD\uFFFD\uFFFDa"},
                                           Malformed{"an overlong form", "\xC1\xBF", u"\uFFFD\uFFFD"},
                                           Malformed{"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

// Every name that UTF-16 can hold comes back whole through UTF-8: the way a Windows path goes into the
// programs and back out to the system.
TEST(Charset, EveryUtf16UnitComesBackThroughUtf8) {
    std::u16string every;
    for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
        every += static_cast<char16_t>(unit);
    }
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(every)), every);
}

TEST(Charset, KnowsTheNamesOfUtf8) {
    for (const char* name : {"UTF-8", "utf-8", "utf8", "UTF8"}) {
        EXPECT_TRUE(isUtf8Codeset(name)) << name;
    }
    for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "UTF-16", "", "CP1252"}) {
        EXPECT_FALSE(isUtf8Codeset(name)) << name;
    }
}

} // namespace
