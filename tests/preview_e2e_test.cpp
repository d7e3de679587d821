// End-to-end runs of conversor -previa: the page of all graphics loaded in headless Chromium with every image, the
// same pictures as conversor -png writes, log.txt's figures on each row, missing files listed, and the page and
// its folder replaced whole or left as they were.
#include "pictures.h"
#include "platform/platform.h"
#include "programs.h"
#include "workfolder/workfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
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

// The names of a run's own new and old folders, which differ from run to run, as the tests write them:
// previa-XXXXXXXX.tmp, previa-XXXXXXXX.anterior (found by hand: the sanitizer build refuses std::regex's warnings).
std::string normalised(const std::string& text) {
    const std::string base = "previa-";
    const auto isLetter = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
    std::string result = text;
    for (std::size_t at = result.find(base); at != std::string::npos; at = result.find(base, at + 1)) {
        const std::size_t letters = at + base.size();
        if (letters + 8 > result.size()) {
            break;
        }
        bool own = true;
        for (std::size_t i = letters; i < letters + 8; ++i) {
            own = own && isLetter(result[i]);
        }
        const std::string rest = result.substr(letters + 8);
        if (own && (rest.starts_with(".tmp") || rest.starts_with(".anterior"))) {
            result.replace(letters, 8, "XXXXXXXX");
        }
    }
    return result;
}
std::set<std::string> normalised(const std::set<std::string>& names) {
    std::set<std::string> result;
    for (const std::string& name : names) {
        result.insert(normalised(name));
    }
    return result;
}
// The one name in `folder` that normalised makes `name` of.
std::filesystem::path theOne(const std::filesystem::path& folder, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (normalised(entry.path().filename().string()) == name) {
            return entry.path();
        }
    }
    return folder / name;
}

