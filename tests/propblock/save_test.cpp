// What a save keeps of the file it replaces, the paths it works on, and
// the files it refuses to touch.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#endif

#include "platform/platform.h"
#include "propblock/blocks.h"

using namespace orbnet;
using namespace blocktest;

namespace {

// Checks what PropBlockSave does to the path it is given: on POSIX the mode, group, links and
// inode of the target, on Windows its attributes, access list and path length. A typical test
// prepares a target, copies the block's bytes, saves, and then compares the content, the directory
// listing and the file's metadata. Two helpers take the operation as a callback:
// save_where_the_directory_refuses removes the right to create files, so that the target has to be
// written in place, and without_blocking keeps a FIFO from hanging the run.
class Save : public FileTest {};

#ifndef _WIN32

struct stat stat_of(const std::string& p) {
    // Zeroed, so that after a failed lstat the mode is 0 and the type and permission checks fail.
    // lstat describes a link itself rather than what it points to, which the link tests depend on.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

// A group this process is in other than its own, for a file of another
// group; 0 when there is none.
gid_t another_group() {
    gid_t groups[64];
    // With more than 64 groups the call returns -1, the loop does not run, and the result is 0, as
    // if there were no second group.
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return 0;
}

TEST_F(Save, KeepsWhatTheReplacedFileHad) {
    struct Case {
        const char* what;
        // Makes the file at target (or leaves it absent); a reason to skip
        // when the case cannot be made here.
        std::function<std::string(const std::string& target)> make;
        std::function<void(const std::string& target)> check;
    };
    const Bytes old = words({9, 9, 28, 1, 0, 4, 0});
    const Case cases[] = {
        {"a private file stays private",
         [&](const std::string& t) {
             write_file(t, old);
             ::chmod(t.c_str(), 0600);
             return std::string();
         },
         [](const std::string& t) { EXPECT_EQ(stat_of(t).st_mode & 07777, 0600u); }},
        {"a file of another group keeps group and mode",
         [&](const std::string& t) {
             write_file(t, old);
             // Root may give a file to any owner and group, so the ids need not exist on the
             // system. Other users can only hand their file to a group they belong to, and the
             // owner argument -1 leaves the owner as it is.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown(t.c_str(), 12345, 12346), 0);
             } else {
                 const gid_t g = another_group();
                 if (g == 0) return std::string("this process is in no second group");
                 EXPECT_EQ(::chown(t.c_str(), static_cast<uid_t>(-1), g), 0);
             }
             ::chmod(t.c_str(), 0640);
             return std::string();
         },
         [](const std::string& t) {
             const struct stat st = stat_of(t);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             if (::geteuid() == 0) {
                 EXPECT_EQ(st.st_uid, 12345u) << "root keeps the owner too";
                 EXPECT_EQ(st.st_gid, 12346u);
             } else {
                 EXPECT_EQ(st.st_gid, another_group());
             }
         }},
        {"a new file gets 0666 under the umask",
         [](const std::string&) { return std::string(); },
         [](const std::string& t) { EXPECT_EQ(stat_of(t).st_mode & 07777, 0666u & ~0027u); }},
    };
    // 0666 & ~0027 is 0640: the group loses write and others lose everything. The umask holds for
    // the whole process, so the old one is put back after the loop.
    const mode_t old_umask = ::umask(0027);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = path("block");
        // Without this the third case would find the file of the case before it, and its target
        // would not be new.
        std::filesystem::remove(target);
        const std::string skip = c.make(target);
        if (!skip.empty()) {
            std::printf("[  SKIP    ] %s: %s\n", c.what, skip.c_str());
            continue;
        }
        PropBlock* block = int_block(1, {1});
        const Bytes bytes = bytes_of(block);
        ASSERT_NE(PropBlockSave(target.c_str(), block, 1), 0);
        EXPECT_EQ(read_file(target), bytes);
        EXPECT_EQ(names(), std::vector<std::string>{"block"});
        c.check(target);
    }
    ::umask(old_umask);
}

