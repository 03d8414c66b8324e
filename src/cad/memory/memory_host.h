// The built-in drawing host: a drawing held in memory, changed through the CAD host interface, with
// scripted user input, undo groups and DXF load and save. Users of the host include this header.
#pragma once

#include "cad/memory/memory_document.h"
#include "cad/memory/memory_entities.h"
#include "cad/memory/memory_geometry.h"
#include "cad/memory/memory_selection.h"
#include "cad/memory/memory_tables.h"
