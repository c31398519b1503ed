#pragma once

// The registry's life (registry.hpp says what it holds): made at the module's load, destroyed at its unload, where
// its destruction is the shutdown; the tests do the same around each test.
class Registry;

void openRegistry();
void closeRegistry();
bool registryOpen();
// The one way to the registry, only while it is open.
Registry &registry();
