// The atomic-file writer: what it replaces and keeps, what it refuses, and that it never goes through a
// name someone else could have prepared.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "atomicfile/atomic_file.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;
using msnavtest::ReadWholeFile;

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kThirdUser = 1; // daemon on Debian

// A fresh folder under the temporary directory (reachable by every user, unlike a checkout inside a
// private home folder), removed with what it holds at the end.
struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "msnav-atomic-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return path.string() + "/" + name; }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.insert(entry.path().filename().string());
        return names;
    }
    fs::path path;
};

void Put(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs fn in a child process as another user (nobody) when this process is root, else as this user;
// the child's exit code, 99 when it could not change user.
template <class Fn> int AsAnotherUser(Fn fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(99);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string WriteWith(const std::string& path, const std::string& text) {
    std::string error;
    atomicfile::WriteFileWith(
        path,
        [&](const std::string& file) {
            std::ofstream(file, std::ios::binary) << text;
            return std::string();
        },
        error);
    return error;
}

std::string Write(const std::string& path, const std::string& text) {
    std::string error;
    atomicfile::WriteFile(path, text, error);
    return error;
}

using Writer = std::string (*)(const std::string&, const std::string&);
const std::pair<const char*, Writer> kWriters[] = {{"bytes", &Write}, {"producer", &WriteWith}};

TEST(AtomicFile, ReplacesWholeFilesKeepingTheirModeAndLeavesNothingBehind) {
    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        Folder folder;
        // Names up to the longest a folder takes: the temporary name does not grow with them.
        const std::string longName = std::string(250, 'n') + ".mzML";
        struct Case {
            std::string file;
            mode_t before; // 0: no file there yet
        } cases[] = {{"new.txt", 0}, {"private.txt", 0600}, {"shared.txt", 0664}, {longName, 0640}};
        for (const Case& c : cases) {
            const std::string path = folder / c.file;
            if (c.before)
                Put(path, "old", c.before);
            EXPECT_EQ(write(path, "new"), "") << c.file.size();
            EXPECT_EQ(ReadWholeFile(path), "new");
            if (c.before) {
                EXPECT_EQ(ModeOf(path), c.before) << c.file;
            }
        }
        EXPECT_EQ(folder.Names().size(), std::size(cases));
    }
}

TEST(AtomicFile, RefusesWhatCannotBeWrittenWithAReason) {
    Folder folder;
    fs::create_directory(folder / "sub");
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {"", "not a file name"},
        {folder / "sub/", "not a file name"},
        {folder / "sub", "is a directory"},
        {folder / "missing/x.txt", "no such directory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(atomicfile::WhyNotWritable(c.path), c.reason) << c.path;
        for (const auto& [name, write] : kWriters)
            EXPECT_EQ(write(c.path, "x"), c.reason) << name << " " << c.path;
    }
    EXPECT_EQ(folder.Names(), std::set<std::string>{"sub"});
}

TEST(AtomicFile, AFailedProducerLeavesTheTargetAsItWas) {
    Folder folder;
    const std::string target = folder / "out.pdf";
    Put(target, "previous", 0644);
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> produce;
        std::string error;
    } cases[] = {
        {"reports an error",
         [](const std::string& f) { return std::ofstream(f) << "part", std::string("full"); }, "full"},
        {"makes no file", [](const std::string&) { return std::string(); }, "the file was not written"},
        {"makes a folder", [](const std::string& f) { return fs::create_directory(f), std::string(); },
         "the file was not written"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(atomicfile::WriteFileWith(target, c.produce, error)) << c.name;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name;
        EXPECT_EQ(ReadWholeFile(target), "previous") << c.name;
        EXPECT_EQ(folder.Names(), std::set<std::string>{"out.pdf"}) << c.name;
    }
    // A producer that throws (a computation that fails half way) passes its exception on, and still
    // leaves the target and the folder as they were.
    std::string error;
    EXPECT_THROW(atomicfile::WriteFileWith(
                     target,
                     [](const std::string& f) -> std::string {
                         std::ofstream(f) << "part";
                         throw std::runtime_error("gave up");
                     },
                     error),
                 std::runtime_error);
    EXPECT_EQ(ReadWholeFile(target), "previous");
    EXPECT_EQ(folder.Names(), std::set<std::string>{"out.pdf"});
}

// The producer writes in a folder that only this user can enter, under a name nobody can foresee.
TEST(AtomicFile, ProducersWriteInAPrivateFolderOfARandomName) {
    Folder folder;
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        std::string error;
        ASSERT_TRUE(atomicfile::WriteFileWith(
            folder / "plot.png",
            [&](const std::string& file) {
                const fs::path parent = fs::path(file).parent_path();
                EXPECT_EQ(parent.parent_path(), folder.path);
                EXPECT_EQ(ModeOf(parent.string()), 0700u);
                EXPECT_EQ(parent.filename().string().find("plot"), std::string::npos);
                seen.insert(parent.filename().string());
                std::ofstream(file) << "png";
                return std::string();
            },
            error))
            << error;
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST(AtomicFile, PipesAndDevicesAreWrittenIntoAndStayWhatTheyAre) {
    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        Folder folder;
        EXPECT_EQ(write("/dev/null", "text"), "");
        EXPECT_TRUE(fs::is_character_file("/dev/null"));

        const std::string pipe = folder / "pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::string received;
        std::thread reader([&] { received = ReadWholeFile(pipe); });
        EXPECT_EQ(write(pipe, std::string(200000, 'p')), "");
        reader.join();
        EXPECT_EQ(received, std::string(200000, 'p'));
        EXPECT_TRUE(fs::is_fifo(pipe));
        EXPECT_EQ(folder.Names(), std::set<std::string>{"pipe"}); // nothing made beside it
    }
}

// As another user in a shared folder (sticky and world-writable, as /tmp is): a read-only file of
// someone else is refused though the folder would let a rename replace it; a file of someone else that
// everybody may write is written in place, so that it stays theirs; a link planted by someone else is
// not followed.
TEST(AtomicFile, InASharedFolderOthersFilesAndLinksAreRespected) {
    Folder folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 01777), 0);
    const std::string readOnly = folder / "read-only.mzML";
    const std::string everybodys = folder / "everybodys.txt";
    Put(readOnly, "kept", 0444);
    Put(everybodys, "old", 0666);
    struct stat before {};
    ::stat(everybodys.c_str(), &before);

    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AsAnotherUser([&] { return write(readOnly, "new") == "Permission denied" ? 0 : 1; }), 0);
        EXPECT_EQ(ReadWholeFile(readOnly), "kept");
        if (::geteuid() != 0)
            continue; // the rest needs files of another user, which only root can make
        EXPECT_EQ(
            AsAnotherUser([&] { return write(everybodys, std::string("new ") + name).empty() ? 0 : 1; }), 0);
        EXPECT_EQ(ReadWholeFile(everybodys), std::string("new ") + name);
        struct stat after {};
        ::stat(everybodys.c_str(), &after);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    if (::geteuid() != 0)
        return;

    // A link of a third user (neither the folder's owner nor the one who writes) in the shared folder,
    // pointing at a file of the user who writes.
    const std::string victim = folder / "victim.txt";
    Put(victim, "mine", 0644);
    ASSERT_EQ(::chown(victim.c_str(), kNobody, kNobody), 0);
    const std::string link = folder / "planted.txt";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), kThirdUser, kThirdUser), 0);
    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AsAnotherUser([&] {
                      return write(link, "overwritten") ==
                                     "a symbolic link of another user in a shared folder"
                                 ? 0
                                 : 1;
                  }),
                  0);
        EXPECT_EQ(ReadWholeFile(victim), "mine");
    }
}

// A file written in place (its folder is not the writer's to write): a writer waits for the one that
// holds the file and only then empties it, so that two writers at once each write a whole file in
// turn, never one's bytes followed by the tail of the other's.
TEST(AtomicFile, WritersInPlaceTakeTheFileInTurn) {
    Folder folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
    const std::string locked = folder / "not-yours";
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const std::string target = locked + "/library.mgf";
    Put(target, "old", 0644);
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0); // the writers run as nobody
    else
        ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        // Another writer holds the file.
        const int held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const pid_t writer = ::fork();
        if (writer == 0)
            ::_exit(AsAnotherUser([&] { return write(target, std::string(3 << 20, 'n')).empty() ? 0 : 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(ReadWholeFile(target), "old") << "written while another writer held the file";
        ASSERT_EQ(::flock(held, LOCK_UN), 0);
        ::close(held);
        int status = 0;
        ::waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ReadWholeFile(target), std::string(3 << 20, 'n'));
        EXPECT_EQ(folder.Names(), std::set<std::string>{"not-yours"});
        Put(target, "old", 0644);
    }
    ::chmod(locked.c_str(), 0755);
}

} // namespace
