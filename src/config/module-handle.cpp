/*
 * Keeps one module pointer, null until set, for code without its own.
 */
#include "module-handle.hpp"

static obs_module_t *currentModule = nullptr;

obs_module_t *moduleHandle()
{
	return currentModule;
}

void setModuleHandle(obs_module_t *module)
{
	currentModule = module;
}
