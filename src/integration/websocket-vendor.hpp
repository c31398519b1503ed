#pragma once

#include <functional>

struct obs_data;
typedef struct obs_data obs_data_t;

// Quickmuster's vendor in obs-websocket, reached through the proc handler obs-websocket publishes once it has loaded.
namespace websocket {

// Fills the response from the request data, on OBS's UI thread.
using RequestHandler = std::function<void(obs_data_t *request, obs_data_t *response)>;

// Registers the vendor; false when obs-websocket is not there.
bool registerVendor(const char *name);
// Each request is answered on the UI thread while obs-websocket's worker waits.
void registerRequest(const char *type, RequestHandler handler);
void emitEvent(const char *type, obs_data_t *data);
// From now on requests get an error at once instead of waiting for a UI thread that is shutting down.
void closeVendor();

} // namespace websocket
