// Both programs end to end under faults of the system: writes that fail, reads cut short, a file size limit, a
// replacement that cannot be moved into place, graphic files too large to fit. No failure passes for success,
// and the image is replaced whole or not at all.
#include "hand_layout.h"
#include "platform/platform.h"
#include "programs.h"
#include "store/format.h"
#include "support.h"
#include "workfolder/workfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::PrintTo;

// 184 graphics of a few hundred bytes, and graphic 2 of 20000: more than any file buffer holds.
Graphics someGraphics() {
    Graphics graphics(store::graphicCount);
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        graphics[i].resize(i == 2 ? 20000 : 100 + i * 7 % 200);
        for (std::size_t k = 0; k < graphics[i].size(); ++k) {
            graphics[i][k] = static_cast<std::uint8_t>(k % (i + 3) + (k >> 6) * i);
        }
    }
    return graphics;
}

// An image of 0xEE bytes whose table gives each graphic its length, the blocks not yet packed.
Bytes unpackedImage(const Graphics& graphics) {
    return tableFor(graphics).bytes();
}

// The same image as compressor writes it for the graphics.
Bytes packedImage(const Graphics& graphics) {
    return withLayout(unpackedImage(graphics), false, classicByHand(graphics));
}

// The progress lines of graphics 0 to count - 1.
std::string progress(const Graphics& graphics, int count = store::graphicCount) {
    return progressOf(classicByHand(graphics), count);
}

const std::string writeFailed = "Erro de escrita.\n";
const std::string success = "Arquivos comprimidos com sucesso!\n";

// --- descompressor ----------------------------------------------------------------------------------------

struct ExtractFault {
    const char* what;
    std::function<void(const fs::path&)> arrange; // the fault, set up in the working folder
    std::string shell;                            // and the words the run gets before it (withFault)
    std::string out;                              // after the banner
    int complete = -1;                 // graphic files written whole, and logged, before the failure; -1: not looked at
    std::set<std::string> folder = {}; // all that the working folder holds afterwards; empty: not looked at
};

class ExtractFaults : public ::testing::TestWithParam<ExtractFault> {};

// A write or read that fails stops the run with its message: what came before it is complete, nothing after it
// is written, and the exit code says so.
TEST_P(ExtractFaults, EndTheRunWithTheirMessage) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const ExtractFault& c = GetParam();
    TempDir dir;
    const Graphics graphics = someGraphics();
    writeFile(dir / "game.smc", packedImage(graphics));
    c.arrange(dir.path());

    const RunResult result = runDescompressor({"-i", "game.smc"}, dir.path(), c.shell);
    EXPECT_EQ(result.out, descompressorBanner + c.out);
    EXPECT_EQ(result.exitCode, 1);
    if (c.complete >= 0) {
        for (int i = 0; i < c.complete; ++i) {
            EXPECT_EQ(readFile(graphicFile(dir.path(), i)), graphics[static_cast<std::size_t>(i)]) << i;
        }
        EXPECT_FALSE(fs::exists(graphicFile(dir.path(), c.complete + 1)));
        const std::string log = readText(dir / "log.txt");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.complete);
    }
    if (!c.folder.empty()) {
        EXPECT_EQ(namesIn(dir.path()), c.folder);
    }
}

void linkToFull(const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink("/dev/full", link);
}

