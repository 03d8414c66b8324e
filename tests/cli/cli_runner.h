// Runs umbrant-cli as a user would and captures its exit status, standard output and standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace umbrant::testing
