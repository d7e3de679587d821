// Replacing a file whole: platform::replaceFile and platform::writeFileWhole give the new bytes whole, keep the old
// file's permission bits and the symbolic links that name it, and under every fault on the way (no new file, a write,
// the flush, the close, the move, an interruption) leave the old file as it was and no new file behind. The faults
// are made in a probe program (replace_probe.cpp) run under the fault library, since some of them end the process.
#include "platform/replace.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::namesIn;
using testing_support::PrintTo;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Bytes that differ from position to position and from seed to seed, so that a piece out of place shows.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 17 + (i >> 8) * seed) % 251);
    }
    return bytes;
}

unsigned permissionBits(const fs::path& file) {
    struct stat status;
    EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// What a new file gets from the process's umask.
unsigned newFileBits() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~static_cast<unsigned>(mask);
}

using Put = platform::Replacement (*)(const char*, std::span<const std::uint8_t>);

struct Function {
    const char* what;
    Put put;
};
const Function replacing{"replaceFile", platform::replaceFile};
const Function writingWhole{"writeFileWhole", platform::writeFileWhole};

// --- Replacing a file -------------------------------------------------------------------------------------

class PutOverAFile : public ::testing::TestWithParam<Function> {
protected:
    TempDir dir_;
    fs::path file_ = dir_ / "image.smc";
};

TEST_P(PutOverAFile, GivesTheNewBytesWhole) {
    // Empty, smaller than the old file, past a typical stream buffer, and far past any single write's share.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{65539}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        writeFile(file_, pattern(70000, 1));
        const Bytes bytes = pattern(size, 2);
        ASSERT_EQ(GetParam().put(file_.c_str(), bytes), platform::Replacement::Done);
        EXPECT_EQ(readFile(file_), bytes);
        EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"image.smc"});
    }
}

TEST_P(PutOverAFile, KeepsTheOldFilesPermissionBits) {
    // Bits that the umask would take from a new file (0666, 0777) are kept too.
    for (const unsigned bits : {0600u, 0640u, 0604u, 0666u, 0700u, 0755u, 0777u}) {
        SCOPED_TRACE(std::to_string(bits));
        writeFile(file_, pattern(100, 1));
        ASSERT_EQ(chmod(file_.c_str(), bits), 0);
        ASSERT_EQ(GetParam().put(file_.c_str(), pattern(200, 2)), platform::Replacement::Done);
        EXPECT_EQ(permissionBits(file_), bits);
        EXPECT_EQ(readFile(file_), pattern(200, 2));
    }
}

TEST_P(PutOverAFile, RefusesAFolderAndLeavesItAsItWas) {
    fs::create_directory(file_);
    writeFile(file_ / "inside", pattern(10, 1));
    EXPECT_EQ(GetParam().put(file_.c_str(), pattern(100, 2)), platform::Replacement::Failed);
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(namesIn(file_), std::set<std::string>{"inside"});
    EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"image.smc"});
}

TEST_P(PutOverAFile, FailsInAFolderThatIsNotThere) {
    const fs::path file = dir_ / "missing" / "image.smc";
    EXPECT_EQ(GetParam().put(file.c_str(), pattern(100, 2)), platform::Replacement::Failed);
    EXPECT_TRUE(namesIn(dir_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Replace, PutOverAFile, ::testing::Values(replacing, writingWhole),
                         [](const auto& test) { return std::string(test.param.what); });

// writeFileWhole follows no link: a link of the name is itself replaced by the new file, and the file that it led to
// (someone else's, or the very file that the bytes were made from) stays as it was.
TEST(Replace, WriteFileWholeReplacesALinkAndNotTheFileItLeadsTo) {
    TempDir dir;
    writeFile(dir / "theirs.txt", pattern(300, 1));
    fs::create_symlink("theirs.txt", dir / "link.png");
    ASSERT_EQ(platform::writeFileWhole((dir / "link.png").c_str(), pattern(900, 2)), platform::Replacement::Done);
    EXPECT_FALSE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(readFile(dir / "link.png"), pattern(900, 2));
    EXPECT_EQ(readFile(dir / "theirs.txt"), pattern(300, 1));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"link.png", "theirs.txt"}));
}