void nothing(const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(Descompressor, ExtractFaults,
                         ::testing::Values(
                             // 20000 bytes: the write itself fails.
                             ExtractFault{"a large graphic file on a full disk",
                                          [](const fs::path& dir) { linkToFull(graphicFile(dir, 2)); }, "",
                                          "Erro de escrita de " + graphicName(2) + "\n", 2},
                             // A few hundred bytes wait in the buffer: the close fails.
                             ExtractFault{"a small graphic file on a full disk",
                                          [](const fs::path& dir) { linkToFull(graphicFile(dir, 5)); }, "",
                                          "Erro de escrita de " + graphicName(5) + "\n", 5},
                             ExtractFault{"log.txt on a full disk",
                                          [](const fs::path& dir) { linkToFull(dir / "log.txt"); }, "",
                                          "Erro de escrita.\n"},
                             // A read that falls short is a failure to read the image: nothing is made.
                             ExtractFault{"an image read cut short",
                                          nothing,
                                          withFault("short-read:game.smc"),
                                          "Erro ao abrir arquivo [game.smc]\nArquivo n\xE3o encontrado.\n",
                                          -1,
                                          {"game.smc"}}),
                         [](const auto& test) { return caseName(test.param.what); });

// --- compressor -------------------------------------------------------------------------------------------

struct PackFault {
    const char* what;
    std::string shell; // the words the run gets before it: the fault
    std::string out;   // after the banner and the progress lines
    bool replaced;     // the image holds the new graphics afterwards; else it is byte for byte as before
};

class PackFaults : public ::testing::TestWithParam<PackFault> {};

// However the writing fails, the image is as it was and no new file is left beside it; where no new file can be
// made, the image is written in place.
TEST_P(PackFaults, LeaveTheImageWholeOrReplaceItWhole) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const PackFault& c = GetParam();
    TempDir dir;
    const Graphics graphics = someGraphics();
    const Bytes before = unpackedImage(graphics);
    writeFile(dir / "game.smc", before);
    writeGraphics(dir.path(), graphics);

    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path(), c.shell);
    EXPECT_EQ(result.out, compressorBanner + progress(graphics) + c.out);
    EXPECT_EQ(result.exitCode, c.replaced ? 0 : 1);
    EXPECT_TRUE(readFile(dir / "game.smc") == (c.replaced ? packedImage(graphics) : before));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"game.smc", "arquivos"}));
}

INSTANTIATE_TEST_SUITE_P(
    Compressor, PackFaults,
    ::testing::Values(
        PackFault{"an image read cut short", withFault("short-read:game.smc"), "Erro de leitura da rom.\n", false},
        // The new image is 4 MiB, the limit 1 MiB.
        PackFault{"a file size limit below the image's size", "ulimit -f 1024; ", writeFailed, false},
        PackFault{"a new image that cannot be flushed to the disk", withFault("fsync"), writeFailed, false},
        PackFault{"a new image that cannot be moved into place", withFault("rename"), writeFailed, false},
        PackFault{"no new file beside the image: written in place", withFault("no-temporary"), success, true},
        // Only a folder where no file can be made at all is written in place.
        PackFault{"a new file whose name the system refuses", withFault("temporary-name-refused"), writeFailed, false}),
    [](const auto& test) { return caseName(test.param.what); });

// An image name of 250 bytes, near the 255 that a name may have: the new file's name must not grow with it.
const std::string longImageName = std::string(246, 'g') + ".smc";

// The new image is 4 MiB, the limit 1 MiB. The native programs see their write fail; under wine the limit's
// signal ends the process mid-write, as a kill would. Either way the image is as it was, whatever its name's
// length: it is never written in place where a new file can be made.
TEST(CompressorFaults, FileSizeLimitBelowTheImagesSizeLeavesTheImageWhole) {
    for (const std::string& name : {std::string("game.smc"), longImageName}) {
        SCOPED_TRACE(name.size());
        TempDir dir;
        const Graphics graphics = someGraphics();
        const Bytes before = unpackedImage(graphics);
        writeFile(dir / name, before);
        writeGraphics(dir.path(), graphics);

        const RunResult result = runCompressor({"-o", name}, dir.path(), "ulimit -f 1024; ");
        EXPECT_TRUE(readFile(dir / name) == before);
        if (windowsPrograms()) {
            EXPECT_NE(result.exitCode, 0);
            continue;
        }
        EXPECT_EQ(result.out, compressorBanner + progress(graphics) + writeFailed);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{name, "arquivos"}));
    }
}

// A long image name, as a whole run meets it: the image is replaced, and nothing else is left beside it.
TEST(CompressorFaults, LongImageNameIsReplacedWhole) {
    TempDir dir;
    const Graphics graphics = someGraphics();
    writeFile(dir / longImageName, unpackedImage(graphics));
    writeGraphics(dir.path(), graphics);

    const RunResult result = runCompressor({"-o", longImageName}, dir.path());
    EXPECT_EQ(result.out, textOut(compressorBanner + progress(graphics) + success));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(readFile(dir / longImageName) == packedImage(graphics));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{longImageName, "arquivos"}));
}

