// The subcommands of umbrant-cli. Each registers itself and its options on the parser; once the
// command line has been parsed, the chosen one runs and returns the exit status. Bad input raises
// UsageError.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace umbrant::cli {

struct Command {
    CLI::App* parser = nullptr;  // the subcommand within the parser
    std::function<int()> run;
};

Command AddSunCommand(CLI::App& app);
Command AddHourlyCommand(CLI::App& app);
Command AddBoundaryCommand(CLI::App& app);
Command AddPreviewCommand(CLI::App& app);
Command AddEqualTimeCommand(CLI::App& app);
Command AddPointsCommand(CLI::App& app);
Command AddWallCommand(CLI::App& app);
Command AddSkyCommand(CLI::App& app);
Command AddCitiesCommand(CLI::App& app);

}  // namespace umbrant::cli
