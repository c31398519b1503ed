#include "registry-lifetime.hpp"
#include "registry.hpp"

#include <cassert>

namespace {

// Still set while the registry is destroyed: its parts are let go through it.
Registry *current = nullptr;

} // namespace

void openRegistry()
{
	assert(!current && "one registry at a time");
	current = new Registry();
}

void closeRegistry()
{
	delete current;
	current = nullptr;
}

bool registryOpen()
{
	return current != nullptr;
}

Registry &registry()
{
	assert(current && "the registry lives from the module's load to its unload");
	return *current;
}
