// The vendor's boundary at OBS's exit, with obs-websocket's plug-in interface played by the test: requests come from
// worker threads, as obs-websocket's do, and the UI thread's tasks wait in a queue the test runs by hand. From the exit
// on every request answers that OBS is shutting down, also one already waiting for the UI thread, and its task, run
// later, touches nothing; unload waits until no request is inside.
#include "libobs-host.hpp"
#include "ui-fixture.hpp"

#include "integration/remote-control.hpp"

#include <callback/calldata.h>
#include <callback/proc.h>
#include <obs-data.h>
#include <obs.h>

#include <dlfcn.h>

#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// obs-websocket's interface as far as the vendor uses it. Its proc stays in libobs's handler for the rest of the
// run, so it answers only while a test serves it.
struct FakeWebsocket {
	typedef void (*RequestFunction)(obs_data_t *, obs_data_t *, void *);
	struct Callback {
		RequestFunction callback;
		void *priv;
	};

	proc_handler_t *procs = proc_handler_create();
	std::mutex mutex;
	bool serving = false;
	int vendor = 0;
	std::map<std::string, Callback> requests;

	FakeWebsocket()
	{
		proc_handler_add(procs, "bool vendor_register(in string name, out ptr vendor)", registerVendor, this);
		proc_handler_add(procs, "bool vendor_request_register(in ptr vendor, in string type, in ptr callback)",
				 registerRequest, this);
		proc_handler_add(procs, "bool vendor_request_unregister(in ptr vendor, in string type)",
				 unregisterRequest, this);
		proc_handler_add(procs, "bool vendor_event_emit(in ptr vendor, in string type, in ptr data)", ignore,
				 this);
		proc_handler_add(obs_get_proc_handler(), "bool obs_websocket_api_get_ph(out ptr ph)", publish, this);
	}

	static FakeWebsocket &of(void *self) { return *static_cast<FakeWebsocket *>(self); }

	static void publish(void *self, calldata_t *data)
	{
		if (of(self).serving)
			calldata_set_ptr(data, "ph", of(self).procs);
	}
	static void registerVendor(void *self, calldata_t *data) { calldata_set_ptr(data, "vendor", &of(self).vendor); }
	static void registerRequest(void *self, calldata_t *data)
	{
		std::lock_guard<std::mutex> lock(of(self).mutex);
		of(self).requests[calldata_string(data, "type")] =
			*static_cast<Callback *>(calldata_ptr(data, "callback"));
	}
	static void unregisterRequest(void *self, calldata_t *data)
	{
		std::lock_guard<std::mutex> lock(of(self).mutex);
		of(self).requests.erase(calldata_string(data, "type"));
	}
	static void ignore(void *, calldata_t *) {}

	std::set<std::string> registered()
	{
		std::lock_guard<std::mutex> lock(mutex);
		std::set<std::string> types;
		for (const auto &request : requests)
			types.insert(request.first);
		return types;
	}

	// As one of obs-websocket's workers calls a request: the callback is taken under the lock and called outside
	// it.
	std::string call(const std::string &type)
	{
		Callback callback;
		{
			std::lock_guard<std::mutex> lock(mutex);
			if (!requests.count(type))
				return "no such request";
			callback = requests[type];
		}
		obs_data_t *response = obs_data_create();
		callback.callback(nullptr, response, callback.priv);
		const std::string json = obs_data_get_json(response);
		obs_data_release(response);
		return json;
	}
};

FakeWebsocket &websocket()
{
	static FakeWebsocket fake;
	return fake;
}

// OBS's UI task queue, run by the test.
std::mutex queueMutex;
std::deque<std::pair<obs_task_t, void *>> queued;

// Whether the function is the plug-in's, linked into this program, rather than one of libobs's own.
bool ofThisProgram(obs_task_t task)
{
	Dl_info found, own;
	return dladdr(reinterpret_cast<void *>(task), &found) &&
	       dladdr(reinterpret_cast<void *>(&ofThisProgram), &own) && found.dli_fbase == own.dli_fbase;
}

// libobs queues UI tasks of its own too: they run at once, as they would in OBS.
void holdTask(obs_task_t task, void *param, bool)
{
	if (!ofThisProgram(task)) {
		task(param);
		return;
	}
	std::lock_guard<std::mutex> lock(queueMutex);
	queued.emplace_back(task, param);
}

std::size_t queuedCount()
{
	std::lock_guard<std::mutex> lock(queueMutex);
	return queued.size();
}

void runQueuedTasks()
{
	std::deque<std::pair<obs_task_t, void *>> tasks;
	{
		std::lock_guard<std::mutex> lock(queueMutex);
		tasks.swap(queued);
	}
	for (const auto &task : tasks)
		task.first(task.second);
}

