// Rom: one cartridge image in memory, read as a stream by SNES address, with its text tables.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Selects the address form of seek and tell. The bits are tested in the order 1, 2, 4 and the first set one
// decides, so 3, 5 and 7 act as RomOffset and 6 as HiRom; a value with none of them names ROM offset 0.
enum class AddressMode : std::uint32_t {
    RomOffset = 1, // index into the cartridge data, copier header not counted
    HiRom = 2,     // 64 KiB banks: 0xC0-0xFF, and the same bytes again in 0x80-0xBF
    LoRom = 4,     // 32 KiB at in-bank 0x8000-0xFFFF of banks 0x80-0xFF
};

// One entry of the code table: a code and the text that stands for it.
struct CodeEntry {
    std::int32_t code;
    char text[32]; // NUL-terminated, at most 31 characters
};

class Rom {
public:
    Rom() = default;
    Rom(const Rom&) = delete;
    Rom& operator=(const Rom&) = delete;
    ~Rom() = default;

    // Stores the image path. A path of 256 characters or more does not fit: romPath is then left empty, so
    // that a later load fails instead of opening a cut path that may name another file.
    void setPath(const char* path);
    // Reads the file named by romPath whole. 0 on success; 1, after a message, when it cannot be opened or not
    // read to its end, the object then as it was. The message names the file as `shown` (the path as the user gave
    // it, where the program opens it by another, such as its name in its own folder), or as romPath.
    int load(const char* shown = nullptr);

    // A position past the end of every image: where seek goes for an address that names no byte of the
    // cartridge data (a HiROM address below bank 0x80, a LoROM one below 0x808000, an offset that the copier
    // header would carry past 32 bits), so that no read there reaches the header or wraps into the image.
    static constexpr std::uint32_t outside = UINT32_MAX;
    void seek(std::uint32_t address, AddressMode mode);
    std::uint32_t tell(AddressMode mode) const;

    // Little-endian reads at pos, which then moves past the bytes read (but never past outside). A byte outside
    // the image reads as 0: callers that must know check available() first.
    std::uint8_t read8();
    std::uint32_t read16();
    std::uint32_t read24();
    // Bytes of the image from pos to its end; 0 when pos lies outside it.
    std::uint32_t available() const { return pos < size && data ? size - pos : 0; }

    // Conversions between address forms; they never add or take off the copier header.
    static std::uint32_t loRomToOffset(std::uint32_t address);
    static std::uint32_t offsetToLoRom(std::uint32_t offset);
    static std::uint32_t offsetToHiRom(std::uint32_t offset);

    // Character table: one character for each one-byte code. loadCharTable stores the path and reads the file;
    // readCharTable reads the file that charTablePath names again. 0 when read; 1, after a message, when the
    // file does not open (or the path does not fit charTablePath), with the table as it was.
    int loadCharTable(const char* path);
    int readCharTable();
    // Code table: a short text for each code. Each read appends the file's entries after those already held.
    int loadCodeTable(const char* path);
    int readCodeTable();

    // The character of the lowest slot holding code; 0 when no slot holds it.
    char lookupChar(std::uint8_t code) const;
    // Writes the text of code (or "{%04x}" when the code table lacks it) into out from outPos on, with no
    // terminator, and moves outPos past it. Room for 31 characters from outPos on is the caller's part.
    void appendCodeText(std::int32_t code, char* out, std::int32_t& outPos) const;
    // Reloads the image and prints, as one line, the string that the 16-bit pointer at pointerAddress (HiROM)
    // names in the pointer's own bank: at most 32 characters through the character table, up to an "@".
    void printString(std::uint32_t pointerAddress);

    // Plain data, in this order, so that callers may read the position and size and set header before a load.
    std::FILE* romFile = nullptr;         // open only while load runs
    char romPath[256] = {};               // NUL-terminated image path
    char charTablePath[256] = {};         // path of the character table file
    char codeTablePath[256] = {};         // path of the code table file
    std::unique_ptr<std::uint8_t[]> data; // the whole image file, copier header included
    std::uint8_t header = 0;              // 1: the image is read with a 512-byte copier header; load never clears it
    std::uint8_t charCodes[256] = {};     // character table: code of slot i
    char charValues[256] = {};            // character table: character of slot i
    std::int32_t charCount = 0;           // character table: slots in use
    std::uint32_t pos = 0;                // index into data, copier header counted
    std::uint32_t size = 0;               // bytes in data
    std::vector<CodeEntry> codeTable;     // code table, in file order

private:
    // Copies `path` into a path field. A path that does not fit is refused and the field left empty, so that a
    // later load or read fails instead of opening a cut path that may name another file.
    template <std::size_t N> static bool storePath(char (&field)[N], const char* path) {
        const std::size_t length = std::strlen(path);
        if (length >= N) {
            field[0] = '\0';
            return false;
        }
        std::memcpy(field, path, length + 1);
        return true;
    }
    // The rest of load, on the file that romFile names; its messages name it `named`.
    int readOpenImage(const char* named);
    std::uint32_t headerBytes() const;
};
