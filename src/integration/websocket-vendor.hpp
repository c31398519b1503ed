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
// At OBS's exit, while obs-websocket is still there: from now on every request, also one waiting for the UI thread,
// is answered {"error": "OBS is shutting down"} at once and changes nothing; the requests are taken back.
void closeVendor();
// The answering part of closeVendor alone, safe on any thread and inside a signal handler.
void refuseRequests();
// At unload, when the exit could not take the requests back: obs-websocket is gone, and with it the vendor.
void forgetVendor();
// At unload: returns once no request is inside the vendor any more. obs-websocket calls a request's callback after
// letting go of its own lock, so taking a request back does not wait for one that has just begun.
void waitForRequests();

} // namespace websocket
