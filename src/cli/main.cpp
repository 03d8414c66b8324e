// umbrant-cli: runs the sunlight studies without a window.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"

namespace {
const char* kUsage =
    "usage: umbrant-cli COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  sun        table of sun azimuth, altitude and shadow ratio over a day\n"
    "  hourly     hourly shadow outlines of the building in a DXF drawing\n"
    "  boundary   deemed boundary lines 5 m and 10 m outside a site outline\n"
    "  preview    the building's turned and tilted wire frame, drawn as a placed block\n"
    "\n"
    "Run 'umbrant-cli COMMAND --help' for the options of a command.\n";
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage;
        return 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "sun") return umbrant::cli::RunSun(args);
        if (command == "hourly") return umbrant::cli::RunHourly(args);
        if (command == "boundary") return umbrant::cli::RunBoundary(args);
        if (command == "preview") return umbrant::cli::RunPreview(args);
        throw umbrant::cli::UsageError("unknown command '" + command + "'");
    } catch (const umbrant::cli::UsageError& e) {
        std::cerr << "umbrant-cli: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "umbrant-cli: " << e.what() << "\n";
        return 1;
    }
}