// What compressor prints when graphic file `missing` could not be read: the progress lines, that file's two
// messages where it comes, packed as an empty block, and then that it is missing.
std::string outWithMissing(Graphics graphics, int missing) {
    graphics[static_cast<std::size_t>(missing)].clear();
    std::string expected = progress(graphics);
    expected.insert(progress(graphics, missing).size(), "Erro de leitura\nErro de compress\xE3o: 1\n");
    return expected +
           "Nada foi gravado na rom: faltam arquivos de gr\xE1"
           "ficos: " +
           workfolder::graphicFileName(missing) + ".\n";
}

// A graphic file whose read falls short is as good as missing: named, and nothing is written.
TEST(CompressorFaults, GraphicFileReadCutShortIsMissing) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    TempDir dir;
    const Graphics graphics = someGraphics();
    const Bytes before = unpackedImage(graphics);
    writeFile(dir / "game.smc", before);
    writeGraphics(dir.path(), graphics);

    const RunResult result = runCompressor({"-o", "game.smc"}, dir.path(), withFault("short-read:grafico_007.bin"));
    EXPECT_EQ(result.out, compressorBanner + outWithMissing(graphics, 7));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(dir / "game.smc"), before);
}

// The messages are the run's report: a run whose standard output cannot take them (a full disk) fails, and
// compressor then leaves the image as it was, since its report was lost before the image would be written.
TEST(Programs, StandardOutputOnAFullDeviceFailsTheRun) {
    // The run's own output goes to /dev/full, whatever the helper's redirection gives the shell that starts it.
    const std::string toFull = "sh -c 'exec \"$0\" \"$@\" >/dev/full' ";
    TempDir dir;
    const Graphics graphics = someGraphics();
    const Bytes before = unpackedImage(graphics);
    writeFile(dir / "game.smc", before);
    writeGraphics(dir.path(), graphics);

    EXPECT_EQ(runCompressor({"-o", "game.smc"}, dir.path(), toFull).exitCode, 1);
    EXPECT_TRUE(readFile(dir / "game.smc") == before);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"game.smc", "arquivos"}));

    writeFile(dir / "game.smc", packedImage(graphics));
    EXPECT_EQ(runDescompressor({"-i", "game.smc"}, dir.path(), toFull).exitCode, 1);
}

struct NotARegularFile {
    const char* what;
    bool extracting;
    std::string fifo; // made with mkfifo, relative to the working folder, in place of what the run reads
    std::string out;  // after the banner
};

void PrintTo(const NotARegularFile& c, std::ostream* os) {
    *os << c.what;
}

class NotRegularFiles : public ::testing::TestWithParam<NotARegularFile> {};

// A FIFO that no program writes would hold a reader forever: what is not a regular file is refused without
// waiting on it, with the message of a file that cannot be read, and nothing is written. The run is bounded, so
// that a program that waits fails the test instead of hanging the suite.
TEST_P(NotRegularFiles, AreRefusedWithoutWaitingOnThem) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    const NotARegularFile& c = GetParam();
    TempDir dir;
    const Graphics graphics = someGraphics();
    const Bytes before = c.extracting ? packedImage(graphics) : unpackedImage(graphics);
    writeFile(dir / "game.smc", before);
    if (!c.extracting) {
        writeGraphics(dir.path(), graphics);
    }
    const std::set<std::string> names = namesIn(dir.path());
    fs::remove(dir / c.fifo);
    ASSERT_EQ(mkfifo((dir / c.fifo).c_str(), 0600), 0);

    const RunResult result = c.extracting ? runDescompressor({"-i", "game.smc"}, dir.path(), "timeout 20 ")
                                          : runCompressor({"-o", "game.smc"}, dir.path(), "timeout 20 ");
    EXPECT_EQ(result.out, (c.extracting ? descompressorBanner : compressorBanner) + c.out);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(namesIn(dir.path()), names);
    if (c.fifo != "game.smc") {
        EXPECT_EQ(readFile(dir / "game.smc"), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NotRegularFiles,
    ::testing::Values(NotARegularFile{"descompressor: the image a FIFO", true, "game.smc",
                                      "Erro ao abrir arquivo [game.smc]\nArquivo n\xE3o encontrado.\n"},
                      NotARegularFile{"compressor: a graphic file a FIFO", false, "arquivos/grafico_005.bin",
                                      outWithMissing(someGraphics(), 5)},
                      NotARegularFile{"compressor: the image a FIFO", false, "game.smc",
                                      progress(someGraphics()) + "Erro de leitura da rom.\n"}),
    [](const auto& test) { return caseName(test.param.what); });

// The image is reached through a symbolic link, to a file in a folder of the working folder or in another folder
// (wine shows the Windows programs a Unix link as the file it names): the file it names is replaced, and the link
// still names it.
TEST(CompressorFaults, SymbolicLinkKeepsNamingTheImage) {
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "a link to another folder" : "a link within the working folder");
        TempDir dir;
        TempDir other;
        const Graphics graphics = someGraphics();
        const fs::path roms = elsewhere ? other.path() : dir / "roms";
        fs::create_directories(roms);
        writeFile(roms / "real.smc", unpackedImage(graphics));
        const fs::path target = elsewhere ? roms / "real.smc" : fs::path("roms/real.smc");
        fs::create_symlink(target, dir / "game.smc");
        writeGraphics(dir.path(), graphics);

        const RunResult result = runCompressor({"-o", "game.smc"}, dir.path());
        EXPECT_EQ(result.out, textOut(compressorBanner + progress(graphics) + success));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(fs::is_symlink(dir / "game.smc"));
        EXPECT_EQ(fs::read_symlink(dir / "game.smc"), target);
        EXPECT_TRUE(readFile(roms / "real.smc") == packedImage(graphics));
        EXPECT_EQ(namesIn(roms), (std::set<std::string>{"real.smc"}));
        EXPECT_EQ(namesIn(dir.path()), elsewhere ? (std::set<std::string>{"game.smc", "arquivos"})
                                                 : (std::set<std::string>{"game.smc", "arquivos", "roms"}));
    }
}

