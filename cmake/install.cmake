# Where `cmake --install` puts the module and its data folder, chosen by QUICKMUSTER_INSTALL_LAYOUT:
#   user    for one user, as OBS looks for per-user plug-ins: <prefix>/bin/64bit/quickmuster.so and <prefix>/data/, the
#           prefix defaulting to ~/.config/obs-studio/plugins/quickmuster (on Windows
#           %ProgramData%/obs-studio/plugins/quickmuster, the folder OBS 30 to 32 read).
#   system  into OBS's own module folder: <prefix>/lib/<multiarch>/obs-plugins/quickmuster.so and
#           <prefix>/share/obs/obs-plugins/quickmuster/ with the prefix /usr, where the distribution's libobs looks (on
#           Windows <OBS folder>/obs-plugins/64bit/quickmuster.dll and <OBS folder>/data/obs-plugins/quickmuster/).
# Each layout is an install component; the one not chosen installs only when asked by name (--component), which is
# how the Debian package takes the system layout whatever this build's choice.
set(QUICKMUSTER_INSTALL_LAYOUT user CACHE STRING
	"Install the module for one user (user) or into OBS's module folder (system)")
set_property(CACHE QUICKMUSTER_INSTALL_LAYOUT PROPERTY STRINGS user system)
if(NOT QUICKMUSTER_INSTALL_LAYOUT MATCHES "^(user|system)$")
	message(FATAL_ERROR "QUICKMUSTER_INSTALL_LAYOUT must be user or system, not '${QUICKMUSTER_INSTALL_LAYOUT}'")
endif()

if(WIN32)
	set(QUICKMUSTER_SYSTEM_MODULE_DIR obs-plugins/64bit)
	set(QUICKMUSTER_SYSTEM_DATA_DIR data/obs-plugins/quickmuster)
	set(QUICKMUSTER_OS_ARCH windows-x64)
	set(userPrefix "$ENV{ProgramData}/obs-studio/plugins/quickmuster")
	set(systemPrefix "$ENV{ProgramFiles}/obs-studio")
else()
	if(CMAKE_LIBRARY_ARCHITECTURE)
		set(QUICKMUSTER_SYSTEM_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/obs-plugins)
	else()
		set(QUICKMUSTER_SYSTEM_MODULE_DIR lib/obs-plugins)
	endif()
	if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
		set(userPrefix "$ENV{XDG_CONFIG_HOME}/obs-studio/plugins/quickmuster")
	else()
		set(userPrefix "$ENV{HOME}/.config/obs-studio/plugins/quickmuster")
	endif()
	set(QUICKMUSTER_SYSTEM_DATA_DIR share/obs/obs-plugins/quickmuster)
	set(QUICKMUSTER_OS_ARCH linux-${CMAKE_SYSTEM_PROCESSOR})
	set(systemPrefix /usr)
endif()
file(TO_CMAKE_PATH "${userPrefix}" userPrefix)
file(TO_CMAKE_PATH "${systemPrefix}" systemPrefix)

# A prefix the user chose stays; one this file chose follows the layout when it changes.
if(QUICKMUSTER_INSTALL_LAYOUT STREQUAL "user")
	set(layoutPrefix "${userPrefix}")
else()
	set(layoutPrefix "${systemPrefix}")
endif()
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL QUICKMUSTER_CHOSEN_PREFIX)
	set(CMAKE_INSTALL_PREFIX "${layoutPrefix}" CACHE PATH "Install path prefix" FORCE)
	set(QUICKMUSTER_CHOSEN_PREFIX "${layoutPrefix}" CACHE INTERNAL "The install prefix that the layout chose")
endif()

if(QUICKMUSTER_INSTALL_LAYOUT STREQUAL "user")
	set(userOnlyOnRequest)
	set(systemOnlyOnRequest EXCLUDE_FROM_ALL)
else()
	set(userOnlyOnRequest EXCLUDE_FROM_ALL)
	set(systemOnlyOnRequest)
endif()
install(TARGETS quickmuster
	LIBRARY DESTINATION bin/64bit COMPONENT user ${userOnlyOnRequest}
	RUNTIME DESTINATION bin/64bit COMPONENT user ${userOnlyOnRequest})
install(TARGETS quickmuster
	LIBRARY DESTINATION ${QUICKMUSTER_SYSTEM_MODULE_DIR} COMPONENT system ${systemOnlyOnRequest}
	RUNTIME DESTINATION ${QUICKMUSTER_SYSTEM_MODULE_DIR} COMPONENT system ${systemOnlyOnRequest})

# OBS 32's Plugin Manager reads manifest.json in the data folder; older OBS leaves it alone.
configure_file(${PROJECT_SOURCE_DIR}/data/manifest.json.in ${CMAKE_BINARY_DIR}/data/manifest.json @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/manifest.json DESTINATION data COMPONENT user ${userOnlyOnRequest})
install(FILES ${CMAKE_BINARY_DIR}/data/manifest.json DESTINATION ${QUICKMUSTER_SYSTEM_DATA_DIR} COMPONENT system
	${systemOnlyOnRequest})
# The texts of the windows: OBS's locale over en-US.ini, read from the data folder at load.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/locale DESTINATION data COMPONENT user ${userOnlyOnRequest})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/locale DESTINATION ${QUICKMUSTER_SYSTEM_DATA_DIR} COMPONENT system
	${systemOnlyOnRequest})
