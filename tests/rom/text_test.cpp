// Rom's text tables: character table and code table files, the lookups, appendCodeText and printString.
#include "rom/rom.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

using testing_support::PrintTo;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The bytes of a literal that may hold NUL bytes, its own terminator left out.
template <std::size_t N> std::string raw(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// A file of the given bytes in a temporary folder; answers its path.
std::string writeTable(const TempDir& dir, const std::string& name, const std::string& content) {
    writeFile(dir / name, bytesOf(content));
    return (dir / name).string();
}

std::string openError(const std::string& path) {
    return "Erro ao abrir arquivo [" + path + "]\n";
}

// ---- character table file --------------------------------------------------------------------------------

struct Slot {
    std::uint8_t code;
    char value;
};

struct CharTableCase {
    const char* what;
    std::string file;
    std::vector<Slot> slots; // every slot in use, in order
};

class CharTableFile : public ::testing::TestWithParam<CharTableCase> {};

TEST_P(CharTableFile, FillsOneSlotPerEntry) {
    const CharTableCase& c = GetParam();
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "chars.tbl", c.file).c_str()), 0);
    ASSERT_EQ(rom.charCount, static_cast<int>(c.slots.size()));
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rom.charCodes[i], c.slots[i].code);
        EXPECT_EQ(rom.charValues[i], c.slots[i].value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WellFormed, CharTableFile,
    ::testing::Values(
        CharTableCase{"CR LF endings", "41=A\r\n42=B\r\n", {{0x41, 'A'}, {0x42, 'B'}}},
        CharTableCase{"bare LF endings", "41=A\n42=B\n", {{0x41, 'A'}, {0x42, 'B'}}},
        CharTableCase{
            "blank lines and leading blanks", "\r\n  41=A\r\n\r\n\r\n\t \v\f42=B\r\n\n", {{0x41, 'A'}, {0x42, 'B'}}},
        CharTableCase{"last entry without line end", "41=A\r\n42=B", {{0x41, 'A'}, {0x42, 'B'}}},
        CharTableCase{"only the low 8 bits of the number", "141=A\n123456789=B\n", {{0x41, 'A'}, {0x89, 'B'}}},
        CharTableCase{"sign, 0x prefix and both letter cases",
                      "0x41=A\n+42=B\n-1=C\n0X7e=D\naB=E\n-0x02=F\n",
                      {{0x41, 'A'}, {0x42, 'B'}, {0xFF, 'C'}, {0x7E, 'D'}, {0xAB, 'E'}, {0xFE, 'F'}}},
        CharTableCase{"0x without digits reads as 0", "0x=A\n", {{0x00, 'A'}}},
        CharTableCase{"= then a space maps to the space", "20= \r\n41=A\r\n", {{0x20, ' '}, {0x41, 'A'}}},
        CharTableCase{"= at the end of a CR LF line takes the CR", "41=\r\n42=B\r\n", {{0x41, '\r'}, {0x42, 'B'}}},
        CharTableCase{"= at the end of a bare LF line takes the LF", "41=\n42=B\n", {{0x41, '\n'}, {0x42, 'B'}}},
        CharTableCase{"= then the last byte of the file", "41==", {{0x41, '='}}},
        CharTableCase{"character bytes taken unchanged",
                      raw("41=\xE3\n42=\0\n43=\xFF"),
                      {{0x41, '\xE3'}, {0x42, '\0'}, {0x43, '\xFF'}}},
        CharTableCase{
            "entries separated by blanks on one line", "41=A 42=B\t43=C\n", {{0x41, 'A'}, {0x42, 'B'}, {0x43, 'C'}}},
        CharTableCase{"empty file", "", {}}, CharTableCase{"white space only", " \r\n\n\t", {}}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

// Malformed entries are passed over to their line end; the next line still loads.
INSTANTIATE_TEST_SUITE_P(
    Malformed, CharTableFile,
    ::testing::Values(CharTableCase{"no hexadecimal number", "zz=A\n41=B\n", {{0x41, 'B'}}},
                      CharTableCase{"= first on the line", "=A\r\n41=B\r\n", {{0x41, 'B'}}},
                      CharTableCase{"a sign alone", "-=A\n41=B\n", {{0x41, 'B'}}},
                      CharTableCase{"no =", "41A\n42=B\n", {{0x42, 'B'}}},
                      CharTableCase{"number then line end", "41\n42=B\n", {{0x42, 'B'}}},
                      CharTableCase{"malformed line with bare CR endings", "zz=A\r41=B\r", {{0x41, 'B'}}},
                      CharTableCase{"blank before =", "41 =A\n42=B\n", {{0x42, 'B'}}},
                      CharTableCase{"further characters after the character", "41=AB\n42=C\n43= x\n", {{0x42, 'C'}}},
                      CharTableCase{"no character before the end of the file", "41=B\n42=", {{0x41, 'B'}}},
                      CharTableCase{"number alone at the end of the file", "41=B\n42", {{0x41, 'B'}}},
                      CharTableCase{"binary noise", raw("\0\x01\xFF=\x80\r\n41=A"), {{0x41, 'A'}}}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

// A file of `count` entries: entry i has code i & 0xFF and a character that differs from its code.
std::string numberedTable(int count) {
    std::string file;
    for (int i = 0; i < count; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%02x=", i & 0xFF);
        file += line;
        file += static_cast<char>('!' + i % 90);
        file += "\r\n";
    }
    return file;
}

TEST(CharTable, FullTableFillsEverySlot) {
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "full.tbl", numberedTable(256)).c_str()), 0);
    ASSERT_EQ(rom.charCount, 256);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rom.charCodes[i], i);
        EXPECT_EQ(rom.charValues[i], static_cast<char>('!' + i % 90));
    }
}

