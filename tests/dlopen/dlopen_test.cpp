// The library loads late into a process, with dlopen, where little static
// thread-local storage is left: with glibc's surplus for such libraries
// set to nothing, and after another library took a kilobyte of it. Each
// case runs the probe in a process of its own, as glibc reads its tunables
// when a process starts.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "emulator.h"

extern char** environ;

namespace {

// No surplus for libraries loaded later, beyond what the loader needs for
// the one namespace.
const char kNoSurplus[] = "GLIBC_TUNABLES=glibc.rtld.optional_static_tls=0:glibc.rtld.nns=1";

struct Outcome {
    int status = -1;
    std::string errors;
};

// Runs the probe over the libraries, with the extra environment entry.
Outcome probe(const char* tunables, const std::vector<std::string>& libraries) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("GLIBC_TUNABLES=", 0) != 0) env_text.emplace_back(*e);
    }
    if (tunables) env_text.emplace_back(tunables);
    std::vector<char*> env;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);

    // Through the emulator in a cross build, which passes the tunables on.
    std::vector<std::string> arg_text(kEmulator, kEmulator + (sizeof kEmulator / sizeof *kEmulator - 1));
    arg_text.emplace_back(ORBNET_TEST_PROBE);
    arg_text.insert(arg_text.end(), libraries.begin(), libraries.end());
    std::vector<char*> args;
    for (std::string& s : arg_text) args.push_back(s.data());
    args.push_back(nullptr);

    int err[2];
    Outcome out;
    if (::pipe(err) != 0) return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    if (rc == 0) {
        char buffer[512];
        ssize_t n;
        while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) out.errors.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid) out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(err[0]);
    return out;
}

const struct {
    const char* name;
    const char* tunables;
    std::vector<std::string> libraries;
    int status;  // what the probe must report
} kCases[] = {
    {"with no surplus", kNoSurplus, {ORBNET_TEST_LIBRARY}, 0},
    {"after a library with a 1 KiB block", nullptr, {ORBNET_TEST_TLS_BLOCK, ORBNET_TEST_LIBRARY}, 0},
    // The setting bites: a library with a kilobyte of static TLS cannot load there.
    {"a 1 KiB block with no surplus", kNoSurplus, {ORBNET_TEST_TLS_BLOCK}, 1},
};

TEST(LateLoad, LoadsWhereLittleStaticTlsIsLeft) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome out = probe(c.tunables, c.libraries);
        EXPECT_EQ(out.status, c.status) << out.errors;
        if (c.status == 1) {
            EXPECT_NE(out.errors.find("static TLS"), std::string::npos) << out.errors;
        }
    }
}

}  // namespace
