/* The host's cost with a module that does nothing when loaded: the baseline for the plug-in's own load. */
#include <obs-module.h>

MODULE_EXPORT void obs_module_set_pointer(obs_module_t *module);
MODULE_EXPORT uint32_t obs_module_ver(void);

void obs_module_set_pointer(obs_module_t *module)
{
	(void)module;
}

uint32_t obs_module_ver(void)
{
	return LIBOBS_API_VER;
}

bool obs_module_load(void)
{
	return true;
}

void obs_module_unload(void) {}
