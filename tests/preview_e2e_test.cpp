// End-to-end runs of conversor -previa: the page of all graphics loaded in headless Chromium with every image, the
// same pictures as conversor -png writes, log.txt's figures on each row, missing files listed, and the page and
// its folder replaced whole or left as they were.
#include "pictures.h"
#include "platform/platform.h"
#include "programs.h"
#include "workfolder/workfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using testing_support::PrintTo;

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Loads the page in the system's Chromium (tests/browser/check-page.js): true when every one of `images` images
// loaded at twice its size with sharp pixels. The screenshot goes to `screenshot`.
bool loadsInABrowser(const std::filesystem::path& page, int images, const std::filesystem::path& screenshot) {
    return std::system(
               ("node " BROWSER_CHECK " " + quoted(page) + " " + std::to_string(images) + " " + quoted(screenshot))
                   .c_str()) == 0;
}

std::string pageWritten(int images) {
    return "P\xE1gina gravada: previa.html, com " + std::to_string(images) +
           " imagens em previa. Abra previa.html no navegador.\n";
}

std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class Preview : public ::testing::Test {
protected:
    void putGraphic(int graphic, std::size_t length) {
        std::filesystem::create_directories(dir_ / "arquivos");
        Bytes bytes(length);
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + static_cast<unsigned>(graphic) * 977u) >> 9);
        }
        writeFile(graphicFile(dir_.path(), graphic), bytes);
    }
    RunResult conversor(const std::vector<std::string>& args, const std::string& shell = "") {
        return runConversor(args, dir_.path(), shell);
    }
    std::string page() { return readText(dir_ / "previa.html"); }

    TempDir dir_;
};

TEST_F(Preview, ListsMissingFilesAndSaysWhatIsNotShown) {
    putGraphic(0, 64); // 4 tiles of 2 bpp, 2 of 4 bpp
    putGraphic(1, 20); // one tile of 2 bpp, none of 4 bpp
    putGraphic(183, 0);
    const RunResult result = conversor({"-previa"});
    EXPECT_EQ(result.out, textOut(conversorBanner + pageWritten(3) +
                                  "Aviso: faltam 181 dos 184 arquivos de gr\xE1"
                                  "ficos em arquivos; a p\xE1gina os mostra como ausentes.\n"
                                  "Aviso: sem log.txt, a p\xE1gina n\xE3o mostra os endere\xE7os nem os tamanhos "
                                  "comprimidos.\n"));
    EXPECT_EQ(result.exitCode, 0);
    const std::string html = page();
    EXPECT_NE(html.find("<tr id=\"grafico_002\"><td class=\"info\"><b>grafico_002.bin</b></td><td class=\"falta\" "
                        "colspan=\"2\">falta: o arquivo n\xC3\xA3o foi encontrado em <code>arquivos</code></td></tr>"),
              std::string::npos);
    EXPECT_NE(html.find("<b>grafico_001.bin</b><br>20 bytes</td><td><span class=\"folha\"><img "
                        "src=\"previa/grafico_001_2bpp.png\" width=\"256\" height=\"16\""),
              std::string::npos);
    // Its one tile, and the 15 cells after it marked over the picture.
    EXPECT_NE(html.find("tiles de 2 bpp\"><span class=\"fora\" title=\"fora do gr\xC3\xA1"
                        "fico\" style=\"left: 16px; top: 0px; width: 240px; height: 16px\"></span></span>1 tiles "
                        "inteiros"),
              std::string::npos);
    EXPECT_NE(html.find("<td class=\"vazio\">nenhum tile inteiro de 4 bpp</td>"), std::string::npos);
    EXPECT_NE(html.find("<b>grafico_183.bin</b><br>0 bytes</td><td class=\"vazio\">nenhum tile inteiro de 2 bpp"),
              std::string::npos);
    EXPECT_NE(html.find("184 gr\xC3\xA1"
                        "ficos, dos quais 181 faltam"),
              std::string::npos);
    EXPECT_EQ(filesIn(dir_ / "previa"),
              (std::set<std::string>{"grafico_000_2bpp.png", "grafico_000_4bpp.png", "grafico_001_2bpp.png"}));
    EXPECT_TRUE(loadsInABrowser(dir_ / "previa.html", 3, dir_ / "screenshot.png"));
}