// Two runs at once on one image, from two working folders: each ends as a whole run does, the image is the old one
// or the new one, and neither leaves any file beside it, whatever becomes of the other's replacement.
TEST(CompressorFaults, TwoRunsAtOnceLeaveNothingBesideTheImage) {
    TempDir dir;
    const Graphics graphics = someGraphics();
    const Bytes before = unpackedImage(graphics);
    const Bytes after = packedImage(graphics);
    fs::create_directory(dir / "roms");
    for (const char* folder : {"a", "b"}) {
        writeGraphics(dir / folder, graphics);
    }
    const std::vector<std::string> args = {"-o", (fs::path("..") / "roms" / "game.smc").string()};
    for (int pair = 0; pair < 10; ++pair) {
        SCOPED_TRACE(pair);
        writeFile(dir / "roms" / "game.smc", before);
        std::future<RunResult> a = std::async(std::launch::async, [&] { return runCompressor(args, dir / "a"); });
        const RunResult b = runCompressor(args, dir / "b");
        for (const RunResult& result : {a.get(), b}) {
            EXPECT_TRUE(result.out == textOut(compressorBanner + progress(graphics) + success) ||
                        result.out == textOut(compressorBanner + progress(graphics) + writeFailed))
                << result.out.substr(result.out.size() - std::min<std::size_t>(result.out.size(), 60));
            EXPECT_EQ(result.exitCode, result.out.ends_with(textOut(success)) ? 0 : 1);
        }
        const Bytes image = readFile(dir / "roms" / "game.smc");
        EXPECT_TRUE(image == before || image == after);
        EXPECT_EQ(namesIn(dir / "roms"), (std::set<std::string>{"game.smc"}));
    }
}

TEST(CompressorFaults, PermissionBitsAreKept) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    for (const fs::perms mode : {fs::perms(0640), fs::perms(0604), fs::perms(0755)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir dir;
        const Graphics graphics = someGraphics();
        writeFile(dir / "game.smc", unpackedImage(graphics));
        fs::permissions(dir / "game.smc", mode);
        writeGraphics(dir.path(), graphics);

        ASSERT_EQ(runCompressor({"-o", "game.smc"}, dir.path()).exitCode, 0);
        EXPECT_EQ(fs::status(dir / "game.smc").permissions(), mode);
        EXPECT_TRUE(readFile(dir / "game.smc") == packedImage(graphics));
    }
}

class Interruptions : public ::testing::TestWithParam<const char*> {};

