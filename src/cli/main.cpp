// umbrant-cli: runs the sunlight studies without a window.
#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/memory_reuse.h"
#include "cli/commands.h"
#include "cli/options.h"

namespace {

// Every error is one line on stderr.
int Fail(const std::string& message, int status) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "umbrant-cli: " << line << "\n";
    return status;
}

std::string CommandList(const std::vector<umbrant::cli::Command>& commands) {
    std::string list;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i].parser->get_name();
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace umbrant::cli;
    umbrant::KeepFreedMemoryForReuse();
    CLI::App app("Runs the sunlight studies of Japanese building regulations on DXF drawings.",
                 "umbrant-cli");
    app.set_help_flag("-h,--help", "show this help and exit");
    app.footer("Run 'umbrant-cli COMMAND --help' for the options of a command.");
    app.require_subcommand(1);
    const std::vector<Command> commands = {
        AddSunCommand(app),       AddHourlyCommand(app), AddBoundaryCommand(app), AddPreviewCommand(app),
        AddEqualTimeCommand(app), AddPointsCommand(app), AddWallCommand(app),     AddSkyCommand(app)};
    for (const Command& c : commands) c.parser->set_help_flag("-h,--help", "show this help and exit");

    // The command word first: a clearer message than the parser's for a missing or unknown one.
    if (argc < 2) return Fail("missing command: " + CommandList(commands) + " (see umbrant-cli --help)", 2);
    const std::string word = argv[1];
    if (word == "help") {
        std::cout << app.help();
        return 0;
    }
    if (word.empty() || word[0] != '-') {
        bool known = false;
        for (const Command& c : commands) known = known || c.parser->get_name() == word;
        if (!known) return Fail("unknown command '" + word + "': " + CommandList(commands), 2);
    }

    try {
        app.parse(argc, argv);
        for (const Command& c : commands)
            if (c.parser->parsed()) return c.run();
        return Fail("missing command: " + CommandList(commands), 2);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help
        return Fail(e.what(), 2);
    } catch (const UsageError& e) {
        return Fail(e.what(), 2);
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    }
}