// A file larger than 2 GiB (sparse: it takes no room) is replaced as any
// other, on 32-bit machines too, where its size needs the 64-bit calls.
TEST_F(Save, ReplacesAFileLargerThan2GiB) {
    const std::string target = path("block");
    write_file(target, words({9, 9, 28, 1, 0, 4, 0}));
    constexpr std::uintmax_t kSize = std::uintmax_t{3} << 30;
    std::error_code error;
    std::filesystem::resize_file(target, kSize, error);
    if (error || std::filesystem::file_size(target, error) != kSize) {
        GTEST_SKIP() << "the file system here holds no sparse 3 GiB file: " << error.message();
    }
    PropBlock* block = int_block(1, {1});
    const Bytes bytes = bytes_of(block);
    ASSERT_NE(PropBlockSave(target.c_str(), block, 1), 0);
    EXPECT_EQ(read_file(target), bytes);
    EXPECT_EQ(names(), std::vector<std::string>{"block"});
}

TEST_F(Save, SymbolicLinksStayAndTheirTargetIsSaved) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
        const char* saved_through;
    };
    const std::string real = path("real");
    const Case cases[] = {
        {"a relative link", {{"link", "real"}}, "link"},
        {"an absolute link", {{"link", real}}, "link"},
        {"a chain of links", {{"first", "second"}, {"second", "real"}}, "first"},
        {"a link to a file not yet there", {{"link", "real"}}, "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases reuse the same names, and symlink fails on a name that exists, so each one
        // starts with an empty directory.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        // In the last case the link points to nothing, and the save has to create the file at the
        // far end of it.
        if (std::strcmp(c.what, "a link to a file not yet there") != 0) write_file(real, Bytes(100, 0xAB));
        // The target text is stored as given; a relative one such as "real" is resolved from the
        // link's own directory, not from the working directory.
        for (const auto& link : c.links) ASSERT_EQ(::symlink(link.second.c_str(), path(link.first.c_str()).c_str()), 0);
        PropBlock* block = int_block(1, {1});
        const Bytes bytes = bytes_of(block);
        ASSERT_NE(PropBlockSave(path(c.saved_through).c_str(), block, 1), 0);
        EXPECT_EQ(read_file(real), bytes);
        EXPECT_TRUE(S_ISREG(stat_of(real).st_mode));
        for (const auto& link : c.links) {
            const std::string name = path(link.first.c_str());
            EXPECT_TRUE(S_ISLNK(stat_of(name).st_mode)) << name << " is still a link";
            // Comparing the stored text also catches a link that was made anew with another path
            // to the same file.
            EXPECT_EQ(std::filesystem::read_symlink(name).string(), link.second);
        }
        EXPECT_EQ(names().size(), c.links.size() + 1) << "nothing else beside them";
    }
}

TEST_F(Save, NameAtTheSystemsLimit) {
    // 250 characters: a temporary name made by adding to it would pass the
    // 255 of a name.
    const std::string target = path(std::string(250, 'n').c_str());
    PropBlock* block = int_block(1, {1});
    const Bytes bytes = bytes_of(block);
    ASSERT_NE(PropBlockSave(target.c_str(), block, 1), 0);
    EXPECT_EQ(read_file(target), bytes);
    EXPECT_EQ(names(), std::vector<std::string>{std::string(250, 'n')});
}

// Runs save() where the directory takes no new file but the target may be
// written: as root, in a child that has become "nobody" and owns only the
// target; otherwise here, with the directory made read-only.
int save_where_the_directory_refuses(const std::filesystem::path& dir, const std::string& target,
                                     const std::function<int()>& save) {
    // Permission bits do not hold root back, so making the directory read-only works only for
    // other users.
    if (::geteuid() != 0) {
        ::chmod(dir.c_str(), 0555);
        // The result is held back until the directory is writable again, so later steps can create
        // and remove files in it.
        const int result = save();
        ::chmod(dir.c_str(), 0755);
        return result;
    }
    constexpr uid_t kNobody = 65534;
    ::chmod(dir.c_str(), 0755);
    // The child can write the target because it owns it, yet it cannot add files to the directory,
    // where mode 0755 gives write access to the owner alone.
    EXPECT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    // Giving up root cannot be undone, so it happens in a child and the parent keeps its rights
    // for the rest of the run.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, since after setuid the process may no longer change it.
        // The exit code is 1 for a save that worked, 0 for one that failed and 2 when the ids
        // could not be changed. _exit skips the exit handlers inherited from the parent.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        ::_exit(save() != 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not become nobody";
    // A child ended by a signal counts as a failed save and gives 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(Save, WritesTheTargetWhereTheDirectoryTakesNoNewFile) {
    const std::string target = path("block");
    write_file(target, Bytes(100000, 0xAB));
    ::chmod(target.c_str(), 0640);
    // Replacing the file by renaming another over it would give the name a different inode; an
    // equal number shows that the file itself was written.
    const ino_t inode = stat_of(target).st_ino;
    PropBlock* block = block_of_size(2 * 32768 + 16);
    const Bytes bytes = bytes_of(block);
    // The save gets 0 for its last argument because it may run in the forked child, where a
    // release would free only the child's copy of the block. The release after it is right in both
    // cases.
    const int result =
        save_where_the_directory_refuses(dir_, target, [&] { return PropBlockSave(target.c_str(), block, 0); });
    release(block);
    EXPECT_NE(result, 0);
    EXPECT_EQ(read_file(target), bytes);
    EXPECT_EQ(stat_of(target).st_ino, inode) << "the same file, written in place";
    EXPECT_EQ(stat_of(target).st_mode & 07777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"block"});
}

