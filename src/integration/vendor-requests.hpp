#pragma once

struct obs_data;
typedef struct obs_data obs_data_t;

// The requests of the vendor "quickmuster", on the UI thread: each reads its request data (which may be null) and
// fills the response. A request only ever launches or ends what the user configured: none takes a path, a command or
// arguments. Bad request data gets {"error": "..."} and changes nothing.

void getLoadoutsRequest(obs_data_t *request, obs_data_t *response);
void getStatusRequest(obs_data_t *request, obs_data_t *response);
void launchLoadoutRequest(obs_data_t *request, obs_data_t *response);
void quitProgramsRequest(obs_data_t *request, obs_data_t *response);

// The longest string request data may hold, in bytes.
constexpr unsigned long maximumRequestString = 1024;
