/*
 * Answers the four vendor requests by reading the configuration and calling the launch code. Each
 * handler first passes its data through acceptable(), which walks the names and strings at every
 * depth and writes an error into the response when it refuses. Only then is anything looked up,
 * launched or ended. The handlers return nothing: a caller tells failure from success by the
 * "error" field.
 */
#include "vendor-requests.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"
#include "launch/launch.hpp"
#include "ui/quit-outcomes.hpp"

#include <obs-data.h>
#include <obs.hpp>

#include <cstring>
#include <string>

namespace {

// What is wrong with the strings of request data, the worst first.
enum class Strings { Fine, ControlCharacter, TooLong };

// Declared ahead because the walk is recursive: stringsIn calls itemStrings, which comes back here
// for an object, directly or through arrayStrings.
Strings stringsIn(obs_data_t *data);

Strings worse(Strings one, Strings other)
{
	// Relies on the order of the enumerators: a later one is worse, so a new one must be placed by
	// its severity.
	return static_cast<int>(one) > static_cast<int>(other) ? one : other;
}

Strings checkString(const char *text)
{
	// Counts bytes, not characters: 1024 bytes pass and 1025 do not, so 600 two-byte letters are
	// too long. Testing the length first also spares an oversized string the second scan.
	if (std::strlen(text) > maximumRequestString)
		return Strings::TooLong;
	return hasControlCharacter(text) ? Strings::ControlCharacter : Strings::Fine;
}

Strings arrayStrings(obs_data_array_t *array)
{
	Strings found = Strings::Fine;
	// Only TooLong ends the loop early, as nothing is worse; after a control character the rest is
	// still searched for an oversized string.
	for (size_t index = 0; found != Strings::TooLong && index < obs_data_array_count(array); index++) {
		OBSDataAutoRelease element = obs_data_array_item(array, index);
		found = worse(found, stringsIn(element));
	}
	return found;
}

// The item's name and, however deep, every string in its value.
Strings itemStrings(obs_data_item_t *item)
{
	const Strings name = checkString(obs_data_item_get_name(item));
	if (name == Strings::TooLong)
		return name;
	switch (obs_data_item_gettype(item)) {
	case OBS_DATA_STRING:
		return worse(name, checkString(obs_data_item_get_string(item)));
	case OBS_DATA_OBJECT: {
		// The getter hands out a reference of its own, which the auto-release type gives back; the
		// array below is held the same way.
		OBSDataAutoRelease object = obs_data_item_get_obj(item);
		const Strings found = stringsIn(object);
		return worse(name, found);
	}
	case OBS_DATA_ARRAY: {
		OBSDataArrayAutoRelease array = obs_data_item_get_array(item);
		const Strings found = arrayStrings(array);
		return worse(name, found);
	}
	// Numbers, booleans and nulls hold no text, so the name alone decides.
	default:
		return name;
	}
}

Strings stringsIn(obs_data_t *data)
{
	// obs_data_item_next releases the item it leaves; one left early is released here.
	Strings found = Strings::Fine;
	obs_data_item_t *item = obs_data_first(data);
	while (item) {
		found = worse(found, itemStrings(item));
		if (found == Strings::TooLong) {
			obs_data_item_release(&item);
			break;
		}
		obs_data_item_next(&item);
	}
	return found;
}

// The top-level string field that holds a control character, if one does.
std::string fieldWithControlCharacter(obs_data_t *data)
{
	std::string field;
	obs_data_item_t *item = obs_data_first(data);
	while (item) {
		// The name goes into the error answer, so a field whose own name has a control character
		// is passed over. Strings inside objects and arrays are not looked at here; when they are
		// the cause, the result is empty.
		if (obs_data_item_gettype(item) == OBS_DATA_STRING &&
		    hasControlCharacter(obs_data_item_get_string(item)) &&
		    !hasControlCharacter(obs_data_item_get_name(item))) {
			field = obs_data_item_get_name(item);
			obs_data_item_release(&item);
			break;
		}
		obs_data_item_next(&item);
	}
	return field;
}

void answerError(obs_data_t *response, const std::string &text)
{
	obs_data_set_string(response, "error", text.c_str());
}

// Refuses request data with an oversized string or a control character in any string, which no name holds and which
// would forge lines in OBS's log; true when the request may go on.
bool acceptable(obs_data_t *request, obs_data_t *response)
{
	// A request without data has no strings to refuse and goes on.
	const Strings found = request ? stringsIn(request) : Strings::Fine;
	if (found == Strings::TooLong) {
		answerError(response, "Strings in request data may be at most 1024 bytes long");
		return false;
	}
	if (found == Strings::ControlCharacter) {
		const std::string field = fieldWithControlCharacter(request);
		// A line break in the value of "loadoutName" gives "loadoutName must not contain control
		// characters"; the same break inside a nested object gives the general sentence.
		answerError(response, field.empty() ? "Strings in request data must not contain control characters"
						    : validUtf8(field) + " must not contain control characters");
		return false;
	}
	return true;
}

// The optional string field, empty when it is missing; false, with an error answer, when it is not a string.
bool optionalString(obs_data_t *request, const char *field, std::string &value, obs_data_t *response)
{
	value.clear();
	if (!request)
		return true;
	// Comes with a reference that has to be released on each path below; the text is copied into
	// value before that happens.
	obs_data_item_t *item = obs_data_item_byname(request, field);
	if (!item)
		return true;
	const bool isString = obs_data_item_gettype(item) == OBS_DATA_STRING;
	if (isString)
		value = obs_data_item_get_string(item);
	obs_data_item_release(&item);
	if (!isString)
		answerError(response, std::string(field) + " must be a string");
	return isString;
}

} // namespace

