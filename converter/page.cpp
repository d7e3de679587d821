// conversor -previa: the preview page of every graphic file, written with its folder of pictures whole or not at all.
#include "converter/page.h"

#include "converter/colours.h"
#include "converter/files.h"
#include "converter/preview.h"
#include "converter/state.h"
#include "platform/platform.h"
#include "store/format.h"
#include "workfolder/workfolder.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace page {

namespace {

using files::Bytes;
using Read = platform::WholeRead::Outcome;

// The preview page and its folder of pictures, put in the place of the old ones once all of it is written (see
// platform::replaceFolder). False, after the message, when something could not be done; the old page and folder
// are then as they were, or the message says where the old folder is. Old folders that could not be removed go to
// `notRemoved`.
bool writePage(const preview::Page& page, std::vector<std::string>& notRemoved) {
    std::vector<platform::FolderFile> files;
    files.reserve(page.pictures.size());
    for (const preview::Picture& picture : page.pictures) {
        files.push_back(
            {picture.name, picture.png ? std::optional<std::span<const std::uint8_t>>(*picture.png) : std::nullopt});
    }
    const platform::FolderResult result =
        platform::replaceFolder(preview::folderName, files, preview::pageName,
                                std::span(reinterpret_cast<const std::uint8_t*>(page.html.data()), page.html.size()));
    const char* const fresh = result.newFolder.c_str();
    notRemoved = result.notRemoved;
    switch (result.outcome) {
    case platform::FolderReplacement::Done:
        return true;
    case platform::FolderReplacement::FolderTaken:
        platform::print("%s existe e n\xE3o \xE9 uma pasta, mas \xE9 onde a p\xE1gina p\xF5"
                        "e as suas imagens: nada foi gravado. Renomeie ou apague %s e rode de novo.\n",
                        preview::folderName, preview::folderName);
        return false;
    case platform::FolderReplacement::CompanionTaken:
        platform::print("%s existe e n\xE3o \xE9 um arquivo comum (\xE9 uma pasta ou um dispositivo), mas \xE9 o "
                        "nome da p\xE1gina: nada foi gravado. Renomeie ou apague %s e rode de novo.\n",
                        preview::pageName, preview::pageName);
        return false;
    case platform::FolderReplacement::Busy:
        platform::print("Outro conversor est\xE1 gravando a p\xE1gina (%s est\xE1 em uso) h\xE1 mais de %d "
                        "segundos: nada foi gravado. Rode de novo quando ele terminar.\n",
                        result.lock.c_str(), platform::folderLockWaitSeconds);
        return false;
    case platform::FolderReplacement::NoLock:
        platform::print("N\xE3o foi poss\xEDvel criar %s, que reserva a p\xE1gina enquanto ela \xE9 gravada: nada "
                        "foi gravado.\n",
                        result.lock.c_str());
        return false;
    case platform::FolderReplacement::Interrupted:
        platform::printLine("Interrompido; a p\xE1gina anterior ficou como estava.");
        return false;
    case platform::FolderReplacement::NoNewFolder:
        platform::print("Erro de escrita da pasta %s; a p\xE1gina anterior ficou como estava.\n", fresh);
        return false;
    case platform::FolderReplacement::FileNotWritten:
        platform::print("Erro de escrita de %s; a p\xE1gina anterior ficou como estava.\n", result.file.c_str());
        return false;
    case platform::FolderReplacement::OldNotMovedAside:
    case platform::FolderReplacement::NewNotMoved:
        platform::print("Erro ao trocar a pasta %s pela nova; as imagens novas ficaram em %s.\n", preview::folderName,
                        fresh);
        return false;
    case platform::FolderReplacement::NewNotMovedOldAside:
        platform::print("Erro ao trocar a pasta %s pela nova; as imagens novas ficaram em %s, e a anterior em %s.\n",
                        preview::folderName, fresh, result.oldFolder.c_str());
        return false;
    case platform::FolderReplacement::CompanionNotWritten:
        platform::print("Erro de escrita de %s; a p\xE1gina anterior ficou como estava.\n", preview::pageName);
        return false;
    case platform::FolderReplacement::CompanionNotWrittenOldAside:
        platform::print("Erro de escrita de %s; a pasta anterior ficou em %s.\n", preview::pageName,
                        result.oldFolder.c_str());
        return false;
    }
    return false;
}

} // namespace

