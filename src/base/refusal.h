// The one way the core says no to the user.
//
// A refusal the user must read carries its message text exactly as the window shows it, with the
// caption of its box. Checks return std::optional<Refusal> (none: go ahead); a command shows the
// refusal through the Shell and says so in its result. Failures of the CAD host are CadError
// exceptions (cad/cad_host.h), caught at the window's handler boundary.
#pragma once

#include <string>

#include "base/app_texts.h"

namespace umbrant {

struct Refusal {
    std::string message;
    std::string caption = kAppTitle;
};

}  // namespace umbrant
