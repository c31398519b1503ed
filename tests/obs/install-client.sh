#!/usr/bin/env bash
# install-client.sh FOLDER: obs-websocket-js 5 from the npm registry into FOLDER/node_modules, beside the client
# script that CMake copies there; an install that is already there is kept.
set -euo pipefail
folder=${1:?the folder of the client}

installed=$(node -p 'require(process.argv[1]).version' "$folder/node_modules/obs-websocket-js/package.json" \
	2>/dev/null) || true
if [[ $installed == 5.* ]]; then
	echo "-- obs-websocket-js $installed is installed in $folder"
	exit 0
fi
for tool in node npm; do
	command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (Debian packages nodejs and npm)" >&2; exit 1; }
done
# npm's cache and its logs stay beside the install, not in the home folder.
npm install --prefix "$folder" --cache "$folder/npm-cache" obs-websocket-js@5 --no-audit --no-fund \
	--no-update-notifier
installed=$(node -p 'require(process.argv[1]).version' "$folder/node_modules/obs-websocket-js/package.json")
echo "-- obs-websocket-js $installed installed in $folder"
