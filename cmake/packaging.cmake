# A Debian package of the module for the distribution's OBS Studio: the system layout of install.cmake under /usr.
# dpkg-shlibdeps adds the libraries the module links (libobs0, the Qt packages of this build, libc6, libstdc++6).
# OBS itself is named with the versions that run on this build's Qt, because a module on another Qt than OBS's aborts
# OBS at its first widget: Debian's OBS runs on Qt 5.15 up to 29 and on Qt 6 from 30, when OBS left Qt 5 behind.
# Build it with `cpack` in the build folder; for Debian 12's OBS 29 that is the Qt 5 build (the linux-qt5 preset).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quickmuster)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QUICKMUSTER_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OBS Studio plug-in that starts your programs with OBS and ends them again")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL system)
set(CPACK_DEBIAN_SYSTEM_PACKAGE_NAME obs-quickmuster)
set(CPACK_DEBIAN_SYSTEM_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_SYSTEM_DESCRIPTION "Quickmuster starts a chosen set of programs (a loadout) together with OBS Studio:
chat bots, overlays, sound tools, scripts, documents. It ends the programs it
started when asked. Tools > Quickmuster edits the loadouts.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUICKMUSTER_VENDOR} <developers@quickmuster.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUICKMUSTER_QT_VERSION EQUAL 5)
	set(CPACK_DEBIAN_PACKAGE_DEPENDS "obs-studio (>= ${libobs_VERSION_MAJOR}), obs-studio (<< 30)")
elseif(libobs_VERSION_MAJOR LESS 30)
	set(CPACK_DEBIAN_PACKAGE_DEPENDS "obs-studio (>= 30)")
else()
	set(CPACK_DEBIAN_PACKAGE_DEPENDS "obs-studio (>= ${libobs_VERSION_MAJOR})")
endif()

include(CPack)
