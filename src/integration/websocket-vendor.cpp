#include "websocket-vendor.hpp"
#include "ui-task.hpp"

#include <callback/calldata.h>
#include <callback/proc.h>
#include <obs.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace websocket {

namespace {

// As obs-websocket's plug-in interface declares them.
typedef void (*RequestFunction)(obs_data_t *requestData, obs_data_t *responseData, void *priv);
struct RequestCallback {
	RequestFunction callback;
	void *priv;
};

struct Request {
	RequestHandler handler;
	RequestCallback callback;
};

// One request on its way through the UI thread.
enum class Passage { Queued, Running, Answered, Cancelled };

proc_handler_t *api = nullptr;
void *vendor = nullptr;
// A list, so that each request's callback keeps its address; never emptied, since a worker may still hold one.
std::list<Request> requests;
// The requests registered with the vendor now.
std::vector<std::string> registered;

// The one lock of the plug-in: obs-websocket's workers meet the UI thread here, and nowhere else. It guards the count
// of requests inside the vendor and each request's passage.
std::mutex boundary;
std::condition_variable changed;
int inside = 0;
// Set without the lock too, by an exit that comes off the UI thread: a waiting request looks at it now and then, not
// only when told.
std::atomic<bool> closing{false};
constexpr std::chrono::milliseconds lookAgain{50};

void answerShuttingDown(obs_data_t *responseData)
{
	obs_data_set_string(responseData, "error", "OBS is shutting down");
}

// On one of obs-websocket's workers, which waits until the UI thread has answered, or OBS's exit has come first.
void onRequest(obs_data_t *requestData, obs_data_t *responseData, void *priv)
{
	const Request &request = *static_cast<const Request *>(priv);
	const auto passage = std::make_shared<Passage>(Passage::Queued);
	{
		std::lock_guard<std::mutex> lock(boundary);
		if (closing) {
			answerShuttingDown(responseData);
			return;
		}
		inside++;
	}
	queueOnUiThread([&request, requestData, responseData, passage] {
		{
			std::lock_guard<std::mutex> lock(boundary);
			if (closing || *passage != Passage::Queued)
				return;
			*passage = Passage::Running;
		}
		request.handler(requestData, responseData);
		{
			std::lock_guard<std::mutex> lock(boundary);
			*passage = Passage::Answered;
		}
		changed.notify_all();
	});
	std::unique_lock<std::mutex> lock(boundary);
	// One that runs already is let finish, since it writes into the response; one still queued never runs.
	const auto settled = [&] { return *passage == Passage::Answered || (closing && *passage == Passage::Queued); };
	while (!changed.wait_for(lock, lookAgain, settled))
		continue;
	if (*passage != Passage::Answered) {
		*passage = Passage::Cancelled;
		answerShuttingDown(responseData);
	}
	inside--;
	lock.unlock();
	changed.notify_all();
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

void callApi(const char *procedure, calldata_t *data)
{
	calldata_set_ptr(data, "vendor", vendor);
	proc_handler_call(api, procedure, data);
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
	Request &request = requests.emplace_back(Request{std::move(handler), {onRequest, nullptr}});
	request.callback.priv = &request;
	calldata_t data = {};
	calldata_set_string(&data, "type", type);
	calldata_set_ptr(&data, "callback", &request.callback);
	callApi("vendor_request_register", &data);
	calldata_free(&data);
	registered.push_back(type);
}

void emitEvent(const char *type, obs_data_t *eventData)
{
	if (!vendor || closing)
		return;
	calldata_t data = {};
	calldata_set_string(&data, "type", type);
	calldata_set_ptr(&data, "data", eventData);
	callApi("vendor_event_emit", &data);
	calldata_free(&data);
}

void refuseRequests()
{
	closing = true;
}

// obs-websocket unloads before this module and takes its vendor with it: the vendor itself stays registered.
void closeVendor()
{
	{
		std::lock_guard<std::mutex> lock(boundary);
		closing = true;
	}
	changed.notify_all();
	for (const std::string &type : registered) {
		calldata_t data = {};
		calldata_set_string(&data, "type", type.c_str());
		callApi("vendor_request_unregister", &data);
		calldata_free(&data);
	}
	registered.clear();
	vendor = nullptr;
	api = nullptr;
}

void forgetVendor()
{
	refuseRequests();
	registered.clear();
	vendor = nullptr;
	api = nullptr;
}

void waitForRequests()
{
	std::unique_lock<std::mutex> lock(boundary);
	closing = true;
	changed.notify_all();
	changed.wait(lock, [] { return inside == 0; });
}

} // namespace websocket
