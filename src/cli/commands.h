// The subcommands of umbrant-cli. Each returns the exit status; bad input raises UsageError.
#pragma once

#include <string>
#include <vector>

namespace umbrant::cli {

int RunSun(const std::vector<std::string>& args);
int RunHourly(const std::vector<std::string>& args);
int RunBoundary(const std::vector<std::string>& args);
int RunPreview(const std::vector<std::string>& args);

}  // namespace umbrant::cli
