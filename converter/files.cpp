// conversor's files: extensions in any case, reading whole with the limit and the messages, writing whole.
#include "converter/files.h"

#include "platform/replace.h"
#include "platform/run.h"
#include "workfolder/workfolder.h"

#include <span>

namespace files {

namespace {

// Letters of the ASCII alphabet in the other case; every other byte (of a UTF-8 name, say) as it is.
char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool hasExtension(std::string_view name, std::string_view extension) {
    if (name.size() <= extension.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (lowerCase(end[i]) != extension[i]) {
            return false;
        }
    }
    return true;
}

std::string withExtension(const std::string& name, std::string_view extension) {
    std::string result = name;
    const std::size_t start = name.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char given = name[start + i];
        result[start + i] = given >= 'A' && given <= 'Z' ? upperCase(extension[i]) : extension[i];
    }
    return result;
}

using Read = platform::WholeRead::Outcome;

platform::WholeRead readWhole(const std::string& path, Bytes& bytes, std::uint64_t limit) {
    return platform::readFileWhole(path.c_str(), "rb", limit, platform::storageIn(bytes));
}

void printReadFailure(const std::string& path, const platform::WholeRead& reading, std::uint64_t limit) {
    switch (reading.outcome) {
    case Read::Read:
        return;
    case Read::Missing:
        platform::print("Arquivo n\xE3o encontrado: %s\n", path.c_str());
        return;
    case Read::CannotOpen:
        platform::print(
            "N\xE3o foi poss\xEDvel abrir %s: o arquivo existe, mas falta permiss\xE3o para l\xEA-lo ou outro "
            "programa o bloqueia.\n",
            path.c_str());
        return;
    case Read::LinkLoop:
        platform::print("%s \xE9 um link simb\xF3lico que leva de volta a si mesmo (um ciclo de links, ou links demais "
                        "em sequ\xEAncia): o arquivo n\xE3o foi lido.\n",
                        path.c_str());
        return;
    case Read::NameTooLong:
        platform::print("O nome %s \xE9 mais longo do que o sistema aceita: o arquivo n\xE3o foi lido.\n",
                        path.c_str());
        return;
    case Read::NotRegular:
        platform::print("%s n\xE3o \xE9 um arquivo comum (\xE9 uma pasta ou um dispositivo).\n", path.c_str());
        return;
    case Read::TooLarge:
        platform::print(
            "%s tem %llu bytes, mais que o limite de %llu MiB (%llu bytes) do conversor: o arquivo n\xE3o foi "
            "lido.\n",
            path.c_str(), static_cast<unsigned long long>(reading.size), static_cast<unsigned long long>(limit >> 20),
            static_cast<unsigned long long>(limit));
        return;
    case Read::Declined:
    case Read::Short:
        platform::print("Erro de leitura de %s\n", path.c_str());
        return;
    }
}

bool readFile(const std::string& path, Bytes& bytes, std::uint64_t limit) {
    const platform::WholeRead reading = readWhole(path, bytes, limit);
    printReadFailure(path, reading, limit);
    return reading.outcome == Read::Read;
}

bool readGraphicFiles(std::vector<std::optional<Bytes>>& graphics, bool stopAtFailure, const Arrival& arrived) {
    bool allRead = true;
    Bytes bytes;
    workfolder::readGraphicFiles(
        largestFile,
        [&bytes](int, std::uint64_t size) -> std::optional<std::span<std::uint8_t>> {
            bytes.clear();
            bytes.resize(static_cast<std::size_t>(size));
            return std::span(bytes);
        },
        [&](int graphic, const std::string& path, const platform::WholeRead& reading) {
            std::optional<Bytes>& kept = graphics[static_cast<std::size_t>(graphic)];
            kept.reset();
            if (reading.outcome == Read::Read) {
                kept = std::move(bytes);
                if (arrived) {
                    arrived(graphic, *kept);
                }
                return true;
            }
            if (reading.outcome == Read::Missing) {
                return true;
            }
            printReadFailure(path, reading);
            allRead = false;
            return !stopAtFailure;
        });
    return allRead;
}

bool putFile(const std::string& path, const Bytes& bytes) {
    return platform::writeFileWhole(path.c_str(), bytes) == platform::Replacement::Done;
}

} // namespace files