TEST(CharTable, EntriesPastTheLastSlotAreIgnored) {
    TempDir dir;
    Rom rom;
    // Codes repeat from entry 256 on, with other characters: they must neither land anywhere nor win a lookup.
    std::string file = numberedTable(256);
    for (int i = 0; i < 300; ++i) {
        file += "00=#\n";
    }
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "long.tbl", file).c_str()), 0);
    EXPECT_EQ(rom.charCount, 256);
    EXPECT_EQ(rom.charValues[255], static_cast<char>('!' + 255 % 90));
    EXPECT_EQ(rom.lookupChar(0x00), '!');
}

TEST(CharTable, SecondLoadReplacesTheFirst) {
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "first.tbl", "41=A\n42=B\n43=C\n").c_str()), 0);
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "second.tbl", "50=P\n").c_str()), 0);
    EXPECT_EQ(rom.charCount, 1);
    EXPECT_EQ(rom.lookupChar(0x50), 'P');
    EXPECT_EQ(rom.lookupChar(0x41), 0);
}

TEST(CharTable, ReadCharTableRereadsTheStoredPath) {
    TempDir dir;
    Rom rom;
    const std::string path = writeTable(dir, "chars.tbl", "41=A\n");
    ASSERT_EQ(rom.loadCharTable(path.c_str()), 0);
    writeTable(dir, "chars.tbl", "41=Z\n42=B\n");
    ASSERT_EQ(rom.readCharTable(), 0);
    EXPECT_EQ(rom.charCount, 2);
    EXPECT_EQ(rom.lookupChar(0x41), 'Z');
}

TEST(CharTable, MissingFileKeepsTheTableAndStoresThePath) {
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "chars.tbl", "41=A\n42=B\n").c_str()), 0);
    const std::string missing = (dir / "missing.tbl").string();

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rom.loadCharTable(missing.c_str()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), openError(missing));
    EXPECT_EQ(std::string(rom.charTablePath), missing);
    EXPECT_EQ(rom.charCount, 2);
    EXPECT_EQ(rom.lookupChar(0x42), 'B');

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rom.readCharTable(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), openError(missing));
    EXPECT_EQ(rom.charCount, 2);
}

// ---- table paths too long for their field ----------------------------------------------------------------

struct PathCase {
    const char* what;
    int (Rom::*load)(const char*);
    char (Rom::*field)[256];
    std::string file; // contents of the file named by the first 255 characters of the long path
};

class TablePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(TablePath, LongPathIsRefusedNotCut) {
    const PathCase& c = GetParam();
    TempDir dir;
    const std::string prefix = (dir / "").string();
    ASSERT_LT(prefix.size(), 200u);
    // A file whose name is the first 255 characters of the long path: a cut path would open it.
    const std::string fits = prefix + std::string(255 - prefix.size(), 'a');
    writeFile(fits, bytesOf(c.file));
    Rom rom;
    ASSERT_EQ((rom.*c.load)(fits.c_str()), 0);
    EXPECT_EQ(std::string(rom.*c.field), fits);
    const int charCount = rom.charCount;
    const std::size_t codeCount = rom.codeTable.size();

    const std::string tooLong = fits + "b";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ((rom.*c.load)(tooLong.c_str()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), openError(tooLong));
    EXPECT_EQ(rom.charCount, charCount);
    EXPECT_EQ(rom.codeTable.size(), codeCount);
    EXPECT_EQ(std::strlen(rom.*c.field), 0u);
    EXPECT_EQ(rom.data, nullptr); // nothing written past the path fields
}

INSTANTIATE_TEST_SUITE_P(Tables, TablePath,
                         ::testing::Values(PathCase{"character table", &Rom::loadCharTable, &Rom::charTablePath,
                                                    "41=A\n"},
                                           PathCase{"code table", &Rom::loadCodeTable, &Rom::codeTablePath, "41 A\n"}),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

// ---- lookupChar ---------------------------------------------------------------------------------------------

TEST(LookupChar, LowestSlotWins) {
    TempDir dir;
    Rom rom;
    // Code 50 stands in slots 3 and 7; code 46 maps to the byte 0.
    const std::string file = raw("41=A\n42=B\n43=C\n50=x\n44=D\n45=E\n46=\0\n50=y\n");
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "chars.tbl", file).c_str()), 0);
    ASSERT_EQ(rom.charCount, 8);
    EXPECT_EQ(rom.lookupChar(0x50), 'x');
    EXPECT_EQ(rom.lookupChar(0x43), 'C');
    EXPECT_EQ(rom.lookupChar(0x46), 0);
    EXPECT_EQ(rom.lookupChar(0x47), 0);
}

TEST(LookupChar, EmptyTableGivesZeroForEveryCode) {
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "full.tbl", numberedTable(256)).c_str()), 0);
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "empty.tbl", "").c_str()), 0);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(rom.lookupChar(static_cast<std::uint8_t>(code)), 0) << code;
    }
}

// ---- code table file -----------------------------------------------------------------------------------------

struct Entry {
    std::int32_t code;
    std::string text;
};

struct CodeTableCase {
    const char* what;
    std::string file;
    std::vector<Entry> entries; // the whole code table after the load, in order
};

class CodeTableFile : public ::testing::TestWithParam<CodeTableCase> {};

TEST_P(CodeTableFile, AppendsOneEntryPerLine) {
    const CodeTableCase& c = GetParam();
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCodeTable(writeTable(dir, "codes.tbl", c.file).c_str()), 0);
    ASSERT_EQ(rom.codeTable.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rom.codeTable[i].code, c.entries[i].code);
        // The text must be terminated inside its field.
        ASSERT_NE(std::memchr(rom.codeTable[i].text, '\0', sizeof rom.codeTable[i].text), nullptr);
        EXPECT_EQ(std::string(rom.codeTable[i].text), c.entries[i].text);
    }
}

const std::string text31 = "abcdefghijklmnopqrstuvwxyz01234";
const std::string text40 = text31 + "567890XYZ";

