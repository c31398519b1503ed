#pragma once

// The vendor "quickmuster" in obs-websocket: its requests and events.
void startRemoteControl();
void stopRemoteControl();