// Where no file has the name, replaceFile has nothing to replace; writeFileWhole makes the file as any new file is
// made, its bits what the umask leaves.
TEST(ReplaceFile, MakesNoFileWhereNoneIs) {
    TempDir dir;
    EXPECT_EQ(platform::replaceFile((dir / "image.smc").c_str(), pattern(100, 2)), platform::Replacement::Failed);
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(WriteFileWhole, MakesANewFileWithTheBitsOfANewFile) {
    TempDir dir;
    const fs::path file = dir / "log.txt";
    ASSERT_EQ(platform::writeFileWhole(file.c_str(), pattern(5000, 2)), platform::Replacement::Done);
    EXPECT_EQ(readFile(file), pattern(5000, 2));
    EXPECT_EQ(permissionBits(file), newFileBits());
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"log.txt"});
}

// --- Symbolic links ---------------------------------------------------------------------------------------

// A name that leads to the file through symbolic links: the file that they lead to gets the new bytes, in its own
// folder, and every link stays the link it was.
struct Links {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links; // name, target: made in order inside the test's folder
    std::string named;                                      // the name given
    std::string file;                                       // the file the links lead to
};

class PutThroughLinks : public ::testing::TestWithParam<std::tuple<Function, Links>> {};

TEST_P(PutThroughLinks, ReplaceTheFileAndKeepTheLinks) {
    const auto& [function, c] = GetParam();
    TempDir dir;
    fs::create_directories(dir / "other" / "deeper");
    const fs::path file = dir / c.file;
    writeFile(file, pattern(300, 1));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const auto at = [&](const std::string& name) { return name.starts_with("/") ? dir.path().string() + name : name; };
    for (const auto& [name, target] : c.links) {
        fs::create_symlink(at(target), dir / name);
    }
    const std::set<std::string> before = namesIn(file.parent_path());

    ASSERT_EQ(function.put((dir / c.named).c_str(), pattern(900, 2)), platform::Replacement::Done);
    EXPECT_EQ(readFile(file), pattern(900, 2));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(permissionBits(file), 0640u);
    for (const auto& [name, target] : c.links) {
        ASSERT_TRUE(fs::is_symlink(dir / name)) << name;
        EXPECT_EQ(fs::read_symlink(dir / name), at(target)) << name;
    }
    EXPECT_EQ(namesIn(file.parent_path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Replace, PutThroughLinks,
    ::testing::Combine(
        ::testing::Values(replacing),
        ::testing::Values(Links{"a link beside the file", {{"link.smc", "image.smc"}}, "link.smc", "image.smc"},
                          Links{"a link into another folder",
                                {{"link.smc", "other/deeper/image.smc"}},
                                "link.smc",
                                "other/deeper/image.smc"},
                          Links{"a link out of its folder",
                                {{"other/deeper/link.smc", "../../image.smc"}},
                                "other/deeper/link.smc",
                                "image.smc"},
                          Links{"an absolute link", {{"link.smc", "/other/image.smc"}}, "link.smc", "other/image.smc"},
                          Links{"a link to a link",
                                {{"other/second.smc", "deeper/image.smc"}, {"first.smc", "other/second.smc"}},
                                "first.smc",
                                "other/deeper/image.smc"},
                          Links{"a file in a linked folder",
                                {{"folder", "other/deeper"}},
                                "folder/image.smc",
                                "other/deeper/image.smc"})),
    [](const auto& test) {
        return std::string(std::get<0>(test.param).what) + "_" +
               testing_support::caseName(std::get<1>(test.param).what);
    });

// --- Faults -----------------------------------------------------------------------------------------------

// The probe's outcome, as its exit code says it (see replace_probe.cpp); a process that ended otherwise gives what
// ended it.
enum class Ended { Done = 10, NoNewFile = 11, Failed = 12 };

// Starts the probe with `arguments`, under the fault library with GFX_FAULT=`fault` when one is given.
pid_t startProbe(const std::vector<std::string>& arguments, const std::string& fault) {
    std::vector<std::string> words = {REPLACE_PROBE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!fault.empty()) {
            setenv("GFX_FAULT", fault.c_str(), 1);
            setenv("LD_PRELOAD", FAULT_SHIM, 1);
            // The sanitizers' runtime wants to come first among the libraries; a preloaded one comes before it.
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit code of a process, or 128 and the signal that ended it.
int exitOf(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Fault {
    const char* what;
    std::string fault;                // GFX_FAULT, for the fault library
    std::vector<std::string> options; // the probe's own faults
    Ended ended;                      // the outcome
};

// The new file is 65536 bytes: a limit of 4096 lets the first writes through and stops a later one.
std::vector<Fault> faults() {
    return {Fault{"nothing fails", "", {}, Ended::Done},
            Fault{"no new file can be made in the folder", "no-temporary", {}, Ended::NoNewFile},
            Fault{"the new file's name is refused", "temporary-name-refused", {}, Ended::Failed},
            Fault{"a write fails", "", {"--file-size-limit", "4096"}, Ended::Failed},
            Fault{"the flush to the disk fails", "fsync", {}, Ended::Failed},
            Fault{"the close fails", "", {"--failing-close"}, Ended::Failed},
            Fault{"the move into place fails", "rename", {}, Ended::Failed}};
}

// Where the file is: named directly, or through a link from another folder (the new file then goes beside the
// file, and must not be left there either).
enum class Named { Directly, ThroughALink };

class FaultWhilePutting : public ::testing::TestWithParam<std::tuple<Function, Fault, Named>> {
protected:
    void SetUp() override {
        fs::create_directories(work_);
        fs::create_directories(target_);
        writeFile(source_, pattern(65536, 2));
    }
    TempDir dir_;
    const fs::path work_ = dir_ / "work";
    const fs::path target_ = dir_ / "target";
    const fs::path source_ = dir_ / "source.bin";
};

TEST_P(FaultWhilePutting, LeavesTheOldFileWholeAndNoNewFile) {
    const auto& [function, c, named] = GetParam();
    const fs::path file = (named == Named::Directly ? work_ : target_) / "image.smc";
    writeFile(file, pattern(1000, 1));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    if (named == Named::ThroughALink) {
        fs::create_symlink(file, work_ / "image.smc");
    }
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {function.put == platform::replaceFile ? "file" : "whole",
                                       (work_ / "image.smc").string(), source_.string()});

    EXPECT_EQ(exitOf(startProbe(arguments, c.fault)), static_cast<int>(c.ended));
    // writeFileWhole replaces a link itself, and leaves the file it led to.
    if (function.put == platform::writeFileWhole && named == Named::ThroughALink && c.ended == Ended::Done) {
        EXPECT_FALSE(fs::is_symlink(work_ / "image.smc"));
        EXPECT_EQ(readFile(work_ / "image.smc"), pattern(65536, 2));
        EXPECT_EQ(readFile(file), pattern(1000, 1));
        EXPECT_EQ(namesIn(target_), std::set<std::string>{"image.smc"});
        return;
    }
    const Bytes expected = c.ended == Ended::Done ? pattern(65536, 2) : pattern(1000, 1);
    EXPECT_EQ(readFile(file), expected);
    EXPECT_EQ(permissionBits(file), 0640u);
    EXPECT_EQ(namesIn(work_), std::set<std::string>{"image.smc"});
    EXPECT_EQ(namesIn(target_),
              named == Named::Directly ? std::set<std::string>{} : std::set<std::string>{"image.smc"});
    if (named == Named::ThroughALink) {
        EXPECT_TRUE(fs::is_symlink(work_ / "image.smc"));
    }
}

INSTANTIATE_TEST_SUITE_P(Replace, FaultWhilePutting,
                         ::testing::Combine(::testing::Values(replacing, writingWhole), ::testing::ValuesIn(faults()),
                                            ::testing::Values(Named::Directly, Named::ThroughALink)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).what) + "_" +
                                    testing_support::caseName(std::get<1>(test.param).what) +
                                    (std::get<2>(test.param) == Named::Directly ? "" : "_through_a_link");
                         });

// Where no file has the name, writeFileWhole's faults leave none of that name, and no new file.
class FaultWhileMaking : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultWhileMaking, LeavesNoFileOfTheNameAndNoNewFile) {
    const Fault& c = GetParam();
    TempDir dir;
    fs::create_directories(dir / "work");
    writeFile(dir / "source.bin", pattern(65536, 2));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"whole", (dir / "work" / "log.txt").string(), (dir / "source.bin").string()});
    EXPECT_EQ(exitOf(startProbe(arguments, c.fault)), static_cast<int>(c.ended));
    if (c.ended == Ended::Done) {
        EXPECT_EQ(readFile(dir / "work" / "log.txt"), pattern(65536, 2));
        EXPECT_EQ(namesIn(dir / "work"), std::set<std::string>{"log.txt"});
    } else {
        EXPECT_TRUE(namesIn(dir / "work").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(WriteFileWhole, FaultWhileMaking, ::testing::ValuesIn(faults()));

// An interruption while the new file is being flushed (the user's Ctrl-C, a program's TERM, the terminal's HUP)
// ends the run with exit code 1, the old file as it was and the new one removed.
class InterruptedWhilePutting : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedWhilePutting, LeavesTheOldFileWholeAndNoNewFile) {
    TempDir dir;
    fs::create_directories(dir / "work");
    const fs::path file = dir / "work" / "image.smc";
    const fs::path held = dir / "held";
    writeFile(file, pattern(1000, 1));
    writeFile(dir / "source.bin", pattern(65536, 2));
    const pid_t pid = startProbe({"file", file.string(), (dir / "source.bin").string()}, "hold-fsync:" + held.string());
    // The fault library writes the process's id to `held` once the probe is held in its flush.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(fs::exists(held) && fs::file_size(held) > 0) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!(fs::exists(held) && fs::file_size(held) > 0)) {
        kill(pid, SIGKILL);
        exitOf(pid);
        FAIL() << "the probe never reached its flush";
    }
    EXPECT_EQ(namesIn(dir / "work").size(), 2u) << "the new file is there while it is flushed";
    kill(pid, GetParam());
    EXPECT_EQ(exitOf(pid), 1);
    EXPECT_EQ(readFile(file), pattern(1000, 1));
    EXPECT_EQ(namesIn(dir / "work"), std::set<std::string>{"image.smc"});
}