TEST_F(Save, WritingTheTargetItselfReportsAFailedWrite) {
    // The price of writing in place: the old content is gone.
    const std::string target = path("block");
    write_file(target, Bytes(100000, 0xAB));
    PropBlock* block = block_of_size(2 * 32768 + 16);
    const int result = save_where_the_directory_refuses(dir_, target, [&] {
        FileSizeLimit limit(40000);
        return PropBlockSave(target.c_str(), block, 0);
    });
    release(block);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(names(), std::vector<std::string>{"block"});
    EXPECT_LT(read_file(target).size(), 100000u) << "the old content is gone";
}

// Runs op on a thread and waits a bounded time for it; a FIFO that holds it
// is opened from here to let it go, and the case fails.
int without_blocking(const std::string& fifo, const std::function<int()>& op) {
    // If the open waits for the other end of the FIFO, only this thread is stuck, and the test can
    // still act.
    auto done = std::async(std::launch::async, op);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << "the operation waited on the FIFO";
    // Opening for both reading and writing supplies whichever end the operation waits for.
    const int f = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    // Waits for the operation before the FIFO is closed, so the other end stays open as long as it
    // is needed. It also means that the variables a callback captures by reference are no longer
    // in use on return.
    const int result = done.get();
    ::close(f);
    return result;
}

TEST_F(Save, RefusesWhatIsNotARegularFile) {
    struct Case {
        const char* what;
        std::string target;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
        bool (*still)(mode_t);
    };
    const Case cases[] = {
        {"a FIFO", path("fifo"), [](const std::string& t) { return ::mkfifo(t.c_str(), 0644) == 0; },
         [](mode_t m) { return S_ISFIFO(m); }},
        {"a directory", path("dir"), [](const std::string& t) { return std::filesystem::create_directory(t); },
         [](mode_t m) { return S_ISDIR(m); }},
        // A device node of its own in the test's directory (the null device's
        // numbers): a save that wrongly went ahead would replace only that.
        {"a device", path("null"),
         [](const std::string& t) { return ::mknod(t.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         [](mode_t m) { return S_ISCHR(m); }},
    };
    const int files_before = open_file_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.make(c.target)) {
            // Only the device node may fail to be made, as that needs root; a failure with the
            // FIFO or the directory fails the test.
            ASSERT_EQ(std::strcmp(c.what, "a device"), 0) << "could not be made";
            std::printf("[  SKIP    ] %s: making a device node needs root\n", c.what);
            continue;
        }
        // Taken after the target has been made, so the list includes it and any further name comes
        // from the save.
        const std::vector<std::string> before = names();
        PropBlock* block = int_block(1, {1});
        EXPECT_EQ(without_blocking(c.target, [&] { return PropBlockSave(c.target.c_str(), block, 0); }), 0);
        release(block);
        EXPECT_TRUE(c.still(stat_of(c.target).st_mode)) << "left as it was";
        EXPECT_EQ(names(), before) << "nothing made beside it";

        PropBlock* loaded = nullptr;
        EXPECT_EQ(without_blocking(c.target, [&] { return PropBlockLoad(c.target.c_str(), &loaded); }), 0);
        EXPECT_EQ(loaded, nullptr);
    }
    EXPECT_EQ(open_file_count(), files_before);
}

#else  // _WIN32