TEST_F(Preview, NoGraphicFileWritesNoPage) {
    const RunResult result = conversor({"-previa"});
    EXPECT_EQ(result.out, textOut(conversorBanner + "Nenhum arquivo de gr\xE1"
                                                    "fico (grafico_NNN.bin) encontrado em arquivos.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "previa.html"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "previa"));
}

TEST_F(Preview, WritingAgainReplacesThePageAndTheFolderWhole) {
    putGraphic(0, 64);
    putGraphic(7, 96);
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    writeFile(dir_ / "previa" / "velho.png", {1, 2, 3});
    std::filesystem::remove(graphicFile(dir_.path(), 0));
    const RunResult result = conversor({"-previa"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(filesIn(dir_ / "previa"), (std::set<std::string>{"grafico_007_2bpp.png", "grafico_007_4bpp.png"}));
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html"}));
    EXPECT_NE(page().find("<b>grafico_000.bin</b></td><td class=\"falta\""), std::string::npos);
}

TEST_F(Preview, AWriteThatFailsLeavesTheOldPage) {
    if (windowsPrograms()) {
        GTEST_SKIP() << "a file size limit of the shell is for the native programs";
    }
    putGraphic(0, 64);
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    const std::string before = page();
    const Bytes picture = readFile(dir_ / "previa" / "grafico_000_2bpp.png");
    // The new picture of graphic 0 takes more than the 1 KiB that a file may hold: it cannot be written.
    putGraphic(0, 8192);
    const RunResult result = conversor({"-previa"}, "ulimit -f 1;");
    EXPECT_EQ(result.out, conversorBanner + "Erro de escrita de previa.tmp/grafico_000_2bpp.png; a p\xE1gina anterior "
                                            "ficou como estava.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(filesIn(dir_ / "previa"), (std::set<std::string>{"grafico_000_2bpp.png", "grafico_000_4bpp.png"}));
    EXPECT_EQ(readFile(dir_ / "previa" / "grafico_000_2bpp.png"), picture);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "previa.tmp"));
}

TEST_F(Preview, AGraphicFileLargerThanConversorReadsWritesNoPage) {
    putGraphic(0, 64);
    putGraphic(3, 0);
    std::filesystem::resize_file(graphicFile(dir_.path(), 3), (std::uintmax_t{16} << 20) + 1);
    const RunResult result = conversor({"-previa"});
    EXPECT_EQ(result.out, textOut(conversorBanner + graphicName(3) +
                                  " tem 16777217 bytes, mais que o limite de 16 MiB (16777216 bytes) do conversor: o "
                                  "arquivo n\xE3o foi lido.\n"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos"}));
}

// Graphic files that all together take more memory than the run has: it says so, and the old page stays.
TEST_F(Preview, GraphicFilesThatMemoryDoesNotSufficeForLeaveTheOldPage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime cannot start under a memory limit";
#endif
    SKIP_UNDER_WINDOWS_PROGRAMS();
    putGraphic(0, 64);
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    const std::string before = page();
    for (int graphic = 0; graphic < 24; ++graphic) {
        putGraphic(graphic, 0);
        std::filesystem::resize_file(graphicFile(dir_.path(), graphic), std::uintmax_t{16} << 20);
    }
    const RunResult result = conversor({"-previa"}, "ulimit -v 300000;");
    EXPECT_EQ(result.out, conversorBanner + "Mem\xF3ria insuficiente para fazer a p\xE1gina; a p\xE1gina anterior "
                                            "ficou como estava.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html"}));
}

// A step of putting the new page and folder in place that fails, and what the run says of it.
struct PageFault {
    const char* what;
    std::string fault;                // for the fault library
    std::string message;              // after the banner
    std::set<std::string> names;      // all that the working folder holds afterwards
    const char* oldFolder = "previa"; // where the old pictures are then
};

class PreviewFault : public Preview, public ::testing::WithParamInterface<PageFault> {};

// The old page and its folder stay as they were, or (when even putting the old folder back fails) the message says
// where the old folder is; the next run puts everything right.
TEST_P(PreviewFault, LeavesTheOldPageAndFolder) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const PageFault& c = GetParam();
    putGraphic(0, 64);
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    const std::string before = page();
    const std::set<std::string> pictures = filesIn(dir_ / "previa");
    const Bytes picture = readFile(dir_ / "previa" / "grafico_000_2bpp.png");
    putGraphic(0, 96);
    putGraphic(5, 64);

    const RunResult result = conversor({"-previa"}, withFault(c.fault));
    EXPECT_EQ(result.out, conversorBanner + c.message);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(filesIn(dir_.path()), c.names);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(filesIn(dir_ / c.oldFolder), pictures);
    EXPECT_EQ(readFile(dir_ / c.oldFolder / "grafico_000_2bpp.png"), picture);

    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html"}));
    EXPECT_EQ(filesIn(dir_ / "previa"), (std::set<std::string>{"grafico_000_2bpp.png", "grafico_000_4bpp.png",
                                                               "grafico_005_2bpp.png", "grafico_005_4bpp.png"}));
}

const std::string folderNotSwapped =
    "Erro ao trocar a pasta previa pela nova; as imagens novas ficaram em previa.tmp.\n";

INSTANTIATE_TEST_SUITE_P(
    Preview, PreviewFault,
    ::testing::Values(
        PageFault{"no rename at all", "rename", folderNotSwapped, {"arquivos", "previa", "previa.html", "previa.tmp"}},
        PageFault{"old folder not moved aside",
                  "rename-to:previa.anterior",
                  folderNotSwapped,
                  {"arquivos", "previa", "previa.html", "previa.tmp"}},
        PageFault{"new folder not moved into place",
                  "rename-from:previa.tmp",
                  folderNotSwapped,
                  {"arquivos", "previa", "previa.html", "previa.tmp"}},
        PageFault{"old folder not put back either",
                  "rename-to:previa",
                  "Erro ao trocar a pasta previa pela nova; as imagens novas ficaram em previa.tmp, e "
                  "a anterior em previa.anterior.\n",
                  {"arquivos", "previa.anterior", "previa.html", "previa.tmp"},
                  "previa.anterior"},
        PageFault{"page not written",
                  "rename-to:previa.html",
                  "Erro de escrita de previa.html; a p\xE1gina anterior ficou como estava.\n",
                  {"arquivos", "previa", "previa.html"}}),
    [](const ::testing::TestParamInfo<PageFault>& param) { return caseName(param.param.what); });

#ifdef MAKESAMPLE_PROGRAM
TEST_F(Preview, ThePageOfTheSampleShowsEveryGraphicInABrowser) {
    ASSERT_EQ(std::system((std::string(MAKESAMPLE_PROGRAM) + " " + quoted(dir_ / "sample.sfc")).c_str()), 0);
    ASSERT_EQ(runDescompressor({"-i", "sample.sfc"}, dir_.path()).exitCode, 0);
    int images = 0;
    for (int graphic = 0; graphic < 184; ++graphic) {
        const auto length = std::filesystem::file_size(graphicFile(dir_.path(), graphic));
        images += (length >= 16 ? 1 : 0) + (length >= 32 ? 1 : 0);
    }
    const RunResult result = conversor({"-previa"});
    EXPECT_EQ(result.out, conversorBanner + pageWritten(images));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(loadsInABrowser(dir_ / "previa.html", images, PREVIEW_SCREENSHOT)) << "see " PREVIEW_SCREENSHOT;

    // Each row holds its file's length and log.txt's figures.
    const std::string html = page();
    const std::string log = readText(dir_ / "log.txt");
    for (int graphic = 0; graphic < 184; ++graphic) {
        unsigned address = 0, length = 0;
        const std::string name = workfolder::graphicFileName(graphic);
        ASSERT_EQ(std::sscanf(log.c_str() + log.find(name), (name + " %x %x").c_str(), &address, &length), 2);
        char expected[160];
        const auto size = std::filesystem::file_size(graphicFile(dir_.path(), graphic));
        std::snprintf(expected, sizeof expected, "<b>%s</b><br>%llu %s<br>bloco em %06x<br>comprimido: %u bytes (%04x)",
                      name.c_str(), static_cast<unsigned long long>(size), size == 1 ? "byte" : "bytes", address,
                      length, length);
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    }
    // The pictures are those that conversor -png writes.
    for (const int bits : {2, 4}) {
        ASSERT_EQ(conversor({"-png", std::to_string(bits)}).exitCode, 0);
        for (int graphic = 0; graphic < 184; ++graphic) {
            const std::filesystem::path png =
                std::filesystem::path(graphicFile(dir_.path(), graphic)).replace_extension(".png");
            char name[40];
            std::snprintf(name, sizeof name, "grafico_%03d_%dbpp.png", graphic, bits);
            ASSERT_EQ(std::filesystem::exists(png), std::filesystem::exists(dir_ / "previa" / name)) << name;
            if (std::filesystem::exists(png)) {
                EXPECT_EQ(readFile(png), readFile(dir_ / "previa" / name)) << name;
                std::filesystem::remove(png);
            }
        }
    }
}
#endif

} // namespace
