// The preview page of all graphics: each drawn as 2 and 4 bpp sheets side by side, with what log.txt says of its
// block. Computed here as the page's text and its pictures; written by the run.
#pragma once

#include "palette/palette.h"
#include "tiles/tiles.h"
#include "workfolder/workfolder.h"

#include <iterator>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace preview {

// The page, and the folder beside it that holds its pictures.
inline constexpr const char* pageName = workfolder::pageName;
inline constexpr const char* folderName = workfolder::pageFolder;
// The bits per pixel that the page shows each graphic at: the two forms that most graphics have.
inline constexpr int depths[] = {2, 4};

// What log.txt says of one graphic's block.
using Block = workfolder::LoggedBlock;

// The log lines of `log` (see workfolder::readLogLine), by graphic number; graphics without a line have none.
inline std::vector<std::optional<Block>> blocksOf(const std::string& log, int graphics) {
    return workfolder::blocksOfLog(log, graphics);
}

struct Picture {
    std::string name;                             // inside the folder
    std::optional<std::vector<std::uint8_t>> png; // nothing when no PNG can hold the sheet (see sheets::pngOf)
};

struct Page {
    std::string html; // UTF-8
    std::vector<Picture> pictures;
};

// A graphic that a save state holds in its video memory (-previa -estado): where, and the colours that its sheet of
// that depth is drawn in.
struct OnScreen {
    std::uint32_t address = 0;
    int bitsPerPixel = 0;
    std::vector<palette::Rgb> colours; // 2^bitsPerPixel distinct entries
};

// How the page draws its sheets: the arrangement, and for each of `depths` the colours (empty for the greys), with
// where they came from; and the graphics that a save state holds, by number (none without a state).
struct Drawing {
    tiles::Arrangement arrangement;
    std::vector<palette::Rgb> colours[std::size(depths)];
    std::string source; // empty: the greys
    std::string state;  // the save state's file, empty without one
    std::vector<std::optional<OnScreen>> onScreen;
};

// The page for the graphics in number order: each one's bytes, or none when its file is missing; `blocks` as
// blocksOf gives them, empty when there is no log.txt.
Page pageOf(const std::vector<std::optional<std::vector<std::uint8_t>>>& graphics,
            const std::vector<std::optional<Block>>& blocks, const Drawing& drawing = {});

} // namespace preview