INSTANTIATE_TEST_SUITE_P(
    Lines, CodeTableFile,
    ::testing::Values(
        CodeTableCase{"CR LF endings are cut", "41 Alpha\r\n42 Beta\r\n", {{0x41, "Alpha"}, {0x42, "Beta"}}},
        CodeTableCase{"bare LF stays in the text", "41 Alpha\n42 Beta\n", {{0x41, "Alpha\n"}, {0x42, "Beta\n"}}},
        CodeTableCase{"last line without ending", "41 Alpha\r\n42 Beta", {{0x41, "Alpha"}, {0x42, "Beta"}}},
        CodeTableCase{"leading, inner and trailing blanks", "  \t41 \t two  words  \r\n", {{0x41, "two  words  "}}},
        CodeTableCase{"a code alone takes the text before it",
                      "41 Alpha\r\n42\r\n43  \t\r\n",
                      {{0x41, "Alpha"}, {0x42, "Alpha"}, {0x43, "Alpha"}}},
        CodeTableCase{"a text with a leading hex digit extends the code",
                      "41abc def\r\n41 abc\r\n",
                      {{0x41ABC, "def"}, {0x41, "abc"}}},
        CodeTableCase{"sign, prefix and long numbers",
                      "-1 minus\r\n0x1f prefixed\r\n123456789 long\r\nFFFFFFFF all\r\n",
                      {{-1, "minus"}, {0x1F, "prefixed"}, {0x23456789, "long"}, {-1, "all"}}},
        CodeTableCase{"text of exactly 31 characters", "41 " + text31 + "\r\n", {{0x41, text31}}},
        CodeTableCase{"text of 40 characters is cut to 31", "41 " + text40 + "\r\n", {{0x41, text31}}},
        CodeTableCase{"a blank line repeats the entry before", "41 A\r\n\r\n", {{0x41, "A"}, {0x41, "A"}}},
        CodeTableCase{
            "a line without code repeats the entry before", "41 A\r\nzz text\r\n", {{0x41, "A"}, {0x41, "A"}}},
        CodeTableCase{"before any code and text the entry is 0 and empty",
                      "\r\nzz text\r\n42\r\n43 C\r\n",
                      {{0, ""}, {0, ""}, {0x42, ""}, {0x43, "C"}}},
        CodeTableCase{"a line is read in pieces of 127 characters",
                      "41 " + std::string(124, 'x') + "42 tail\r\n",
                      {{0x41, std::string(31, 'x')}, {0x42, "tail"}}},
        CodeTableCase{"a CR before the last character cuts the line", "41 AB\rC", {{0x41, "AB"}}},
        CodeTableCase{"a NUL byte ends the line", raw("41 A\0B\r\n42 C\r\n"), {{0x41, "A"}, {0x42, "C"}}},
        CodeTableCase{"empty file", "", {}}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

TEST(CodeTable, FilesAppendAndTheFirstLoadedWins) {
    TempDir dir;
    Rom rom;
    const std::string first = writeTable(dir, "first.tbl", "41 One\r\n");
    ASSERT_EQ(rom.loadCodeTable(first.c_str()), 0);
    ASSERT_EQ(rom.loadCodeTable(writeTable(dir, "second.tbl", "41 Two\r\n42 Zwei\r\n").c_str()), 0);
    ASSERT_EQ(rom.codeTable.size(), 3u);

    char out[40] = {};
    std::int32_t outPos = 0;
    rom.appendCodeText(0x41, out, outPos);
    rom.appendCodeText(0x42, out, outPos);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(outPos)), "OneZwei");

    // Loading the same file again doubles its entries and changes no lookup.
    ASSERT_EQ(rom.loadCodeTable(first.c_str()), 0);
    EXPECT_EQ(rom.codeTable.size(), 4u);
    outPos = 0;
    rom.appendCodeText(0x41, out, outPos);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(outPos)), "One");
}

TEST(CodeTable, MissingFileKeepsTheTableAndStoresThePath) {
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCodeTable(writeTable(dir, "codes.tbl", "41 A\r\n").c_str()), 0);
    const std::string missing = (dir / "missing.tbl").string();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rom.loadCodeTable(missing.c_str()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), openError(missing));
    EXPECT_EQ(std::string(rom.codeTablePath), missing);
    EXPECT_EQ(rom.codeTable.size(), 1u);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rom.readCodeTable(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), openError(missing));
}

// ---- appendCodeText --------------------------------------------------------------------------------------

struct AppendCase {
    const char* what;
    std::int32_t code;
    std::string written;
};

class AppendCodeText : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendCodeText, WritesTheTextOrTheEscapeWithoutTerminator) {
    const AppendCase& c = GetParam();
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCodeTable(writeTable(dir, "codes.tbl", "41 Alpha\r\n7fff " + text31 + "\r\n").c_str()), 0);
    constexpr std::int32_t start = 5;
    char out[64];
    std::memset(out, '#', sizeof out);
    std::int32_t outPos = start;
    rom.appendCodeText(c.code, out, outPos);
    ASSERT_EQ(outPos, start + static_cast<std::int32_t>(c.written.size()));
    EXPECT_EQ(std::string(out, start), std::string(start, '#'));
    EXPECT_EQ(std::string(out + start, c.written.size()), c.written);
    EXPECT_EQ(out[outPos], '#'); // no terminator
}

