#pragma once

// The vendor "quickmuster" in obs-websocket: its requests and events.
void startRemoteControl();
// At OBS's exit: requests are answered that OBS is shutting down, and taken back.
void stopRemoteControl();
// At unload: until no request is inside the plug-in any more.
void waitForRemoteRequests();