// The pictures that a page shows, as its img elements name them.
std::set<std::string> picturesShown(const std::string& html) {
    const std::string image = "<img src=\"previa/";
    std::set<std::string> names;
    for (std::size_t at = html.find(image); at != std::string::npos; at = html.find(image, at + 1)) {
        const std::size_t start = at + image.size();
        names.insert(html.substr(start, html.find('"', start) - start));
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
    EXPECT_EQ(normalised(result.out), conversorBanner +
                                          "Erro de escrita de previa-XXXXXXXX.tmp/grafico_000_2bpp.png; a "
                                          "p\xE1gina anterior ficou como estava.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(filesIn(dir_ / "previa"), (std::set<std::string>{"grafico_000_2bpp.png", "grafico_000_4bpp.png"}));
    EXPECT_EQ(readFile(dir_ / "previa" / "grafico_000_2bpp.png"), picture);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html"}));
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
    EXPECT_EQ(normalised(result.out), conversorBanner + c.message);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(normalised(filesIn(dir_.path())), c.names);
    EXPECT_EQ(page(), before);
    const std::filesystem::path oldFolder = theOne(dir_.path(), c.oldFolder);
    EXPECT_EQ(filesIn(oldFolder), pictures);
    EXPECT_EQ(readFile(oldFolder / "grafico_000_2bpp.png"), picture);

    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html"}));
    EXPECT_EQ(filesIn(dir_ / "previa"), (std::set<std::string>{"grafico_000_2bpp.png", "grafico_000_4bpp.png",
                                                               "grafico_005_2bpp.png", "grafico_005_4bpp.png"}));
}

const std::string folderNotSwapped =
    "Erro ao trocar a pasta previa pela nova; as imagens novas ficaram em previa-XXXXXXXX.tmp.\n";

INSTANTIATE_TEST_SUITE_P(
    Preview, PreviewFault,
    ::testing::Values(PageFault{"no rename at all",
                                "rename",
                                folderNotSwapped,
                                {"arquivos", "previa", "previa.html", "previa-XXXXXXXX.tmp"}},
                      PageFault{"old folder not moved aside",
                                "rename-to:.anterior",
                                folderNotSwapped,
                                {"arquivos", "previa", "previa.html", "previa-XXXXXXXX.tmp"}},
                      PageFault{"new folder not moved into place",
                                "rename-from:.tmp",
                                folderNotSwapped,
                                {"arquivos", "previa", "previa.html", "previa-XXXXXXXX.tmp"}},
                      PageFault{
                          "old folder not put back either",
                          "rename-to:previa",
                          "Erro ao trocar a pasta previa pela nova; as imagens novas ficaram em previa-XXXXXXXX.tmp, e "
                          "a anterior em previa-XXXXXXXX.anterior.\n",
                          {"arquivos", "previa-XXXXXXXX.anterior", "previa.html", "previa-XXXXXXXX.tmp"},
                          "previa-XXXXXXXX.anterior"},
                      PageFault{"page not written",
                                "rename-to:previa.html",
                                "Erro de escrita de previa.html; a p\xE1gina anterior ficou como estava.\n",
                                {"arquivos", "previa", "previa.html"}}),
    [](const ::testing::TestParamInfo<PageFault>& param) { return caseName(param.param.what); });

// Two runs at once in one folder (two windows, a script that starts it twice): each replaces the page in its turn,
// both say so, and the page that stays shows exactly the pictures of the folder it links to, nothing left beside.
TEST_F(Preview, TwoRunsAtOnceReplaceThePageEachInItsTurn) {
    for (int graphic = 0; graphic < 184; ++graphic) {
        putGraphic(graphic, 2048);
    }
    const std::set<std::string> names{"arquivos", "previa", "previa.html"};
    for (int round = 0; round < 20; ++round) {
        // A graphic comes or goes each round, so that the pages of two rounds show different pictures.
        if (round % 2 == 0) {
            std::filesystem::remove(graphicFile(dir_.path(), round));
        } else {
            putGraphic(round - 1, 1024);
        }
        for (const RunResult& result : runAtOnce(conversorProgram(), {"-previa"}, dir_.path(), 2)) {
            EXPECT_EQ(result.exitCode, 0) << "round " << round << ": " << result.out;
        }
        ASSERT_EQ(filesIn(dir_.path()), names) << "round " << round;
        ASSERT_EQ(picturesShown(page()), filesIn(dir_ / "previa")) << "round " << round;
    }
}

// What has the name of the page or of its folder and is not theirs is the user's: it is named, and left alone.
struct TakenName {
    const char* what;
    const char* name;
    bool folder; // a folder of that name, else a file
    std::string message;
};

class PreviewTakenName : public Preview, public ::testing::WithParamInterface<TakenName> {};

TEST_P(PreviewTakenName, IsNamedAndLeftAlone) {
    const TakenName& c = GetParam();
    putGraphic(0, 64);
    if (c.folder) {
        std::filesystem::create_directory(dir_ / c.name);
        writeFile(dir_ / c.name / "meu.txt", {'o', 'i'});
    } else {
        writeFile(dir_ / c.name, {'o', 'i'});
    }
    const RunResult result = conversor({"-previa"});
    EXPECT_EQ(result.out, textOut(conversorBanner + c.message));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", c.name}));
    EXPECT_EQ(readFile(c.folder ? dir_ / c.name / "meu.txt" : dir_ / c.name), (Bytes{'o', 'i'}));
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewTakenName,
                         ::testing::Values(TakenName{"a file where the folder goes", "previa", false,
                                                     "previa existe e n\xE3o \xE9 uma pasta, mas \xE9 onde a p\xE1gina "
                                                     "p\xF5"
                                                     "e as suas imagens: nada foi gravado. Renomeie ou apague previa "
                                                     "e rode de novo.\n"},
                                           TakenName{"a folder where the page goes", "previa.html", true,
                                                     "previa.html existe e n\xE3o \xE9 um arquivo comum (\xE9 uma "
                                                     "pasta ou um dispositivo), mas \xE9 o nome da p\xE1gina: nada foi "
                                                     "gravado. Renomeie ou apague previa.html e rode de novo.\n"}),
                         [](const ::testing::TestParamInfo<TakenName>& param) { return caseName(param.param.what); });

// A page's name that is a link to a file of the user's gets the new page in place of the link; the file is left alone.
TEST_F(Preview, APageOverALinkReplacesTheLinkAndNotTheFileItLeadsTo) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    putGraphic(0, 64);
    writeFile(dir_ / "meu.html", {'o', 'i'});
    std::filesystem::create_symlink("meu.html", dir_ / "previa.html");
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    EXPECT_EQ(readFile(dir_ / "meu.html"), (Bytes{'o', 'i'}));
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "previa.html"));
    EXPECT_EQ(picturesShown(page()), filesIn(dir_ / "previa"));
}

// A log.txt that gives no figures is said as what it is: no file, or one with no line of the log's form.
struct UselessLog {
    const char* what;
    int kind; // 0: a folder, 1: a FIFO, 2: a file of other lines
    std::string warning;
};