INSTANTIATE_TEST_SUITE_P(Replace, InterruptedWhilePutting, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& test) { return std::string(sigabbrev_np(test.param)); });

// --- Replacing a folder -----------------------------------------------------------------------------------

using platform::FolderReplacement;

// A working folder of the old folder's files ("pictures", with a file that the new one does not have) and its
// companion file ("page.html"), or of neither.
class ReplaceFolder : public ::testing::Test {
protected:
    void makeOld() {
        fs::create_directories(folder_);
        writeFile(folder_ / "a.png", pattern(300, 1));
        writeFile(folder_ / "old.png", pattern(400, 3));
        writeFile(page_, pattern(500, 5));
    }
    // The old folder's files, wherever the folder is now.
    void expectOldIn(const fs::path& folder) {
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"a.png", "old.png"})) << folder;
        EXPECT_EQ(readFile(folder / "a.png"), pattern(300, 1));
        EXPECT_EQ(readFile(folder / "old.png"), pattern(400, 3));
    }
    void expectNewIn(const fs::path& folder) {
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"a.png", "b.png"})) << folder;
        EXPECT_EQ(readFile(folder / "a.png"), pattern(1000, 2));
        EXPECT_EQ(readFile(folder / "b.png"), pattern(20, 4));
    }
    platform::FolderResult replace(std::vector<platform::FolderFile> files = {}) {
        if (files.empty()) {
            files = {{"a.png", std::span<const std::uint8_t>(a_)}, {"b.png", std::span<const std::uint8_t>(b_)}};
        }
        return platform::replaceFolder(folder_.c_str(), files, page_.c_str(), newPage_);
    }

    TempDir dir_;
    const fs::path folder_ = dir_ / "pictures";
    const fs::path page_ = dir_ / "page.html";
    const Bytes a_ = pattern(1000, 2);
    const Bytes b_ = pattern(20, 4);
    const Bytes newPage_ = pattern(700, 6);
};