// A run interrupted while its new image is being written (Ctrl-C, a kill, the terminal closing) removes that file
// before it ends, with exit code 1, and the image is as it was. The fault library holds the run in the flush of the
// new file and says so; only then is the signal sent. Under wine a SIGINT is the console's Ctrl-C; wine ends a
// program on the other two without telling it, which no Windows program ever meets.
TEST_P(Interruptions, RemoveTheNewFileAndLeaveTheImage) {
    const std::string signal = GetParam();
    if (windowsPrograms() && signal != "INT") {
        GTEST_SKIP() << "wine turns only SIGINT into a console event";
    }
    TempDir dir;
    const fs::path work = dir / "work";
    const Graphics graphics = someGraphics();
    const Bytes before = unpackedImage(graphics);
    writeGraphics(work, graphics);
    writeFile(work / "game.smc", before);
    const RunResult result = runCompressor({"-o", "game.smc"}, work, interruptedInFlush(signal, dir / "held"));
    EXPECT_EQ(result.out, textOut(compressorBanner + progress(graphics)));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(readFile(work / "game.smc") == before);
    EXPECT_EQ(namesIn(work), (std::set<std::string>{"game.smc", "arquivos"}));
}

INSTANTIATE_TEST_SUITE_P(Compressor, Interruptions, ::testing::Values("INT", "TERM", "HUP"),
                         [](const auto& test) { return std::string(test.param); });

// Ctrl-C, a kill or the terminal closing at any moment of a run, not only while the new image is written: the run
// ends with exit code 1 (or 0, done before the signal came), the image is the old one or the new one whole, and
// nothing is left beside it.
TEST(CompressorFaults, AnInterruptionAtAnyMomentLeavesTheImageWhole) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    TempDir dir;
    const fs::path work = dir / "work";
    // Graphics of 2 KiB of varied bytes: the packing takes long enough for signals to come at every step.
    Graphics graphics(store::graphicCount);
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        graphics[i].resize(2048);
        for (std::size_t k = 0; k < graphics[i].size(); ++k) {
            graphics[i][k] = static_cast<std::uint8_t>((k * 2654435761u + i * 40503u) >> 13);
        }
    }
    const Bytes before = unpackedImage(graphics);
    const Bytes after = packedImage(graphics);
    writeGraphics(work, graphics);
    writeFile(work / "game.smc", before);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runCompressor({"-o", "game.smc"}, work).exitCode, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(readFile(work / "game.smc") == after);
    std::mt19937 random(13);
    std::uniform_int_distribution<long> moment(0, took.count());
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int round = 0; round < 30; ++round) {
        writeFile(work / "game.smc", before);
        const RunResult result =
            runAndSignal(compressorProgram(), {"-o", "game.smc"}, work, signals[round % 3], moment(random));
        ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "round " << round << ": " << result.exitCode;
        const Bytes image = readFile(work / "game.smc");
        ASSERT_TRUE(image == before || image == after) << "round " << round;
        ASSERT_EQ(namesIn(work), (std::set<std::string>{"game.smc", "arquivos"})) << "round " << round;
    }
}

