#pragma once

namespace Travine {

// Registers the compiled-in pictures, fonts and flags (once per process).
void initResources();

} // namespace Travine
