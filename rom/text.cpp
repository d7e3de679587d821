// The text tables of Rom: the character table, the code table and the table-decoded strings of the image.
#include "rom/rom.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>

// Both table files are written by hand, so their readers take any bytes at all: every read is bounded by the
// file or the line piece, every store by its field, and each step of a loop consumes input or ends it.

namespace {

constexpr int charSlots = 256;         // slots of the character table
constexpr std::size_t pieceSize = 127; // longest piece of a code table line read at once
constexpr std::size_t textSize = sizeof(CodeEntry{}.text) - 1;
constexpr int stringLength = 32;    // most characters that printString prints
constexpr char stringEnd = '@';     // character that ends a string early
constexpr char substitute = '\xA7'; // printed for a byte the character table cannot translate

void reportOpenFailure(const char* path) {
    platform::print("Erro ao abrir arquivo [%s]\n", path);
}

// Length of a NUL-terminated text held in at most `limit` bytes, or `limit` when no NUL comes first.
std::size_t boundedLength(const char* text, std::size_t limit) {
    const void* nul = std::memchr(text, '\0', limit);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : limit;
}

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isLineEnd(int c) {
    return c == '\n' || c == '\r';
}

int hexDigit(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Bytes of an open file, with one byte of look-ahead. EOF ends the input, a read error included.
class FileInput {
public:
    explicit FileInput(std::FILE* file) : file_(file) {}
    int peek() {
        const int c = std::getc(file_);
        if (c != EOF) {
            std::ungetc(c, file_);
        }
        return c;
    }
    int next() { return std::getc(file_); }

private:
    std::FILE* file_;
};

// Bytes of one line held in memory.
class LineInput {
public:
    LineInput(const char* begin, std::size_t length) : at_(begin), end_(begin + length) {}
    int peek() const { return at_ < end_ ? static_cast<unsigned char>(*at_) : EOF; }
    int next() { return at_ < end_ ? static_cast<unsigned char>(*at_++) : EOF; }
    const char* at() const { return at_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

private:
    const char* at_;
    const char* end_;
};

template <class Input> void skipSpace(Input& in) {
    while (isSpace(in.peek())) {
        in.next();
    }
}

// A hexadecimal number as "%x" reads it: an optional sign, an optional 0x prefix after a leading 0, then the
// longest run of hexadecimal digits, kept modulo 2^32 (so the last eight digits count); a minus sign gives the
// two's complement. False when no digit is there; the sign may then have been consumed.
template <class Input> bool readHex(Input& in, std::uint32_t& value) {
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
        negative = in.next() == '-';
    }
    bool anyDigit = false;
    std::uint32_t number = 0;
    if (in.peek() == '0') {
        in.next();
        anyDigit = true;
        if (in.peek() == 'x' || in.peek() == 'X') {
            in.next();
        }
    }
    for (int digit = hexDigit(in.peek()); digit >= 0; digit = hexDigit(in.peek())) {
        in.next();
        number = number << 4 | static_cast<std::uint32_t>(digit);
        anyDigit = true;
    }
    if (!anyDigit) {
        return false;
    }
    value = negative ? 0u - number : number;
    return true;
}

// One character table entry "%x=%c" after its leading white space. The character is the one byte after "=",
// whatever it is; it must be the last thing on its line: a line end, or followed by white space or the end of
// the file. False for an entry without that form, leaving the input somewhere on the entry's line.
bool readCharEntry(FileInput& in, std::uint8_t& code, char& value) {
    std::uint32_t number = 0;
    if (!readHex(in, number) || in.peek() != '=') {
        return false;
    }
    in.next();
    const int c = in.next();
    if (c == EOF) {
        return false;
    }
    if (!isLineEnd(c) && in.peek() != EOF && !isSpace(in.peek())) {
        return false;
    }
    code = static_cast<std::uint8_t>(number & 0xFF);
    value = static_cast<char>(c);
    return true;
}

// Passes over the rest of a malformed entry's line, stopping before its line end.
void skipLine(FileInput& in) {
    while (in.peek() != EOF && !isLineEnd(in.peek())) {
        in.next();
    }
}

// Reads the next piece of a code table line as fgets does: up to pieceSize bytes, through a line feed at most.
// Answers the number of bytes read, 0 at the end of the file; piece is NUL-terminated after them.
std::size_t readPiece(std::FILE* file, char (&piece)[pieceSize + 1]) {
    std::size_t length = 0;
    while (length < pieceSize) {
        const int c = std::getc(file);
        if (c == EOF) {
            break;
        }
        piece[length++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    piece[length] = '\0';
    return length;
}

// Parses one piece of a code table file into the working entry: the code, then the text, each replacing the
// working one when the line gives it, and the text only after a code.
void parseCodeLine(const char* piece, std::size_t read, CodeEntry& working) {
    // The line is a C string: a NUL byte ends it.
    std::size_t length = boundedLength(piece, read);
    // A carriage return before the last character cuts the line there, taking a CR LF ending away.
    if (length >= 2 && piece[length - 2] == '\r') {
        length -= 2;
    }
    LineInput in(piece, length);
    skipSpace(in);
    std::uint32_t code = 0;
    if (!readHex(in, code)) {
        return;
    }
    working.code = static_cast<std::int32_t>(code);
    skipSpace(in);
    if (in.left() == 0) {
        return;
    }
    const std::size_t textLength = std::min(in.left(), textSize);
    std::memcpy(working.text, in.at(), textLength);
    working.text[textLength] = '\0';
}

} // namespace

int Rom::loadCharTable(const char* path) {
    if (!storePath(charTablePath, path)) {
        reportOpenFailure(path);
        return 1;
    }
    return readCharTable();
}

int Rom::readCharTable() {
    const platform::File file = platform::openFile(charTablePath, "rb");
    if (!file) {
        reportOpenFailure(charTablePath);
        return 1;
    }
    // Each entry takes in the white space after it, so the loop stops right at the end of the file. A malformed
    // entry is passed over to its line end; entries past the last slot are not read.
    FileInput in(file.get());
    charCount = 0;
    skipSpace(in);
    while (charCount < charSlots && in.peek() != EOF) {
        std::uint8_t code = 0;
        char value = 0;
        if (readCharEntry(in, code, value)) {
            charCodes[charCount] = code;
            charValues[charCount] = value;
            ++charCount;
        } else {
            skipLine(in);
        }
        skipSpace(in);
    }
    return 0;
}

int Rom::loadCodeTable(const char* path) {
    if (!storePath(codeTablePath, path)) {
        reportOpenFailure(path);
        return 1;
    }
    return readCodeTable();
}

int Rom::readCodeTable() {
    const platform::File file = platform::openFile(codeTablePath, "rb");
    if (!file) {
        reportOpenFailure(codeTablePath);
        return 1;
    }
    // One working entry serves the whole file; every piece read appends a copy of it, parsed or not.
    CodeEntry working{};
    char piece[pieceSize + 1];
    for (std::size_t read = readPiece(file.get(), piece); read > 0; read = readPiece(file.get(), piece)) {
        parseCodeLine(piece, read, working);
        codeTable.push_back(working);
    }
    return 0;
}

char Rom::lookupChar(std::uint8_t code) const {
    const int count = std::clamp(charCount, 0, charSlots);
    for (int slot = 0; slot < count; ++slot) {
        if (charCodes[slot] == code) {
            return charValues[slot];
        }
    }
    return 0;
}

void Rom::appendCodeText(std::int32_t code, char* out, std::int32_t& outPos) const {
    for (const CodeEntry& entry : codeTable) {
        if (entry.code == code) {
            const std::size_t length = boundedLength(entry.text, textSize);
            for (std::size_t i = 0; i < length; ++i) {
                out[outPos++] = entry.text[i];
            }
            return;
        }
    }
    char escape[16];
    const int length = std::snprintf(escape, sizeof escape, "{%04x}", static_cast<unsigned>(code));
    for (int i = 0; i < length; ++i) {
        out[outPos++] = escape[i];
    }
}

void Rom::printString(std::uint32_t pointerAddress) {
    // A failed reload has printed its message; the image already held is read instead.
    (void)load();
    char line[stringLength + 1];
    int length = 0;
    seek(pointerAddress, AddressMode::HiRom);
    // A pointer or string running past the end of the image stops there: no byte outside it is read.
    if (available() >= 2) {
        const std::uint32_t pointer = read16();
        seek((pointerAddress & 0xFF0000) | pointer, AddressMode::HiRom);
        while (length < stringLength && available() > 0) {
            const char c = lookupChar(read8());
            if (c == stringEnd) {
                break;
            }
            line[length++] = c == 0 ? substitute : c;
        }
    }
    line[length] = '\0';
    std::printf("%s\n", line);
}
