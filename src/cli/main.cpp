// umbrant-cli: runs the sunlight studies without a window.
#include <CLI/CLI.hpp>
#include <algorithm>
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

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn one text into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min(
                {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The first word after the command that looks like a long option but is none of the command's, as
// a refusal that suggests the nearest of them; empty when every such word is known.
std::string UnknownOption(const CLI::App& command, int argc, char** argv) {
    std::vector<std::string> known;
    for (const CLI::Option* o : command.get_options())
        for (const std::string& name : o->get_lnames()) known.push_back("--" + name);
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;  // what follows is no option
        if (arg.size() < 3 || arg.rfind("--", 0) != 0) continue;
        const std::string name = arg.substr(0, arg.find('='));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        std::string nearest;
        std::size_t best = 0;
        for (const std::string& k : known) {
            const std::size_t d = EditDistance(name, k);
            if (nearest.empty() || d < best) {
                nearest = k;
                best = d;
            }
        }
        // A suggestion only when it is near: at most two edits, or a third of the name.
        std::string message = command.get_name() + ": unknown option " + name;
        if (!nearest.empty() && best <= std::max<std::size_t>(2, (name.size() - 2) / 3))
            message += "; did you mean " + nearest + "?";
        return message + " (see umbrant-cli " + command.get_name() + " --help)";
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace umbrant::cli;
    umbrant::KeepFreedMemoryForReuse();
    CLI::App app("Runs the sunlight studies of Japanese building regulations on DXF drawings.",
                 "umbrant-cli");
    app.set_help_flag("-h,--help", "show this help and exit");
    app.footer("Run 'umbrant-cli COMMAND --help' for the options of a command.");
    app.set_version_flag("--version", std::string("umbrant-cli ") + UMBRANT_VERSION,
                         "print the version and exit");
    app.require_subcommand(1);
    const std::vector<Command> commands = {
        AddSunCommand(app),     AddHourlyCommand(app),    AddBoundaryCommand(app),
        AddPreviewCommand(app), AddEqualTimeCommand(app), AddPointsCommand(app),
        AddWallCommand(app),    AddSkyCommand(app),       AddCitiesCommand(app)};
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
        for (const Command& c : commands) {
            if (c.parser->get_name() != word) continue;
            const std::string unknown = UnknownOption(*c.parser, argc, argv);
            if (!unknown.empty()) return Fail(unknown, 2);
        }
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