bool waitFor(const std::function<bool()> &condition)
{
	for (const auto deadline = std::chrono::steady_clock::now() + 60s; !condition();) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(1ms);
	}
	return true;
}

class VendorAtExit : public UiTest {
protected:
	void SetUp() override
	{
		UiTest::SetUp();
		ASSERT_FALSE(moduleConfigFile().isEmpty()) << "libobs did not start";
		websocket().serving = true;
		obs_set_ui_task_handler(holdTask);
		config.currentLoadout = "Stream";
		config.loadouts = {Loadout{"Stream", {programFile("chat.exe")}}};
		ASSERT_TRUE(launchLoadout("Stream"));
		startRemoteControl();
	}

	void TearDown() override
	{
		stopRemoteControl();
		runQueuedTasks();
		obs_set_ui_task_handler(nullptr);
		websocket().serving = false;
		UiTest::TearDown();
	}

	// A request from a worker thread; its answer, or "no answer" once a hang is plain.
	static std::future<std::string> request(const std::string &type)
	{
		return std::async(std::launch::async, [type] { return websocket().call(type); });
	}

	static std::string answerOf(std::future<std::string> &answer)
	{
		return answer.wait_for(60s) == std::future_status::ready ? answer.get() : "no answer";
	}
};

const std::string shuttingDown = R"({"error":"OBS is shutting down"})";

} // namespace

TEST_F(VendorAtExit, ARequestWaitingForTheUiThreadWhenOBSExitsIsAnsweredAndItsTaskTouchesNothing)
{
	EXPECT_EQ(websocket().registered(),
		  (std::set<std::string>{"GetLoadouts", "GetStatus", "LaunchLoadout", "QuitPrograms"}));
	std::future<std::string> status = request("GetStatus");
	ASSERT_TRUE(waitFor([] { return queuedCount() == 1; }));
	runQueuedTasks();
	EXPECT_NE(answerOf(status).find(R"("status":"running")"), std::string::npos)
		<< "before the exit it is answered";

	std::future<std::string> quit = request("QuitPrograms");
	ASSERT_TRUE(waitFor([] { return queuedCount() == 1; })) << "the request waits for the UI thread";
	stopRemoteControl(); // OBS's exit
	EXPECT_EQ(answerOf(quit), shuttingDown);
	runQueuedTasks(); // what OBS's event loop still runs while it takes its windows down
	EXPECT_TRUE(fake.terminated.empty()) << "the waiting request's task ended programs after the exit";
	EXPECT_EQ(programsToClose(), 1u);

	EXPECT_TRUE(websocket().registered().empty()) << "the requests are taken back at the exit";
}

TEST_F(VendorAtExit, ARequestThatHasJustBegunWhenOBSExitsIsAnsweredAtOnce)
{
	// obs-websocket has taken the callback under its lock and calls it after the vendor took its requests back.
	FakeWebsocket::Callback callback;
	{
		std::lock_guard<std::mutex> lock(websocket().mutex);
		callback = websocket().requests.at("LaunchLoadout");
	}
	stopRemoteControl();
	std::future<std::string> launch = std::async(std::launch::async, [callback] {
		obs_data_t *response = obs_data_create();
		callback.callback(nullptr, response, callback.priv);
		const std::string json = obs_data_get_json(response);
		obs_data_release(response);
		return json;
	});
	EXPECT_EQ(answerOf(launch), shuttingDown);
	EXPECT_EQ(queuedCount(), 0u) << "nothing was queued for the UI thread";
	EXPECT_EQ(fake.calls.size(), 1u) << "only the launch before the test";
}

TEST_F(VendorAtExit, UnloadWaitsUntilNoRequestIsInsideTheVendor)
{
	FakeWebsocket::Callback callback;
	{
		std::lock_guard<std::mutex> lock(websocket().mutex);
		callback = websocket().requests.at("GetStatus");
	}
	// The worker keeps its response until the test has looked at it.
	obs_data_t *response = obs_data_create();
	std::promise<void> looked;
	std::future<void> worker = std::async(std::launch::async, [callback, response, done = looked.get_future()] {
		callback.callback(nullptr, response, callback.priv);
		done.wait();
	});
	ASSERT_TRUE(waitFor([] { return queuedCount() == 1; }));
	waitForRemoteRequests();
	EXPECT_STREQ(obs_data_get_string(response, "error"), "OBS is shutting down")
		<< "unload returned before the request inside had its answer";
	EXPECT_EQ(queuedCount(), 1u) << "unload does not wait for the UI thread";
	looked.set_value();
	worker.wait();
	obs_data_release(response);
	runQueuedTasks();
}
