/*
 * Runs the POSIX services of the host against the real system: shared memory with its named lock,
 * files, helper programs and the browser opener. Memory is checked from a forked process, and
 * launched programs are small shell scripts that write what they saw to a file, which the test
 * then polls for. Shared memory and semaphore names outlive a process, so they carry the process
 * id and are unlinked at the end. Environment variables and the chosen browser program are shared
 * by the whole process, so tests that change them put them back before they finish.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/platform/browser.h"
#include "host/platform/file_service.h"
#include "host/platform/process_launch.h"
#include "host/platform/shared_segment.h"
#include "tests/host/process_helpers.h"

namespace vexel {
namespace {

// Reads the 32-bit word at a word index, not a byte offset, in the machine's byte order. memcpy
// avoids any demand on the alignment of the block.
uint32_t word(const uint8_t* block, int index) {
    uint32_t value;
    std::memcpy(&value, block + index * 4, 4);
    return value;
}

// Names unique to this test process, removed afterwards.
struct SegmentNames {
    SegmentNames() {
        // The process id separates test runs going on at once, and the serial separates several
        // instances within one process.
        std::string suffix = std::to_string(getpid()) + "_" + std::to_string(++serial);
        lock = "VexelTestLock" + suffix;
        block = "VexelTestBlock" + suffix;
    }
    ~SegmentNames() {
        // The names are stored without the leading slash that POSIX names need, so it is added
        // here. Unlinking a name that was never created merely fails.
        sem_unlink(("/" + lock).c_str());
        shm_unlink(("/" + block).c_str());
    }
    static inline int serial = 0;
    std::string lock;
    std::string block;
};

TEST(SharedSegmentTest, ASecondProcessSeesTheCreatorsInitialWords) {
    SegmentNames names;
    PosixSharedMemory creator(names.lock, names.block);
    uint8_t* block = creator.openSharedSegment();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(creator.openSharedSegment(), block) << "opened once";
    EXPECT_EQ(word(block, 0), 1u);
    EXPECT_EQ(word(block, 1), 1u);
    EXPECT_EQ(word(block, 2), 0u);
    EXPECT_EQ(word(block, 3), 0u);
    EXPECT_EQ(block[sharedSegmentFlagOffset], 0);
    // A mark that the opening code does not write. If the second process still finds it, the block
    // was joined and not set up again.
    block[100] = 0x5A;

    pid_t child = fork();
    if (child == 0) {
        // The child inherits the parent's mapping through fork, so it opens the block again by
        // name to test the path a separate program takes.
        PosixSharedMemory other(names.lock, names.block);
        uint8_t* seen = other.openSharedSegment();
        bool ok = seen && word(seen, 0) == 1 && word(seen, 1) == 1 && seen[100] == 0x5A;
        if (ok) seen[101] = 0x33;
        // Failed expectations in the child would not reach the parent, so the result travels in
        // the exit code. _exit also skips destructors, which keeps the child from unlinking the
        // names the parent still uses.
        _exit(ok ? 0 : 1);
    }
    // -1 does not count as a normal exit, so the check below also fails when fork or waitpid
    // failed.
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(block[101], 0x33);
    EXPECT_TRUE(creator.lockSegment());
    creator.unlockSegment();
}

TEST(SharedSegmentTest, BlocksWithAWrongFirstWordOrTooSmallAreRefused) {
    for (int corruption : {0, 1}) {
        SCOPED_TRACE(corruption);
        SegmentNames names;
        // Creates the block before the player does, so the player finds an existing one. Case 0
        // has the full size but 7 where the first word should be 1; case 1 has only 16 bytes, room
        // for the four words but less than sharedSegmentSize.
        int fd = shm_open(("/" + names.block).c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        if (corruption == 0) {
            ASSERT_EQ(ftruncate(fd, sharedSegmentSize), 0);
            uint32_t wrong = 7;
            ASSERT_EQ(pwrite(fd, &wrong, 4, 0), 4);
        } else {
            ASSERT_EQ(ftruncate(fd, 16), 0);
        }
        close(fd);
        PosixSharedMemory player(names.lock, names.block);
        EXPECT_EQ(player.openSharedSegment(), nullptr);
        EXPECT_FALSE(player.lockSegment()) << "without a block the lock is closed as well";
    }
}

class FileServiceTest : public ::testing::Test {
protected:
    test::TempDir dir;
    PosixFileService files;
};

TEST_F(FileServiceTest, ModesSeeksAndSizes) {
    std::string path = dir.path + "/a.bin";
    int32_t h = files.openFile(path.c_str(), FileMode::readWrite);
    ASSERT_NE(h, invalidFile);
    // The first handle is still open, so even a reader is turned away.
    EXPECT_EQ(files.openFile(path.c_str(), FileMode::read), invalidFile) << "no sharing";
    EXPECT_EQ(files.writeFile(h, "0123456789", 10), 10);
    EXPECT_EQ(files.seekFile(h, 2, seekFromStart), 2);
    char got[4] = {};
    EXPECT_EQ(files.readFile(h, got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "234");
    EXPECT_EQ(files.seekFile(h, -1, seekFromEnd), 9);
    // The position was 9, so 9 - 4 gives 5.
    EXPECT_EQ(files.seekFile(h, -4, 99), 5) << "other origins seek from the current position";
    EXPECT_TRUE(files.closeFile(h));
    EXPECT_FALSE(files.closeFile(h));
    int64_t size = 0;
    ASSERT_TRUE(files.fileSize(path.c_str(), size));
    EXPECT_EQ(size, 10);

    h = files.openFile(path.c_str(), FileMode::write);
    EXPECT_EQ(files.readFile(h, got, 3), 0) << "write mode does not read";
    files.closeFile(h);
    ASSERT_TRUE(files.fileSize(path.c_str(), size));
    EXPECT_EQ(size, 0) << "write mode truncates";

    std::string temporary = dir.path + "/t.bin";
    h = files.openFile(temporary.c_str(), FileMode::readWriteTemporary);
    ASSERT_NE(h, invalidFile);
    EXPECT_EQ(files.writeFile(h, "x", 1), 1);
    files.closeFile(h);
    EXPECT_FALSE(files.fileExists(temporary.c_str()));
}

TEST_F(FileServiceTest, FailuresAreReported) {
    std::string missing = dir.path + "/missing";
    EXPECT_EQ(files.openFile(missing.c_str(), FileMode::read), invalidFile);
    // A folder cannot be opened, yet fileExists accepts it, so a true answer there does not
    // promise that openFile will work.
    EXPECT_EQ(files.openFile(dir.path.c_str(), FileMode::read), invalidFile) << "a folder";
    EXPECT_TRUE(files.fileExists(dir.path.c_str()));
    EXPECT_FALSE(files.fileExists(missing.c_str()));
    int64_t size = 0;
    EXPECT_FALSE(files.fileSize(missing.c_str(), size));
    EXPECT_EQ(files.readFile(42, &size, 1), 0);
    EXPECT_EQ(files.seekFile(-1, 0, 1), -1);
}

TEST_F(FileServiceTest, FoldersAndTemporaryNames) {
    char out[512];
    setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    ASSERT_TRUE(files.appDataFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), dir.path);
    // The XDG rules demand an absolute path, so a relative value is ignored and the folder is
    // built from HOME.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    const char* home = std::getenv("HOME");
    // Copied, because the pointer from getenv may not survive the setenv below.
    std::string savedHome = home ? home : "";
    setenv("HOME", "/home/someone", 1);
    bool found = files.appDataFolder(out, sizeof out);
    // HOME is restored before the assertion, since a failed ASSERT leaves the function at once and
    // later tests would run with the wrong HOME.
    setenv("HOME", savedHome.c_str(), 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(out), "/home/someone/.local/share");
    EXPECT_FALSE(files.appDataFolder(out, 5)) << "too small";
    unsetenv("XDG_DATA_HOME");

    char first[512], second[512];
    ASSERT_TRUE(files.temporaryFileName(first, sizeof first));
    ASSERT_TRUE(files.temporaryFileName(second, sizeof second));
    EXPECT_STRNE(first, second);
    // The name is reserved by creating the file, which is why two calls in a row differ and why
    // the test has to delete both files.
    EXPECT_TRUE(files.fileExists(first));
    unlink(first);
    unlink(second);
}

TEST_F(FileServiceTest, HelpersAreFoundStartedAndDetectedByTheirLock) {
    setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    std::string name = "vxhelper" + std::to_string(getpid());
    EXPECT_FALSE(files.isHelperInstalled(name.c_str()));
    EXPECT_FALSE(files.launchHelper(name.c_str()));
    // A helper lives in a folder of its own name and its program has that name too. The process id
    // in the name keeps it apart from any real helper.
    std::string folder = dir.path + "/Quorvadyne/Vexel Player/Helpers/" + name;
    std::filesystem::create_directories(folder);
    std::string marker = dir.path + "/ran";
    std::ofstream(folder + "/" + name) << "#!/bin/sh\npwd > '" << marker << "'\n";
    std::filesystem::permissions(folder + "/" + name, std::filesystem::perms::owner_all);
    EXPECT_TRUE(files.isHelperInstalled(name.c_str()));
    EXPECT_TRUE(files.launchHelper(name.c_str()));
    for (int i = 0; i < 200 && !files.fileExists(marker.c_str()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the marker when it opens the redirection, before pwd has written to it.
    // The short wait lets the line arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream ran(marker);
    std::string cwd;
    std::getline(ran, cwd);
    EXPECT_EQ(cwd, folder) << "started in its own folder";

    EXPECT_FALSE(files.isHelperRunning(name.c_str()));
    std::string lockName = "/QuorvadyneMutexGamma" + name;
    // The existence of the named semaphore counts as running, not its value. sem_close alone would
    // leave the name behind, so it takes sem_unlink to make the helper look stopped.
    sem_t* held = sem_open(lockName.c_str(), O_CREAT, 0600, 1);
    ASSERT_NE(held, SEM_FAILED);
    EXPECT_TRUE(files.isHelperRunning(name.c_str()));
    sem_close(held);
    sem_unlink(lockName.c_str());
    EXPECT_FALSE(files.isHelperRunning(name.c_str()));
    unsetenv("XDG_DATA_HOME");
}

TEST_F(FileServiceTest, HelperNamesThatCouldNameAPathAreRefused) {
    // A helper name becomes part of a path and of a lock name, so a slash or a leading dot could
    // point outside the helpers folder. Dots inside a name are fine, as the last check shows.
    for (const char* name : {"a/b", "../x", ".hidden", "", "sp ace", "semi;colon"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isValidHelperName(name));
        EXPECT_FALSE(files.isHelperRunning(name));
        EXPECT_FALSE(files.isHelperInstalled(name));
        EXPECT_FALSE(files.launchHelper(name));
    }
    EXPECT_FALSE(files.isHelperRunning(nullptr));
    EXPECT_TRUE(isValidHelperName("Tool_2.bin"));
}

TEST(BrowserTest, TheUrlReachesTheOpenerAsOneArgumentWithoutAShell) {
    test::TempDir dir;
    std::string opener = dir.path + "/opener";
    std::string log = dir.path + "/args";
    // The script puts brackets around each argument, so a URL split in two would show as two
    // pairs. It writes to a temporary name and renames it, so the polling loop never reads a
    // half-written log.
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << log
                          << ".tmp'\nmv '" << log << ".tmp' '" << log << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setBrowserProgram(opener);
    struct Case {
        const char* url;
        const char* query;
        const char* expected;
    } cases[] = {
        {"http://x/a b;$(touch pwned)", "k=v&z", "[http://x/a b;$(touch pwned)?k=v&z]"},
        {"mailto:someone@example.org", nullptr, "[mailto:someone@example.org]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Without this the second case would find the log of the first and not wait for its own.
        std::filesystem::remove(log);
        ASSERT_TRUE(openUrlInBrowser(c.url, c.query));
        for (int i = 0; i < 200 && !std::filesystem::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log);
        std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(seen, c.expected);
    }
    // A shell would have run the touch command inside the URL and left this file in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    setBrowserProgram(dir.path + "/missing-program");
    // A program that cannot be started is reported to the caller, not only inside the child.
    EXPECT_FALSE(openUrlInBrowser("http://x/", nullptr));
    EXPECT_FALSE(openUrlInBrowser(nullptr, nullptr));
    setBrowserProgram("");
}

}  // namespace
}  // namespace vexel