TEST_F(ReplaceFolder, PutsTheNewFilesInTheOldFoldersPlaceAndThenTheCompanion) {
    makeOld();
    const platform::FolderResult result = replace();
    ASSERT_EQ(result.outcome, FolderReplacement::Done);
    expectNewIn(folder_);
    EXPECT_EQ(readFile(page_), newPage_);
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"pictures", "page.html"}));
}

TEST_F(ReplaceFolder, MakesTheFolderAndTheCompanionWhereNoneIs) {
    ASSERT_EQ(replace().outcome, FolderReplacement::Done);
    expectNewIn(folder_);
    EXPECT_EQ(readFile(page_), newPage_);
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"pictures", "page.html"}));
}

// What an interrupted call leaves: a new folder half written, or the old folder moved aside and no folder of the
// name. The next call clears the first and brings the second back before it starts.
TEST_F(ReplaceFolder, ClearsWhatAnInterruptedCallLeft) {
    makeOld();
    const platform::FolderResult names = replace();
    ASSERT_EQ(names.outcome, FolderReplacement::Done);
    fs::remove_all(folder_);
    makeOld();
    fs::create_directories(names.newFolder);
    writeFile(fs::path(names.newFolder) / "half.png", pattern(10, 9));
    fs::rename(folder_, names.oldFolder);

    // A file that cannot be had stops the call after the clearing: the old folder is back in its place.
    const platform::FolderResult result =
        replace({{"a.png", std::span<const std::uint8_t>(a_)}, {"b.png", std::nullopt}});
    EXPECT_EQ(result.outcome, FolderReplacement::FileNotWritten);
    EXPECT_EQ(result.file, (fs::path(result.newFolder) / "b.png").string());
    expectOldIn(folder_);
    EXPECT_EQ(readFile(page_), pattern(500, 5));
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"pictures", "page.html"}));

    ASSERT_EQ(replace().outcome, FolderReplacement::Done);
    expectNewIn(folder_);
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"pictures", "page.html"}));
}

