# The Debian packages that building OBS Studio 30.1.2 from its sources needs beyond the rest of the test suite
# (sourced by install-deps, which installs them, and by build-obs, whose cache key holds their versions).
obs_build_packages=(
	libjansson-dev libx11-xcb-dev libxcb-xinput-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-shm0-dev
	libxcb-xinerama0-dev libxcb-composite0-dev libglib2.0-dev libavcodec-dev libavformat-dev libavutil-dev
	libswscale-dev libswresample-dev libavdevice-dev libavfilter-dev libcurl4-openssl-dev libx264-dev libva-dev
	libpci-dev libmbedtls-dev qt6-base-private-dev qt6-svg-dev libwebsocketpp-dev libasio-dev nlohmann-json3-dev
	libqrcodegencpp-dev
)