class PreviewUselessLog : public Preview, public ::testing::WithParamInterface<UselessLog> {};

TEST_P(PreviewUselessLog, IsSaidAsWhatItIs) {
    const UselessLog& c = GetParam();
    if (c.kind == 1) {
        SKIP_UNDER_WINDOWS_PROGRAMS();
    }
    putGraphic(0, 64);
    if (c.kind == 0) {
        std::filesystem::create_directory(dir_ / "log.txt");
    } else if (c.kind == 1) {
        ASSERT_EQ(mkfifo((dir_ / "log.txt").c_str(), 0644), 0);
    } else {
        const std::string text = "grafico_000.bin\nlinha qualquer\ngrafico_001.bin zz 12\n";
        writeFile(dir_ / "log.txt", Bytes(text.begin(), text.end()));
    }
    const RunResult result = conversor({"-previa"});
    EXPECT_EQ(result.out,
              textOut(conversorBanner + pageWritten(2) +
                      "Aviso: faltam 183 dos 184 arquivos de gr\xE1"
                      "ficos em arquivos; a p\xE1gina os mostra como ausentes.\n" +
                      c.warning + " a p\xE1gina n\xE3o mostra os endere\xE7os nem os tamanhos comprimidos.\n"));
    EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Preview, PreviewUselessLog,
    ::testing::Values(
        UselessLog{"a folder", 0, "Aviso: log.txt n\xE3o \xE9 um arquivo comum (\xE9 uma pasta ou um dispositivo);"},
        UselessLog{"a FIFO", 1, "Aviso: log.txt n\xE3o \xE9 um arquivo comum (\xE9 uma pasta ou um dispositivo);"},
        UselessLog{"a file of other lines", 2,
                   "Aviso: log.txt n\xE3o tem nenhuma linha como as que o descompressor grava (grafico_NNN.bin, o "
                   "endere\xE7o e o tamanho comprimido);"}),
    [](const ::testing::TestParamInfo<UselessLog>& param) { return caseName(param.param.what); });

// Files and folders of the user's with names near the page's are no leftovers of a run: they stay.
TEST_F(Preview, NamesNearThePagesAreLeftAlone) {
    putGraphic(0, 64);
    writeFile(dir_ / "previa.tmp", {'o', 'i'});
    std::filesystem::create_directory(dir_ / "previa.anterior");
    writeFile(dir_ / "previa.anterior" / "meu.txt", {'o', 'i'});
    writeFile(dir_ / "previa-rascunho.tmp", {'o', 'i'});
    writeFile(dir_ / "previa.lock", {'o', 'i'}); // a lock of the page's is always empty
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html", "previa.tmp",
                                                           "previa.anterior", "previa-rascunho.tmp", "previa.lock"}));
    EXPECT_EQ(readFile(dir_ / "previa.lock"), (Bytes{'o', 'i'}));
    EXPECT_EQ(readFile(dir_ / "previa.tmp"), (Bytes{'o', 'i'}));
    EXPECT_EQ(readFile(dir_ / "previa.anterior" / "meu.txt"), (Bytes{'o', 'i'}));
}

// An old folder that cannot be removed whole (an image viewer holds a file of it, on Windows) stays aside under a
// name of its own, which the run names; it stops no later run, and one that can remove it does.
TEST_F(Preview, AnOldFolderThatCannotBeRemovedIsNamedAndStopsNoLaterRun) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    putGraphic(0, 64);
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    writeFile(dir_ / "previa" / "aberto.png", {1, 2, 3});
    const std::string written = conversorBanner + pageWritten(2) +
                                "Aviso: faltam 183 dos 184 arquivos de gr\xE1"
                                "ficos em arquivos; a p\xE1gina os mostra como ausentes.\n"
                                "Aviso: sem log.txt, a p\xE1gina n\xE3o mostra os endere\xE7os nem os tamanhos "
                                "comprimidos.\n";
    const std::string notRemoved = "Aviso: a pasta previa-XXXXXXXX.anterior, de uma p\xE1gina anterior, n\xE3o "
                                   "p\xF4"
                                   "de ser apagada inteira (um arquivo dela est\xE1 aberto em outro programa?); pode "
                                   "apag\xE1-la.\n";
    for (int round = 0; round < 3; ++round) {
        putGraphic(0, round % 2 == 0 ? 96 : 64);
        const RunResult result = conversor({"-previa"}, withFault("unremovable:aberto.png"));
        EXPECT_EQ(normalised(result.out), written + notRemoved) << "round " << round;
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(normalised(filesIn(dir_.path())),
                  (std::set<std::string>{"arquivos", "previa", "previa.html", "previa-XXXXXXXX.anterior"}));
        EXPECT_EQ(picturesShown(page()), filesIn(dir_ / "previa"));
        EXPECT_TRUE(filesIn(theOne(dir_.path(), "previa-XXXXXXXX.anterior")).contains("aberto.png"));
    }
    const RunResult result = conversor({"-previa"});
    EXPECT_EQ(result.out, written);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html"}));
}