// Each step that can fail, under the probe's faults and the fault library's: the outcome, and where everything was
// left. "new": the new folder's name, `folder` and ".tmp"; "aside": the old folder's while it is moved aside.
struct FolderFault {
    const char* what;
    std::string fault;
    std::vector<std::string> options;
    bool bigFile;                 // one of the new files is past the file size limit, not only the companion
    FolderReplacement withOld;    // the outcome over an old folder and companion
    std::string oldIn;            // where the old folder is then: "pictures" or "aside"
    bool newLeft;                 // the new folder is left under its own name, its files whole
    FolderReplacement withoutOld; // the outcome where there was neither
};

// A name of the call's own new or old folder ("pictures-k3v9q0zd.tmp") with its letters as X, as the cases write it.
std::string ownNamesHidden(const std::string& name) {
    const std::string base = "pictures-";
    for (const std::string suffix : {".tmp", ".anterior"}) {
        if (name.size() == base.size() + 8 + suffix.size() && name.starts_with(base) && name.ends_with(suffix)) {
            return base + "XXXXXXXX" + suffix;
        }
    }
    return name;
}

// The one name in `folder` that ownNamesHidden makes `name` of.
std::string theOne(const fs::path& folder, const std::string& name) {
    for (const std::string& found : namesIn(folder)) {
        if (ownNamesHidden(found) == name) {
            return found;
        }
    }
    return name;
}

class FaultWhileReplacingAFolder : public ::testing::TestWithParam<std::tuple<FolderFault, bool>> {};

