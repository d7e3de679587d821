// How the programs start from a file manager: a file dropped on them (one bare argument) runs in that file's folder,
// and a console of the program's own waits for Enter before it closes.
#include "hand_layout.h"
#include "programs.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Small graphics of a few kinds.
Graphics someGraphics() {
    Graphics graphics(184);
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        graphics[i].resize(i * 13 % 200 + 1);
        for (std::size_t k = 0; k < graphics[i].size(); ++k) {
            graphics[i][k] = static_cast<std::uint8_t>(i % 3 ? k / 4 : k * k + i);
        }
    }
    return graphics;
}

// A path as the system hands a dropped file to the program: whole, with the drive on Windows (wine's Z: is /).
std::string droppedPath(const fs::path& file) {
    std::string path = fs::absolute(file).string();
    if (windowsPrograms()) {
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        path = "Z:" + path;
    }
    return path;
}

// An image dropped on descompressor, started in another folder, is extracted into its own folder; dropped on
// compressor, it is packed back from there. The folder the programs were started in gets nothing.
TEST(DroppedImage, IsExtractedIntoItsFolderAndPackedBackFromIt) {
    TempDir top;
    const fs::path images = top / "minhas roms";
    const fs::path elsewhere = top / "programas";
    fs::create_directories(images);
    fs::create_directories(elsewhere);
    const Graphics graphics = someGraphics();
    const HandLayout layout = classicByHand(graphics);
    const Bytes image = withLayout(tableFor(graphics).bytes(), false, layout);
    writeFile(images / "game.smc", image);

    for (const std::string& dropped : {droppedPath(images / "game.smc"), std::string("../minhas roms/game.smc")}) {
        SCOPED_TRACE(dropped);
        const RunResult extraction = runDescompressor({dropped}, elsewhere);
        EXPECT_EQ(extraction.out, textOut(descompressorBanner));
        EXPECT_EQ(extraction.exitCode, 0);
        EXPECT_EQ(readGraphics(images), graphics);
        EXPECT_TRUE(fs::exists(images / "log.txt"));
        EXPECT_TRUE(fs::is_empty(elsewhere));

        const RunResult packing = runCompressor({dropped}, elsewhere);
        EXPECT_EQ(packing.out, textOut(compressorBanner + progressOf(layout) + "Arquivos comprimidos com sucesso!\n"));
        EXPECT_EQ(packing.exitCode, 0);
        EXPECT_TRUE(readFile(images / "game.smc") == image);
        EXPECT_EQ(namesIn(images), (std::set<std::string>{"game.smc", "arquivos", "log.txt"}));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        fs::remove_all(images / "arquivos");
        fs::remove(images / "log.txt");
    }
}

// A dropped file that is missing is reported as any missing image is, by the name it has in its folder.
TEST(DroppedImage, ThatIsMissingIsReportedByThePathAsGiven) {
    TempDir top;
    fs::create_directories(top / "roms");
    const std::string dropped = droppedPath(top / "roms" / "sumiu.smc");
    const RunResult result = runDescompressor({dropped}, top.path());
    EXPECT_EQ(result.out,
              textOut(descompressorBanner + "Erro ao abrir arquivo [" + dropped + "]\nArquivo n\xE3o encontrado.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(namesIn(top.path()) == std::set<std::string>{"roms"} && fs::is_empty(top / "roms"));
}

// What a terminal shows: its control sequences (CSI "ESC [ ... final") and carriage returns taken out.
std::string shown(const std::string& screen) {
    std::string text;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\x1B' && i + 1 < screen.size() && screen[i + 1] == '[') {
            for (i += 2; i < screen.size() && !(screen[i] >= 0x40 && screen[i] <= 0x7E); ++i) {
            }
        } else if (screen[i] != '\r') {
            text += screen[i];
        }
    }
    return text;
}

// A console made for the program alone (as a double click or a drop makes one; wine makes one for a program
// started from a terminal) waits for Enter after the run, whatever its outcome; one shared with a prompt, and
// output that goes to a file, never wait; on Linux nothing ever waits.
TEST(ConsoleOfItsOwn, WaitsForEnterOnlyThere) {
    TempDir dir;
    const std::string usage = "Uso:\ndescompressor.exe -i <rom>\n\n";
    // The prompt, then the Enter typed, as the console echoes it.
    const std::string waits = windowsPrograms() ? enterPrompt + "\n\n" : "";

    const RunResult own = runDescompressor({}, dir.path(), "", Output::Terminal);
    EXPECT_EQ(shown(own.out), descompressorBanner + usage + waits);
    EXPECT_EQ(own.exitCode, 1);

    const RunResult shared = runDescompressor({}, dir.path(), "", Output::TerminalFromAPrompt);
    EXPECT_EQ(shown(shared.out), descompressorBanner + usage);
    EXPECT_EQ(shared.exitCode, 1);

    const RunResult redirected = runDescompressor({}, dir.path());
    EXPECT_EQ(redirected.out, textOut(descompressorBanner + usage));
    EXPECT_EQ(redirected.exitCode, 1);

    // A successful run waits as well.
    const Graphics graphics = someGraphics();
    writeFile(dir / "game.smc", withLayout(tableFor(graphics).bytes(), false, classicByHand(graphics)));
    const RunResult success = runDescompressor({"-i", "game.smc"}, dir.path(), "", Output::Terminal);
    EXPECT_EQ(shown(success.out), descompressorBanner + waits);
    EXPECT_EQ(success.exitCode, 0);
}

} // namespace
