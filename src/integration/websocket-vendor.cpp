#include "websocket-vendor.hpp"
#include "ui-task.hpp"

#include <callback/calldata.h>
#include <callback/proc.h>
#include <obs.h>

#include <atomic>
#include <list>
#include <string>

namespace websocket {

namespace {

// As obs-websocket's plug-in interface declares them.
typedef void (*RequestFunction)(obs_data_t *requestData, obs_data_t *responseData, void *priv);
struct RequestCallback {
	RequestFunction callback;
	void *priv;
};

struct Request {
	std::string type;
	RequestHandler handler;
	RequestCallback callback;
};

proc_handler_t *api = nullptr;
void *vendor = nullptr;
// Written on the UI thread, read on obs-websocket's workers.
std::atomic<bool> closing{false};
// A list, so that each request's callback keeps its address.
std::list<Request> requests;

// On one of obs-websocket's workers.
void onRequest(obs_data_t *requestData, obs_data_t *responseData, void *priv)
{
	const Request &request = *static_cast<const Request *>(priv);
	if (closing) {
		obs_data_set_string(responseData, "error", "OBS is shutting down");
		return;
	}
	runOnUiThread([&] { request.handler(requestData, responseData); });
}

proc_handler_t *findApi()
{
	calldata_t data = {};
	proc_handler_t *found = nullptr;
	if (proc_handler_call(obs_get_proc_handler(), "obs_websocket_api_get_ph", &data))
		found = static_cast<proc_handler_t *>(calldata_ptr(&data, "ph"));
	calldata_free(&data);
	return found;
}

} // namespace

bool registerVendor(const char *name)
{
	api = findApi();
	if (!api)
		return false;
	calldata_t data = {};
	calldata_set_string(&data, "name", name);
	proc_handler_call(api, "vendor_register", &data);
	vendor = calldata_ptr(&data, "vendor");
	calldata_free(&data);
	closing = false;
	return vendor != nullptr;
}

void registerRequest(const char *type, RequestHandler handler)
{
	if (!vendor)
		return;
	Request &request = requests.emplace_back(Request{type, std::move(handler), {onRequest, nullptr}});
	request.callback.priv = &request;
	calldata_t data = {};
	calldata_set_ptr(&data, "vendor", vendor);
	calldata_set_string(&data, "type", type);
	calldata_set_ptr(&data, "callback", &request.callback);
	proc_handler_call(api, "vendor_request_register", &data);
	calldata_free(&data);
}

void emitEvent(const char *type, obs_data_t *eventData)
{
	if (!vendor || closing)
		return;
	calldata_t data = {};
	calldata_set_ptr(&data, "vendor", vendor);
	calldata_set_string(&data, "type", type);
	calldata_set_ptr(&data, "data", eventData);
	proc_handler_call(api, "vendor_event_emit", &data);
	calldata_free(&data);
}

// obs-websocket unloads before this module and takes its vendors with it; until then its workers may still call in.
// The requests stay registered and answer with an error.
void closeVendor()
{
	closing = true;
	vendor = nullptr;
	api = nullptr;
}

} // namespace websocket
