// Conversions between the character sets the programs meet: Windows-1252 message texts, UTF-8 paths, UTF-16
// Windows names.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Windows-1252 to UTF-8. The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become the control characters of the same number, as Windows itself converts them, so nothing is lost.
std::string windows1252ToUtf8(std::string_view text);

// UTF-8 to Windows-1252, as well as it can be: '?' for each character that Windows-1252 lacks and for each
// byte that begins no well-formed UTF-8 character.
std::string utf8ToWindows1252(std::string_view text);

// UTF-8 to UTF-16: U+FFFD for each byte that begins no well-formed character. A surrogate that stands alone,
// written in the three-byte form that utf16ToUtf8 gives it, comes back as itself.
std::u16string utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A surrogate that stands alone (a Windows name may hold one) is written in the three-byte
// form UTF-8 would give its number, so that every Windows name comes back whole through utf8ToUtf16.
std::string utf16ToUtf8(std::u16string_view text);

#ifdef _WIN32
// A UTF-8 path or text in the wide characters that the system's calls take.
std::wstring wide(std::string_view utf8);
#endif

// Whether a locale's character set, as nl_langinfo(CODESET) names it, is UTF-8 ("UTF-8", "utf8").
bool isUtf8Codeset(std::string_view codeset);

} // namespace platform
