#pragma once

// The vendor "quickmuster" in obs-websocket: its requests and events.
void startRemoteControl();
// At OBS's exit: requests are answered that OBS is shutting down, and taken back.
void stopRemoteControl();
// Requests are answered that OBS is shutting down; safe on any thread and inside a signal handler.
void refuseRemoteRequests();
// At unload, when the exit came too late to take the requests back: obs-websocket is gone, and nothing is asked of it.
void abandonRemoteControl();
// At unload: until no request is inside the plug-in any more.
void waitForRemoteRequests();
