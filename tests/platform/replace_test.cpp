// Replacing a file whole: platform::replaceFile and platform::writeFileWhole give the new bytes whole, keep the old
// file's permission bits and the symbolic links that name it, and under every fault on the way (no new file, a write,
// the flush, the close, the move, an interruption) leave the old file as it was and no new file behind. The faults
// are made in a probe program (replace_probe.cpp) run under the fault library, since some of them end the process.
#include "platform/platform.h"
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

// All that a folder holds: what a replacement leaves behind.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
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
        ::testing::Values(replacing, writingWhole),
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

} // namespace