void getLoadoutsRequest(obs_data_t *request, obs_data_t *response)
{
	if (!acceptable(request, response))
		return;
	const Config &config = Config::instance();
	obs_data_set_string(response, "currentLoadout", config.currentLoadout.c_str());
	OBSDataArrayAutoRelease loadouts = obs_data_array_create();
	for (const Loadout &loadout : config.loadouts) {
		OBSDataAutoRelease item = obs_data_create();
		obs_data_set_string(item, "name", loadout.name.c_str());
		OBSDataArrayAutoRelease programs = obs_data_array_create();
		// One status for each program in the same order, which is what lets a single index read
		// both lists.
		const std::vector<EntryStatus> statuses = entryStatuses(loadout);
		for (std::size_t index = 0; index < loadout.programs.size(); index++) {
			const ProgramEntry &entry = loadout.programs[index];
			OBSDataAutoRelease program = obs_data_create();
			obs_data_set_string(program, "name", entry.shownName().c_str());
			obs_data_set_string(program, "path", entry.path.c_str());
			obs_data_set_string(program, "executable", entry.executable.c_str());
			obs_data_set_string(program, "status", wireName(statuses[index].state));
			obs_data_array_push_back(programs, program);
		}
		// The response keeps its own reference to what is set or pushed into it, so the local one
		// may go at the end of the scope.
		obs_data_set_array(item, "programs", programs);
		obs_data_array_push_back(loadouts, item);
	}
	obs_data_set_array(response, "loadouts", loadouts);
}

void getStatusRequest(obs_data_t *request, obs_data_t *response)
{
	if (!acceptable(request, response))
		return;
	Config &config = Config::instance();
	OBSDataArrayAutoRelease programs = obs_data_array_create();
	// When the current loadout is not found, the answer is an empty "programs" array and not an
	// error.
	if (const Loadout *loadout = config.findLoadout(config.currentLoadout)) {
		const std::vector<EntryStatus> statuses = entryStatuses(*loadout);
		for (std::size_t index = 0; index < loadout->programs.size(); index++) {
			const EntryStatus &status = statuses[index];
			OBSDataAutoRelease program = obs_data_create();
			obs_data_set_string(program, "loadout", loadout->name.c_str());
			obs_data_set_int(program, "index", static_cast<long long>(index));
			obs_data_set_string(program, "name", loadout->programs[index].shownName().c_str());
			obs_data_set_string(program, "status", wireName(status.state));
			obs_data_set_string(program, "reason", status.reason.c_str());
			obs_data_set_int(program, "processId", status.processId);
			// Both fields are left out in every other state, so a client has to look at "status"
			// before reading them.
			if (status.state == ProgramState::Restarting) {
				obs_data_set_int(program, "restart", status.restart);
				obs_data_set_double(program, "secondsToRestart", status.secondsToStart);
			}
			obs_data_array_push_back(programs, program);
		}
	}
	obs_data_set_array(response, "programs", programs);
}

void launchLoadoutRequest(obs_data_t *request, obs_data_t *response)
{
	std::string name;
	// The order matters: optionalString is not reached once acceptable() has refused, so the first
	// error answer stays as it is.
	if (!acceptable(request, response) || !optionalString(request, "loadoutName", name, response))
		return;
	const LaunchSummary summary = launchLoadoutSummarized(name);
	if (!summary.found) {
		// An empty name stands for the current loadout, and the error should say which one was
		// looked for. With no name given and "Show" current but gone, it reads "Loadout 'Show' not
		// found"; with no current loadout either, "No current loadout".
		const std::string used = name.empty() ? Config::instance().currentLoadout : name;
		answerError(response, name.empty() && used.empty() ? std::string("No current loadout")
								   : "Loadout '" + validUtf8(used) + "' not found");
		return;
	}
	// A launch in which programs failed still counts as answered: the failures appear in the
	// "failed" count and "error" is not set.
	obs_data_set_int(response, "started", summary.started);
	obs_data_set_int(response, "alreadyRunning", summary.alreadyRunning);
	obs_data_set_int(response, "failed", summary.failed);
	obs_data_set_int(response, "waiting", summary.waiting);
	obs_data_set_int(response, "disabled", summary.disabled);
}

void quitProgramsRequest(obs_data_t *request, obs_data_t *response)
{
	if (!acceptable(request, response))
		return;
	// Takes no loadout name, and having nothing to close is no error: "closed" is then 0.
	const std::size_t closed = quitLaunchedPrograms();
	obs_data_set_int(response, "closed", static_cast<long long>(closed));
}
