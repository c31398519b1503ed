#!/usr/bin/env bash
# The module's dynamic symbol table defines exactly its four entry points: no locale entry points, nothing of Qt or
# the C++ library. Usage: module-exports-test.sh MODULE
set -euo pipefail
exports=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' obs_module_load obs_module_set_pointer obs_module_unload obs_module_ver)
if [ "$exports" != "$expected" ]; then
	echo "$(basename "$1") defines:" $exports >&2
	echo "expected exactly:" $expected >&2
	exit 1
fi
echo "passed: $(basename "$1") defines" $exports
