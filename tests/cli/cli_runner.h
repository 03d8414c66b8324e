// Runs umbrant-cli as a user would and captures its exit status, standard output and standard error.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace umbrant::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// args go through the shell; the captured streams pass through files in scratch.
inline CliRun RunCli(const std::string& args, const std::filesystem::path& scratch) {
    const auto out = scratch / ("cli_out_" + std::to_string(::getpid()));
    const auto err = scratch / ("cli_err_" + std::to_string(::getpid()));
    const std::string cmd =
        std::string(UMBRANT_CLI_PATH) + " " + args + " >" + out.string() + " 2>" + err.string();
    const int raw = std::system(cmd.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

// As RunCli, but with standard error on a pseudo-terminal, as when a user runs the tool by hand;
// err holds what reached the terminal.
inline CliRun RunCliOnTerminal(const std::string& args, const std::filesystem::path& scratch) {
    const auto out = scratch / ("cli_tty_out_" + std::to_string(::getpid()));
    const std::string cmd = std::string(UMBRANT_CLI_PATH) + " " + args + " >" + out.string();
    CliRun r;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        ::dup2(slave, 2);
        ::close(slave);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    char buf[4096];
    for (;;) {  // until the child side of the terminal closes (EIO)
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        r.err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(master);
    int raw = 0;
    if (child > 0) ::waitpid(child, &raw, 0);
    r.status = child > 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    std::filesystem::remove(out);
    return r;
}

// A test that runs the tool in a scratch folder of its own, made before and removed after.
class CliTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("umbrant_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    CliRun Run(const std::string& args) { return RunCli(args, dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace umbrant::testing