// The access list of a file as text; "" when the file system keeps none.
std::string dacl_of(const std::string& p) {
    char buffer[4096];
    DWORD need = 0;
    // A descriptor larger than the buffer makes the call fail as well, and the result is then ""
    // too.
    if (!GetFileSecurityA(p.c_str(), DACL_SECURITY_INFORMATION, buffer, sizeof buffer, &need)) return "";
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return "";
    std::string out = text;
    // The system allocated the text, so it goes back through LocalFree, after it has been copied
    // into the string.
    LocalFree(text);
    return out;
}

TEST_F(Save, WindowsPathsUpToMaxPath) {
    // 255 characters in all, the temporary name in the same directory
    // included; and one whose directory leaves no room for a temporary name,
    // which is then written directly.
    for (std::size_t name_length : {std::size_t{20}, std::size_t{2}}) {
        SCOPED_TRACE(name_length);
        const std::string base = dir_.string() + "\\";
        // The lengths add up to 255: for a 20-character name the directory path takes 234, the
        // separator 1 and the name 20.
        const std::string sub = base + std::string(255 - base.size() - name_length - 1, 'd');
        ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr)) << sub.size();
        const std::string target = sub + "\\" + std::string(name_length, 'n');
        ASSERT_EQ(target.size(), 255u);
        for (int round = 0; round < 2; ++round) {  // a new target, then over the old one
            // The item id is 1 in the first round and 2 in the second, so the bytes differ and an
            // old file left in place would be noticed.
            PropBlock* block = int_block(1, {static_cast<std::uint32_t>(round + 1)});
            const Bytes bytes = bytes_of(block);
            ASSERT_NE(PropBlockSave(target.c_str(), block, 1), 0) << round;
            EXPECT_EQ(read_file(target), bytes);
        }
        std::size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(sub)) entries += e.exists() ? 1 : 0;
        EXPECT_EQ(entries, 1u) << "nothing left beside it";
    }
}

TEST_F(Save, WindowsKeepsAttributesAndSecurity) {
    const std::string target = path("block");
    write_file(target, words({9, 9, 28, 1, 0, 4, 0}));
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // A protected list that differs from what the directory hands down.
    PSECURITY_DESCRIPTOR sd = nullptr;
    // P shuts out inherited entries. Everyone (WD) keeps full access, so the file can still be
    // written, and the read entry for Users (BU) serves as the mark looked for below.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;WD)(A;;FR;;;BU)", SDDL_REVISION_1,
                                                                     &sd, nullptr));
    // Success of the call alone is not enough: the entry must also be there when the list is read
    // back, otherwise the comparison at the end is skipped.
    const bool security = SetFileSecurityA(target.c_str(), DACL_SECURITY_INFORMATION, sd) &&
                          dacl_of(target).find("(A;;FR;;;BU)") != std::string::npos;
    LocalFree(sd);
    const std::string dacl = dacl_of(target);

    PropBlock* block = int_block(1, {1});
    const Bytes bytes = bytes_of(block);
    ASSERT_NE(PropBlockSave(target.c_str(), block, 1), 0);
    EXPECT_EQ(read_file(target), bytes);
    const DWORD attrs = GetFileAttributesA(target.c_str());
    EXPECT_TRUE(attrs & FILE_ATTRIBUTE_HIDDEN) << "stays hidden";
    EXPECT_TRUE(attrs & FILE_ATTRIBUTE_SYSTEM) << "stays a system file";
    EXPECT_EQ(names(), std::vector<std::string>{"block"});
    if (!security) {
        std::printf("[  SKIP    ] this file system keeps no access list: the copy rests on the documentation\n");
    } else {
        EXPECT_EQ(dacl_of(target), dacl) << "the access list goes with the content";
    }
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Save, WindowsDevicesAreRefused) {
    // Windows matches device names without regard to case. A plain write to NUL succeeds and
    // discards the bytes, so it would report a save that kept nothing.
    for (const char* device : {"NUL", "nul", "CON"}) {
        SCOPED_TRACE(device);
        PropBlock* block = int_block(1, {1});
        EXPECT_EQ(PropBlockSave(device, block, 1), 0);
        PropBlock* loaded = nullptr;
        EXPECT_EQ(PropBlockLoad(device, &loaded), 0);
        EXPECT_EQ(loaded, nullptr);
    }
    const std::string sub = path("dir");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(PropBlockSave(sub.c_str(), int_block(1, {1}), 1), 0);
    EXPECT_TRUE(GetFileAttributesA(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(names(), std::vector<std::string>{"dir"}) << "nothing written";
}

#endif

}  // namespace
