#!/usr/bin/env bash
# `cmake --install` lays the module and its data folder out for one user and for the system, and the prefix follows
# the layout unless one was chosen. Usage: install-layout-test.sh SOURCE_DIR BUILD_DIR WORK_DIR
source "$(dirname "$0")/../../scripts/lib/obs-session.sh"
source_dir=$1 build_dir=$2 QM_WORK=$3
work=$QM_WORK
qm_session
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# installed PREFIX: the files under PREFIX, one a line, relative to it.
installed() {
	(cd "$1" && find . -type f | sed 's|^\./||' | sort)
}

# install_into PREFIX [--component NAME]: cmake --install of this build into PREFIX.
install_into() {
	local prefix=$1
	shift
	timeout 60 cmake --install "$build_dir" --prefix "$prefix" "$@" >"$prefix.out" || qm_fail "install $* failed"
}

# The module and the data folder of each layout, as OBS looks for them.
declare -A layout_file=([user]="bin/64bit/quickmuster.so" [system]="lib/$multiarch/obs-plugins/quickmuster.so")
declare -A layout_data=([user]="data" [system]="share/obs/obs-plugins/quickmuster")
layout_files() {
	printf '%s\n' "${layout_file[$1]}" "${layout_data[$1]}/manifest.json" "${layout_data[$1]}/locale/en-US.ini" | sort
}

# The manifest that OBS 32's Plugin Manager reads: exactly these keys and values.
check_manifest() {
	/usr/bin/python3 - "$1" <<-'PYTHON' || qm_fail "$1 is not the manifest expected"
		import json, sys
		wanted = {
		    "display_name": "Quickmuster", "id": "quickmuster", "name": "quickmuster", "version": "2.1.0",
		    "os_arch": "linux-x86_64",
		    "description": "Quickmuster is a plug-in for OBS Studio that starts your set of programs together with OBS"
		    " \u2014 chat bots, overlays, sound tools, scripts, documents \u2014 and ends the programs it started when"
		    " you ask it to.",
		    "urls": {"website": "https://quickmuster.org"}, "has_icon": False, "has_banner": False,
		}
		with open(sys.argv[1], encoding="utf-8") as file:
		    found = json.load(file)
		for key in sorted(set(wanted) | set(found)):
		    if found.get(key, "(missing)") != wanted.get(key, "(none)"):
		        print(f"{key}: {found.get(key, '(missing)')!r}, expected {wanted.get(key, '(no such key)')!r}")
		sys.exit(found != wanted)
	PYTHON
}

for layout in user system; do
	install_into "$work/$layout" --component "$layout"
	[ "$(installed "$work/$layout")" = "$(layout_files "$layout")" ] ||
		qm_fail "$layout install gave: $(installed "$work/$layout" | paste -sd ' ')"
	cmp -s "$build_dir/src/quickmuster.so" "$work/$layout/${layout_file[$layout]}" || qm_fail "the $layout copy differs"
	check_manifest "$work/$layout/${layout_data[$layout]}/manifest.json"
	cmp -s "$source_dir/data/locale/en-US.ini" "$work/$layout/${layout_data[$layout]}/locale/en-US.ini" ||
		qm_fail "the $layout copy of en-US.ini differs"
done

# Without a component, only the layout this build chose.
chosen=$(sed -n 's/^QUICKMUSTER_INSTALL_LAYOUT:STRING=//p' "$build_dir/CMakeCache.txt")
install_into "$work/default"
[ "$(installed "$work/default")" = "$(layout_files "$chosen")" ] ||
	qm_fail "plain install with the $chosen layout gave: $(installed "$work/default" | paste -sd ' ')"

# The default prefixes, worked out at configure time: reconfigures of one scratch build with a private HOME.
# prefix_after WANTED [ENV=VALUE...] -- [CMAKE ARGUMENTS...]
prefix_after() {
	local wanted=$1 environment=()
	shift
	while [ "$1" != -- ]; do
		environment+=("$1")
		shift
	done
	shift
	env -u XDG_CONFIG_HOME HOME="$work/home" "${environment[@]}" timeout 120 cmake -S "$source_dir" \
		-B "$work/configure" -G Ninja -DQUICKMUSTER_TESTS=OFF "$@" >"$work/configure.out" 2>&1 ||
		qm_fail "configure $* failed: $(tail -n 5 "$work/configure.out")"
	local prefix
	prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$work/configure/CMakeCache.txt")
	[ "$prefix" = "$wanted" ] || qm_fail "after configure $*, the prefix is $prefix instead of $wanted"
}
prefix_after "$work/home/.config/obs-studio/plugins/quickmuster" --
prefix_after /usr -- -DQUICKMUSTER_INSTALL_LAYOUT=system
prefix_after "$work/xdg/obs-studio/plugins/quickmuster" XDG_CONFIG_HOME="$work/xdg" -- -DQUICKMUSTER_INSTALL_LAYOUT=user
prefix_after "$work/chosen" -- -DCMAKE_INSTALL_PREFIX="$work/chosen" -DQUICKMUSTER_INSTALL_LAYOUT=system
prefix_after "$work/chosen" -- -DQUICKMUSTER_INSTALL_LAYOUT=user

if cmake -S "$source_dir" -B "$work/configure" -DQUICKMUSTER_INSTALL_LAYOUT=both >"$work/configure.out" 2>&1; then
	qm_fail "an unknown layout was accepted"
fi
grep -q "QUICKMUSTER_INSTALL_LAYOUT must be user or system" "$work/configure.out" || qm_fail "no message for a bad layout"
echo "passed"