INSTANTIATE_TEST_SUITE_P(Codes, AppendCodeText,
                         ::testing::Values(AppendCase{"present code", 0x41, "Alpha"},
                                           AppendCase{"present code with a 31-character text", 0x7FFF, text31},
                                           AppendCase{"absent code of two digits", 0x1F, "{001f}"},
                                           AppendCase{"absent code 0", 0, "{0000}"},
                                           AppendCase{"absent code of four digits", 0xFFFF, "{ffff}"},
                                           AppendCase{"absent code of five digits", 0x10000, "{10000}"},
                                           AppendCase{"absent code with all bits set", -1, "{ffffffff}"}),
                         [](const auto& test) { return testing_support::caseName(test.param.what); });

TEST(AppendCodeTextEmpty, EmptyCodeTableWritesTheEscape) {
    const Rom rom;
    char out[16] = {};
    std::int32_t outPos = 0;
    rom.appendCodeText(0x41, out, outPos);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(outPos)), "{0041}");
}

// ---- printString -----------------------------------------------------------------------------------------

// Character table of the test images: 41-5A are the letters, 01 is "@", 20 the space; every other byte is
// absent and prints as 0xA7.
const std::string letters = [] {
    std::string file = "01=@\r\n20= \r\n";
    for (char c = 'A'; c <= 'Z'; ++c) {
        char line[8];
        std::snprintf(line, sizeof line, "%02x=%c\r\n", c, c);
        file += line;
    }
    return file;
}();

struct PrintCase {
    const char* what;
    bool withHeader;
    std::uint32_t pointerAddress;
    Bytes pointer;           // bytes at pointerAddress
    std::uint32_t string;    // address of the string
    Bytes bytes;             // the string's bytes
    std::string charTable;   // character table file
    std::string line;        // printed, line end excluded
    std::uint32_t bytesRead; // the position ends this far past the string's start
};

class PrintString : public ::testing::TestWithParam<PrintCase> {};

constexpr std::uint32_t imageSize = 0x20000; // banks 0xC0 and 0xC1

TEST_P(PrintString, PrintsTheStringOfThePointer) {
    const PrintCase& c = GetParam();
    TempDir dir;
    ImageBuilder image(imageSize, c.withHeader, 0x41);
    // The same in-bank address in the other bank holds another string, so a wrong bank shows.
    image.put(0xC08000, {0x42, 0x42, 0x01}).put(0xC18000, {0x43, 0x43, 0x01});
    // ImageBuilder takes the banks 0xC0-0xFF; a pointer address in 0x80-0xBF names the same byte there.
    image.put(c.pointerAddress | 0x400000, c.pointer).put(c.string, c.bytes);
    image.save(dir / "image.sfc");

    Rom rom;
    rom.setPath((dir / "image.sfc").string().c_str());
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "chars.tbl", c.charTable).c_str()), 0);
    ::testing::internal::CaptureStdout();
    rom.printString(c.pointerAddress);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line + "\n");
    EXPECT_EQ(rom.pos, image.fileOffset(c.string) + c.bytesRead);
}

const Bytes alphabet = bytesOf("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN"); // 40 letters

