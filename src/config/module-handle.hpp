#pragma once

struct obs_module;
typedef struct obs_module obs_module_t;

// OBS's handle for this module, stored by obs_module_set_pointer; tests hand in one opened through libobs.
obs_module_t *moduleHandle();
void setModuleHandle(obs_module_t *module);