// An interruption while the graphic files are read (the run held by the fault library as it opens one): the run
// ends with exit code 1, and the image is as it was.
TEST_P(Interruptions, WhileTheGraphicFilesAreReadLeaveTheImage) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    TempDir dir;
    const fs::path work = dir / "work";
    const Graphics graphics = someGraphics();
    const Bytes before = unpackedImage(graphics);
    writeGraphics(work, graphics);
    writeFile(work / "game.smc", before);
    const RunResult result =
        runCompressor({"-o", "game.smc"}, work, interruptedAtOpen(GetParam(), dir / "held", "grafico_100.bin"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(readFile(work / "game.smc") == before);
    EXPECT_EQ(namesIn(work), (std::set<std::string>{"game.smc", "arquivos"}));
}

// Output into a pipe that nobody reads any more (compressor -o game.smc | head -1, once head has ended): the report
// is lost, so the image is left as it was, and the run ends with exit code 1, not by the pipe's signal.
TEST(CompressorFaults, AClosedPipeIsALostReport) {
    SKIP_UNDER_WINDOWS_PROGRAMS();
    TempDir dir;
    const fs::path work = dir / "work";
    const Graphics graphics = someGraphics();
    const Bytes before = unpackedImage(graphics);
    writeGraphics(work, graphics);
    writeFile(work / "game.smc", before);
    EXPECT_EQ(runIntoClosedPipe(compressorProgram(), {"-o", "game.smc"}, work).exitCode, 1);
    EXPECT_TRUE(readFile(work / "game.smc") == before);
    EXPECT_EQ(namesIn(work), (std::set<std::string>{"game.smc", "arquivos"}));
}

// 45 folders of 100 characters: a path to the innermost passes the system's limit on one (4096 bytes on Linux),
// so the test reaches it only through paths relative to each folder in turn.
constexpr int depth = 45;
const std::string level(100, 'p');

// Moves folder `name` of `top` down under `depth` folders named `level`, so that it stays top/name/level/...;
// and the words of a shell that go down to it.
std::string bury(const fs::path& top, const std::string& name) {
    std::string words;
    for (int i = 0; i < depth; ++i) {
        fs::create_directory(top / "wrap");
        fs::rename(top / name, top / "wrap" / level);
        fs::rename(top / "wrap", top / name);
        words += "cd -P " + level + " && ";
    }
    return "cd -P " + name + " && " + words;
}

// Brings it back up, for the test to read it.
void unbury(const fs::path& top, const std::string& name) {
    for (int i = 0; i < depth; ++i) {
        fs::rename(top / name / level, top / "unwrap");
        fs::remove(top / name);
        fs::rename(top / "unwrap", top / name);
    }
}

// compressor works wherever descompressor does: in a working folder whose full path passes the system's limit it
// reaches the image through paths relative to the folder. Wine cannot start a program in such a folder at all (nor
// can Windows make one its current folder): there neither runs, and the image is as it was.
TEST(CompressorFaults, WorksInAFolderPastThePathLimitAsDescompressorDoes) {
    TempDir dir;
    const Graphics graphics = someGraphics();
    const Bytes before = unpackedImage(graphics);
    writeGraphics(dir / "work", graphics);
    writeFile(dir / "work" / "game.smc", before);
    writeFile(dir / "work" / "packed.smc", packedImage(graphics));
    const std::string down = bury(dir.path(), "work");

    const RunResult packing = runCompressor({"-o", "game.smc"}, dir.path(), down);
    const RunResult extraction = runDescompressor({"-i", "packed.smc"}, dir.path(), down);
    unbury(dir.path(), "work");
    if (!windowsPrograms()) {
        EXPECT_EQ(extraction.exitCode, 0);
    }
    if (extraction.exitCode == 0) {
        EXPECT_EQ(packing.out, compressorBanner + progress(graphics) + success);
        EXPECT_EQ(packing.exitCode, 0);
        EXPECT_TRUE(readFile(dir / "work" / "game.smc") == packedImage(graphics));
    } else {
        EXPECT_NE(packing.exitCode, 0);
        EXPECT_TRUE(readFile(dir / "work" / "game.smc") == before);
    }
    std::set<std::string> names = {"game.smc", "packed.smc", "arquivos"};
    if (extraction.exitCode == 0) {
        names.insert("log.txt");
    }
    EXPECT_EQ(namesIn(dir / "work"), names);
}

// A graphic file that cannot fit even if every block took the fewest bytes its length allows is refused
// before it is read: no time and no memory go to it.
TEST(CompressorFaults, FileTooLargeToEverFitIsRefusedUnread) {
    struct Case {
        const char* what;
        std::uintmax_t size;
        std::string limit; // the run's shell words
    };
    std::vector<Case> cases = {{"a sparse file of 64 MiB", std::uintmax_t{64} << 20, ""}};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Under a limit of 256 MiB of memory, a program that read the file would fail to (and a sanitizer's runtime
    // cannot start).
    if (!windowsPrograms()) {
        cases.push_back(
            {"a sparse file of 4 GiB, under a memory limit", std::uintmax_t{4} << 30, "ulimit -v 262144; "});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Graphics graphics = someGraphics();
        const Bytes before = unpackedImage(graphics);
        writeFile(dir / "game.smc", before);
        writeGraphics(dir.path(), graphics);
        fs::resize_file(graphicFile(dir.path(), 0), c.size);

        const RunResult result = runCompressor({"-o", "game.smc"}, dir.path(), c.limit);
        const std::uint64_t excess = store::smallestBlockSize(c.size) - store::regionSize;
        EXPECT_EQ(result.out, textOut(compressorBanner + "Compress\xE3o insuficiente.\ngrafico_000.bin tem " +
                                      std::to_string(c.size) +
                                      " bytes: nem comprimido ao m\xE1ximo caberia, os gr\xE1"
                                      "ficos passariam pelo menos " +
                                      std::to_string(excess) + " bytes do fim da regi\xE3o.\n"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(readFile(dir / "game.smc"), before);
    }
}

} // namespace