// An interruption while the graphic files are read, or while the new pictures are written (the run held there by the
// fault library): the run ends with exit code 1, having put everything back, and the old page and folder are whole.
struct HeldAt {
    const char* what;
    std::string name;    // the open that the run is held at
    std::string message; // what the run says after the banner, when it can say anything
};

class PreviewInterrupted : public Preview, public ::testing::WithParamInterface<std::tuple<HeldAt, const char*>> {};

TEST_P(PreviewInterrupted, LeavesTheOldPageAndFolder) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const auto& [c, signal] = GetParam();
    for (int graphic = 0; graphic < 8; ++graphic) {
        putGraphic(graphic, 64);
    }
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    const std::string before = page();
    const std::set<std::string> pictures = filesIn(dir_ / "previa");
    putGraphic(8, 64);
    const RunResult result = conversor(
        {"-previa"},
        interruptedAtOpen(signal, dir_.path().parent_path() / (dir_.path().filename().string() + ".held"), c.name));
    EXPECT_EQ(result.exitCode, 1);
    // Ended at once outside the page's replacement, the run's messages still buffered for a file are lost with it.
    if (!c.message.empty()) {
        EXPECT_EQ(result.out, conversorBanner + c.message);
    }
    EXPECT_EQ(page(), before);
    EXPECT_EQ(filesIn(dir_ / "previa"), pictures);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html"}));
}

INSTANTIATE_TEST_SUITE_P(
    Preview, PreviewInterrupted,
    ::testing::Combine(::testing::Values(HeldAt{"reading a graphic file", "grafico_005.bin", ""},
                                         HeldAt{"writing a new picture", "grafico_005_2bpp.png",
                                                "Interrompido; a p\xE1gina anterior ficou como estava.\n"}),
                       ::testing::Values("INT", "TERM", "HUP")),
    [](const auto& test) { return caseName(std::get<0>(test.param).what) + "_" + std::get<1>(test.param); });

// A run that waits for another's lock on the page stops waiting when it is interrupted, and leaves the page alone.
TEST_F(Preview, AnInterruptionWhileWaitingForAnotherRunEndsTheWait) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    putGraphic(0, 64);
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    const std::string before = page();
    // This test holds the lock as another run would.
    const int lock = open((dir_ / "previa.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    putGraphic(1, 64);
    const RunResult result = runAndSignal(conversorProgram(), {"-previa"}, dir_.path(), SIGINT, 300000);
    close(lock);
    EXPECT_EQ(result.out, conversorBanner + "Interrompido; a p\xE1gina anterior ficou como estava.\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(filesIn(dir_ / "previa"), (std::set<std::string>{"grafico_000_2bpp.png", "grafico_000_4bpp.png"}));
}

// Ctrl-C, kill or the terminal closing at any moment of a run: it ends with exit code 1 (or 0, done before the
// signal), and the page and its folder are the old pair or the new one, whole, with nothing left beside them.
TEST_F(Preview, AnInterruptionAtAnyMomentLeavesAWholePage) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    for (int graphic = 0; graphic < 184; ++graphic) {
        putGraphic(graphic, 4096);
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(conversor({"-previa"}).exitCode, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(29);
    std::uniform_int_distribution<long> moment(0, took.count());
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int round = 0; round < 30; ++round) {
        // Each round's page shows other pictures than the one before.
        if (round % 2 == 0) {
            std::filesystem::remove(graphicFile(dir_.path(), round));
        } else {
            putGraphic(round - 1, 4096);
        }
        const RunResult result =
            runAndSignal(conversorProgram(), {"-previa"}, dir_.path(), signals[round % 3], moment(random));
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "round " << round << ": " << result.exitCode;
        ASSERT_EQ(filesIn(dir_.path()), (std::set<std::string>{"arquivos", "previa", "previa.html"}))
            << "round " << round;
        ASSERT_EQ(picturesShown(page()), filesIn(dir_ / "previa")) << "round " << round;
    }
}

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
