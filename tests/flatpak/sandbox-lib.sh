# The Flatpak host path's test rig (sourced): a private D-Bus session bus with the host's real session helper
# (flatpak-session-helper) on it, and a sandbox made by bwrap as Flatpak makes one: a pid namespace of its own and
# its own /proc, /.flatpak-info, the session bus at /run/flatpak/bus, /usr and /etc read-only (at /run/host too, as
# --filesystem=host shows the host's; /usr/bin/yes is missing from the sandbox's own /usr, as a runtime lacks most of
# the host's programs), and the test's folders bound in at their own paths. Whatever the helper started
# on the host is ended on exit.
#
# FP_WORK: the rig's scratch folder, made by the caller; the bus socket and the helper's runtime folder live there.

fp_bus_names_helper() {
	dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
		org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Flatpak 2>/dev/null | grep -q true
}

# fp_wait SECONDS WHAT COMMAND...
fp_wait() {
	local deadline=$((SECONDS + $1)) what=$2
	shift 2
	until "$@"; do
		if [ $SECONDS -ge "$deadline" ]; then
			echo "FAIL: no $what within the time" >&2
			return 1
		fi
		sleep 0.05
	done
}

# The bus, and the helper on it; DBUS_SESSION_BUS_ADDRESS is the bus as the host sees it. Every process the helper
# starts inherits FP_HOST_MARK from it, by which fp_end_host finds them, orphans too, and finds the programs a case puts
# in $FP_WORK/host-bin before the host's own.
fp_start_host() {
	mkdir -p "$FP_WORK/helper-runtime"
	chmod 0700 "$FP_WORK/helper-runtime"
	cat >"$FP_WORK/bus.conf" <<-CONF
		<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
		 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
		<busconfig>
		  <type>session</type>
		  <listen>unix:path=$FP_WORK/bus</listen>
		  <policy context="default">
		    <allow send_destination="*" eavesdrop="true"/>
		    <allow eavesdrop="true"/>
		    <allow own="*"/>
		  </policy>
		</busconfig>
	CONF
	dbus-daemon --config-file="$FP_WORK/bus.conf" --nofork --nopidfile >"$FP_WORK/bus.out" 2>&1 &
	FP_BUS_PID=$!
	export DBUS_SESSION_BUS_ADDRESS=unix:path=$FP_WORK/bus
	fp_wait 60 "bus socket" test -S "$FP_WORK/bus"
	FP_HOST_MARK=$FP_WORK XDG_RUNTIME_DIR=$FP_WORK/helper-runtime PATH=$FP_WORK/host-bin:$PATH \
		/usr/libexec/flatpak-session-helper >"$FP_WORK/helper.out" 2>&1 &
	FP_HELPER_PID=$!
	fp_wait 60 "org.freedesktop.Flatpak on the bus" fp_bus_names_helper
}

# The host processes that the helper started, and theirs, by the mark in their environment.
fp_host_started() {
	local environ pid
	for environ in /proc/[0-9]*/environ; do
		pid=${environ#/proc/}
		pid=${pid%/environ}
		[ "$pid" != "$FP_HELPER_PID" ] || continue
		if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "FP_HOST_MARK=$FP_WORK"; then
			echo "$pid"
		fi
	done
}

fp_end_host() {
	local pid
	for pid in $(fp_host_started); do
		kill -KILL "$pid" 2>/dev/null || true
	done
	for pid in ${FP_HELPER_PID:-} ${FP_BUS_PID:-}; do
		kill -TERM "$pid" 2>/dev/null || true
		wait "$pid" 2>/dev/null || true
	done
}

# fp_sandbox ARGUMENTS... -- COMMAND...: bwrap's own arguments (more folders, --setenv), then the command to run
# inside. /.flatpak-info names OBS's application, as in OBS's Flatpak.
# Prints why bwrap cannot make the test sandbox here, and is false when it can: where the kernel lets no ordinary
# user make namespaces (a chroot, many containers), only root gets one.
fp_why_no_sandbox() {
	local why
	why=$(bwrap --unshare-pid --ro-bind / / true 2>&1) && return 1
	echo "bwrap cannot make a sandbox here: ${why:-it failed without a reason}"
}

fp_sandbox() {
	local uid
	uid=$(id -u)
	printf '[Application]\nname=com.obsproject.Studio\nruntime=runtime/org.kde.Platform/x86_64/6.8\n' \
		>"$FP_WORK/flatpak-info"
	bwrap --unshare-pid --die-with-parent \
		--ro-bind /usr /usr --symlink usr/bin /bin --symlink usr/sbin /sbin --symlink usr/lib /lib \
		--symlink usr/lib64 /lib64 --ro-bind /etc /etc \
		--ro-bind /usr /run/host/usr --ro-bind /etc /run/host/etc --ro-bind /dev/null /usr/bin/yes \
		--proc /proc --dev /dev --tmpfs /tmp --ro-bind /sys /sys \
		--ro-bind "$FP_WORK/flatpak-info" /.flatpak-info \
		--bind "$FP_WORK/bus" /run/flatpak/bus \
		--perms 0700 --dir "/run/user/$uid" \
		--setenv DBUS_SESSION_BUS_ADDRESS unix:path=/run/flatpak/bus \
		--setenv XDG_RUNTIME_DIR "/run/user/$uid" \
		"$@"
}