INSTANTIATE_TEST_SUITE_P(
    Strings, PrintString,
    ::testing::Values(
        PrintCase{"pointer in bank C1", false, 0xC11234, {0x00, 0x80}, 0xC18000, {0x48, 0x49, 0x01}, letters, "HI", 3},
        PrintCase{"pointer in bank C0 with copier header",
                  true,
                  0xC01234,
                  {0x00, 0x80},
                  0xC08000,
                  {0x48, 0x49, 0x01},
                  letters,
                  "HI",
                  3},
        PrintCase{"pointer given in the mirror bank 81",
                  false,
                  0x811234,
                  {0x10, 0x90},
                  0xC19010,
                  {0x4F, 0x4B, 0x01},
                  letters,
                  "OK",
                  3},
        PrintCase{"@ at the fifth byte",
                  false,
                  0xC11234,
                  {0x00, 0x90},
                  0xC19000,
                  {0x41, 0x42, 0x20, 0x44, 0x01, 0x45},
                  letters,
                  "AB D",
                  5},
        PrintCase{"@ at the first byte", false, 0xC11234, {0x00, 0x90}, 0xC19000, {0x01, 0x41}, letters, "", 1},
        PrintCase{"32 characters of a longer string",
                  false,
                  0xC11234,
                  {0x00, 0x90},
                  0xC19000,
                  alphabet,
                  letters,
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF",
                  32},
        PrintCase{"bytes outside the table print as A7",
                  false,
                  0xC11234,
                  {0x00, 0x90},
                  0xC19000,
                  {0x41, 0x00, 0xFF, 0x40, 0x42, 0x01},
                  letters,
                  "A\xA7\xA7\xA7"
                  "B",
                  6},
        PrintCase{"empty character table",
                  false,
                  0xC11234,
                  {0x00, 0x90},
                  0xC19000,
                  alphabet,
                  "",
                  std::string(32, '\xA7'),
                  32},
        PrintCase{"string at the end of the image",
                  false,
                  0xC11234,
                  {0xFD, 0xFF},
                  0xC1FFFD,
                  {0x58, 0x59, 0x5A},
                  letters,
                  "XYZ",
                  3},
        PrintCase{"string at the end of the image with copier header",
                  true,
                  0xC11234,
                  {0xFE, 0xFF},
                  0xC1FFFE,
                  {0x59, 0x5A},
                  letters,
                  "YZ",
                  2}),
    [](const auto& test) { return testing_support::caseName(test.param.what); });

// A pointer that does not lie whole inside the image gives an empty line and reads nothing past the end.
TEST(PrintStringBounds, PointerPastTheEndPrintsAnEmptyLine) {
    for (const std::uint32_t pointerAddress : {0xC1FFFFu, 0xC20000u, 0xFFFFFEu, 0x7FFFFFu}) {
        SCOPED_TRACE(pointerAddress);
        TempDir dir;
        ImageBuilder image(imageSize, false, 0x41);
        image.save(dir / "image.sfc");
        Rom rom;
        rom.setPath((dir / "image.sfc").string().c_str());
        ASSERT_EQ(rom.loadCharTable(writeTable(dir, "chars.tbl", letters).c_str()), 0);
        ::testing::internal::CaptureStdout();
        rom.printString(pointerAddress);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n");
    }
}

TEST(PrintStringBounds, RomWithoutImagePrintsAnEmptyLine) {
    TempDir dir;
    Rom rom;
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "chars.tbl", letters).c_str()), 0);
    ::testing::internal::CaptureStdout();
    rom.printString(0xC00000);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), openError("") + "\n");

    const std::string missing = (dir / "missing.sfc").string();
    rom.setPath(missing.c_str());
    ::testing::internal::CaptureStdout();
    rom.printString(0xC00000);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), openError(missing) + "\n");
}

TEST(PrintStringReload, ReadsTheImageFileAfresh) {
    TempDir dir;
    const auto imagePath = dir / "image.sfc";
    ImageBuilder image(imageSize, false, 0x00);
    image.put(0xC00010, {0x00, 0x80}).put(0xC08000, {0x41, 0x01});
    image.save(imagePath);
    Rom rom;
    rom.setPath(imagePath.string().c_str());
    ASSERT_EQ(rom.loadCharTable(writeTable(dir, "chars.tbl", letters).c_str()), 0);
    ASSERT_EQ(rom.load(), 0);

    // Changed on disk after the load: the new bytes are printed.
    image.put(0xC08000, {0x5A, 0x01}).save(imagePath);
    ::testing::internal::CaptureStdout();
    rom.printString(0xC00010);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Z\n");

    // Gone: the reload reports it and the image in memory is read.
    std::filesystem::remove(imagePath);
    ::testing::internal::CaptureStdout();
    rom.printString(0xC00010);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), openError(imagePath.string()) + "Z\n");
}

} // namespace