TEST_P(FaultWhileReplacingAFolder, LeavesWhatItsOutcomeSays) {
    const auto& [c, hadOld] = GetParam();
    TempDir dir;
    const fs::path work = dir / "work";
    const fs::path sources = dir / "sources";
    fs::create_directories(work);
    fs::create_directories(sources);
    writeFile(sources / "a.png", pattern(c.bigFile ? 65536 : 1000, 2));
    writeFile(sources / "b.png", pattern(20, 4));
    writeFile(dir / "page.source", pattern(65536, 6));
    if (hadOld) {
        fs::create_directories(work / "pictures");
        writeFile(work / "pictures" / "a.png", pattern(300, 1));
        writeFile(work / "page.html", pattern(500, 5));
    }
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"folder", (work / "pictures").string(), sources.string(),
                                       (work / "page.html").string(), (dir / "page.source").string()});

    const FolderReplacement outcome = hadOld ? c.withOld : c.withoutOld;
    ASSERT_EQ(exitOf(startProbe(arguments, c.fault)), 20 + static_cast<int>(outcome));
    std::set<std::string> left;
    if (outcome == FolderReplacement::Done) {
        left = {"pictures", "page.html"};
        EXPECT_EQ(readFile(work / "pictures" / "a.png"), pattern(c.bigFile ? 65536 : 1000, 2));
        EXPECT_EQ(readFile(work / "page.html"), pattern(65536, 6));
    } else if (hadOld) {
        const std::string oldIn = c.oldIn == "aside" ? "pictures-XXXXXXXX.anterior" : "pictures";
        left = {oldIn, "page.html"};
        EXPECT_EQ(namesIn(work / theOne(work, oldIn)), std::set<std::string>{"a.png"});
        EXPECT_EQ(readFile(work / theOne(work, oldIn) / "a.png"), pattern(300, 1));
        EXPECT_EQ(readFile(work / "page.html"), pattern(500, 5));
    }
    if (c.newLeft && outcome != FolderReplacement::Done) {
        left.insert("pictures-XXXXXXXX.tmp");
        EXPECT_EQ(namesIn(work / theOne(work, "pictures-XXXXXXXX.tmp")), (std::set<std::string>{"a.png", "b.png"}));
        EXPECT_EQ(readFile(work / theOne(work, "pictures-XXXXXXXX.tmp") / "a.png"),
                  pattern(c.bigFile ? 65536 : 1000, 2));
    }
    std::set<std::string> names;
    for (const std::string& name : namesIn(work)) {
        names.insert(ownNamesHidden(name));
    }
    EXPECT_EQ(names, left);
}

// The companion is 65536 bytes and the new files 1000 and 20 (one of 65536 where bigFile): a limit of 4096 stops the
// companion, or that file.
INSTANTIATE_TEST_SUITE_P(
    Replace, FaultWhileReplacingAFolder,
    ::testing::Combine(
        ::testing::Values(
            FolderFault{"nothing fails", "", {}, false, FolderReplacement::Done, "", false, FolderReplacement::Done},
            FolderFault{"the new folder cannot be made",
                        "",
                        {"--failing-mkdir"},
                        false,
                        FolderReplacement::NoNewFolder,
                        "pictures",
                        false,
                        FolderReplacement::NoNewFolder},
            FolderFault{"a new file cannot be written",
                        "",
                        {"--file-size-limit", "4096"},
                        true,
                        FolderReplacement::FileNotWritten,
                        "pictures",
                        false,
                        FolderReplacement::FileNotWritten},
            FolderFault{"the old folder cannot be moved aside",
                        "rename-from:pictures",
                        {},
                        false,
                        FolderReplacement::OldNotMovedAside,
                        "pictures",
                        true,
                        FolderReplacement::Done},
            FolderFault{"the new folder cannot take the name",
                        "rename-from:.tmp",
                        {},
                        false,
                        FolderReplacement::NewNotMoved,
                        "pictures",
                        true,
                        FolderReplacement::NewNotMoved},
            FolderFault{"neither the new folder nor the old can take the name",
                        "rename-to:pictures",
                        {},
                        false,
                        FolderReplacement::NewNotMovedOldAside,
                        "aside",
                        true,
                        FolderReplacement::NewNotMoved},
            FolderFault{"the companion's new file cannot be made",
                        "temporary-name-refused",
                        {},
                        false,
                        FolderReplacement::CompanionNotWritten,
                        "pictures",
                        false,
                        FolderReplacement::CompanionNotWritten},
            FolderFault{"the companion cannot be flushed to the disk",
                        "fsync",
                        {},
                        false,
                        FolderReplacement::CompanionNotWritten,
                        "pictures",
                        false,
                        FolderReplacement::CompanionNotWritten},
            FolderFault{"the companion cannot be written",
                        "",
                        {"--file-size-limit", "4096"},
                        false,
                        FolderReplacement::CompanionNotWritten,
                        "pictures",
                        false,
                        FolderReplacement::CompanionNotWritten},
            FolderFault{"the companion cannot be written nor the old folder put back",
                        "rename-from:.anterior",
                        {"--file-size-limit", "4096"},
                        false,
                        FolderReplacement::CompanionNotWrittenOldAside,
                        "aside",
                        false,
                        FolderReplacement::CompanionNotWritten}),
        ::testing::Bool()),
    [](const auto& test) {
        return testing_support::caseName(std::get<0>(test.param).what) +
               (std::get<1>(test.param) ? "_over_an_old_folder" : "_where_none_was");
    });

} // namespace