// conversor -previa: every graphic file that exists drawn at 2 and 4 bpp on one page, with log.txt's figures.
int writePreview(const command::Command& command) {
    preview::Drawing drawing;
    drawing.arrangement = command.arrangement;
    if (!command.palette.file.empty()) {
        const std::optional<palette::Palette> colours = colours::load(command.palette);
        if (!colours) {
            return 1;
        }
        for (std::size_t form = 0; form < std::size(preview::depths); ++form) {
            const std::optional<std::vector<palette::Rgb>> entries =
                colours::entriesOf(*colours, command.palette, preview::depths[form], command.palette.row);
            if (!entries) {
                return 1;
            }
            drawing.colours[form] = *entries;
        }
        drawing.source = colours::sourceText(*colours, command.palette, 4, command.palette.row);
    }
    preview::Page page;
    int found = 0;
    int marked = 0;
    bool haveLog = false;
    Read logRead = Read::Missing;
    // The state and the graphic files are held only while the page is made: memory that runs out meanwhile is all
    // given back.
    try {
        std::optional<savestate::Video> video;
        if (!command.state.empty()) {
            video = state::readState(command.state, "a p\xE1gina n\xE3o foi gravada");
            if (!video) {
                return 1;
            }
            drawing.state = command.state;
        }
        std::vector<std::optional<Bytes>> graphics(store::graphicCount);
        if (!files::readGraphicFiles(graphics, true)) {
            return 1;
        }
        found = static_cast<int>(
            std::count_if(graphics.begin(), graphics.end(), [](const auto& g) { return g.has_value(); }));
        if (found == 0) {
            workfolder::printNoGraphicFiles(".bin");
            return 1;
        }
        if (video) {
            drawing.onScreen.resize(graphics.size());
            for (const state::OnScreen& entry : state::findOnScreen(*video, graphics)) {
                drawing.onScreen[static_cast<std::size_t>(entry.graphic)] =
                    preview::OnScreen{entry.found.address, entry.found.bitsPerPixel, state::coloursOf(*video, entry)};
                ++marked;
            }
        }
        Bytes log;
        logRead = files::readWhole(workfolder::logName, log).outcome;
        std::vector<std::optional<preview::Block>> blocks;
        if (logRead == Read::Read) {
            blocks = preview::blocksOf(std::string(log.begin(), log.end()), store::graphicCount);
            haveLog = std::any_of(blocks.begin(), blocks.end(), [](const auto& block) { return block.has_value(); });
        }
        page = preview::pageOf(graphics, haveLog ? blocks : std::vector<std::optional<preview::Block>>{}, drawing);
    } catch (const std::bad_alloc&) {
        platform::printLine("Mem\xF3ria insuficiente para fazer a p\xE1gina; a p\xE1gina anterior ficou como estava.");
        return 1;
    }
    std::vector<std::string> notRemoved;
    const bool written = writePage(page, notRemoved);
    // Folders of earlier pages, in nobody's way, that the user may remove once the program holding them lets go.
    const auto sayNotRemoved = [&notRemoved] {
        for (const std::string& folder : notRemoved) {
            platform::print("Aviso: a pasta %s, de uma p\xE1gina anterior, n\xE3o p\xF4"
                            "de ser apagada inteira (um arquivo dela est\xE1 aberto em outro programa?); pode "
                            "apag\xE1-la.\n",
                            folder.c_str());
        }
    };
    if (!written) {
        sayNotRemoved();
        return 1;
    }
    platform::print("P\xE1gina gravada: %s, com %d imagens em %s. Abra %s no navegador.\n", preview::pageName,
                    static_cast<int>(page.pictures.size()), preview::folderName, preview::pageName);
    if (!command.state.empty()) {
        platform::print("%d gr\xE1"
                        "ficos de %s marcados na p\xE1gina como na tela.\n",
                        marked, command.state.c_str());
    }
    if (found < store::graphicCount) {
        platform::print("Aviso: faltam %d dos %d arquivos de gr\xE1"
                        "ficos em %s; a p\xE1gina os mostra como ausentes.\n",
                        store::graphicCount - found, store::graphicCount, workfolder::graphicsFolder);
    }
    // Why log.txt's figures are not shown: no log.txt, or one that is no file, cannot be read or says nothing of use.
    if (!haveLog) {
        // A text of the messages, not an argument: it is joined to each format, whose texts are converted as one.
        const std::string notShown = " a p\xE1gina n\xE3o mostra os endere\xE7os nem os tamanhos comprimidos.\n";
        const auto say = [&notShown](const std::string& why) {
            platform::print((why + notShown).c_str(), workfolder::logName);
        };
        switch (logRead) {
        case Read::Missing:
            say("Aviso: sem %s,");
            break;
        case Read::NotRegular:
            say("Aviso: %s n\xE3o \xE9 um arquivo comum (\xE9 uma pasta ou um dispositivo);");
            break;
        case Read::Read:
            say("Aviso: %s n\xE3o tem nenhuma linha como as que o descompressor grava (grafico_NNN.bin, o "
                "endere\xE7o e o tamanho comprimido);");
            break;
        case Read::CannotOpen:
        case Read::LinkLoop:
        case Read::NameTooLong:
        case Read::TooLarge:
        case Read::Declined:
        case Read::Short:
            say("Aviso: %s n\xE3o p\xF4"
                "de ser lido;");
            break;
        }
    }
    sayNotRemoved();
    return 0;
}

} // namespace page
