# The whole module as quickmuster.dll, cross-built with MinGW-w64 for the win32-dll test layer, which loads it into
# OBS's own MSVC-built libobs under Wine. Qt is a MinGW build of Debian's qt6-base source, made once and cached outside
# the checkout by scripts/build-mingw-qt; libobs is OBS 30.1.2's headers (those scripts/build-obs installs) and import
# libraries of OBS's DLLs. In a real OBS
# this DLL would bind to OBS's MSVC Qt and crash, so it is a test artefact only: never installed or packaged.

execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-mingw-qt
	OUTPUT_VARIABLE QUICKMUSTER_MINGW_QT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# A changed script or a cache removed since makes the next build configure anew, and so build Qt again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
	${PROJECT_SOURCE_DIR}/scripts/build-mingw-qt ${QUICKMUSTER_MINGW_QT}/quickmuster-complete)
list(APPEND CMAKE_FIND_ROOT_PATH ${QUICKMUSTER_MINGW_QT})
list(APPEND CMAKE_PREFIX_PATH ${QUICKMUSTER_MINGW_QT})
# moc, rcc and uic are Debian's, of the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

# Only C functions cross the boundary to libobs, so the headers of OBS 30.1.2, the oldest OBS the module is built for,
# describe the newer DLLs correctly; its Linux libraries list the functions that the import libraries may hold.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-obs
	OUTPUT_VARIABLE QUICKMUSTER_OBS OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
	${PROJECT_SOURCE_DIR}/scripts/build-obs ${QUICKMUSTER_OBS}/quickmuster-complete)
set(QUICKMUSTER_OBS_HEADERS ${QUICKMUSTER_OBS}/include/obs)
# Outside MSVC they take SSE from SIMDe (Debian's libsimde-dev, which libobs-dev depends on), seen through a folder of
# its own so that no other Linux header shadows MinGW's.
find_path(QUICKMUSTER_SIMDE_HEADERS simde/x86/sse2.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/simde-headers)
file(CREATE_LINK ${QUICKMUSTER_SIMDE_HEADERS}/simde ${CMAKE_BINARY_DIR}/simde-headers/simde SYMBOLIC)
set(QUICKMUSTER_ELF_LIBOBS ${QUICKMUSTER_OBS}/lib/libobs.so.0)
set(QUICKMUSTER_ELF_FRONTEND_API ${QUICKMUSTER_OBS}/lib/libobs-frontend-api.so.0)
find_program(QUICKMUSTER_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)

# -l rather than a file, so the import libraries may be made just before each link (below), and so they follow on the
# link line every static library that calls into them.
add_library(OBS::libobs INTERFACE IMPORTED)
set_target_properties(OBS::libobs PROPERTIES
	INTERFACE_INCLUDE_DIRECTORIES "${QUICKMUSTER_OBS_HEADERS};${CMAKE_BINARY_DIR}/simde-headers"
	INTERFACE_LINK_LIBRARIES -lobs)
add_library(OBS::obs-frontend-api INTERFACE IMPORTED)
set_target_properties(OBS::obs-frontend-api PROPERTIES INTERFACE_LINK_LIBRARIES "-lobs-frontend-api;OBS::libobs")

# The objects and static libraries that go into the target's link, its own and those of the project's libraries it
# links, at any depth; Qt's and OBS's imported targets hold none of the project's code.
function(quickmuster_collect_link_inputs target out)
	set(inputs ${${out}})
	get_target_property(type ${target} TYPE)
	if(type STREQUAL "STATIC_LIBRARY")
		list(APPEND inputs $<TARGET_FILE:${target}>)
	else()
		list(APPEND inputs $<TARGET_OBJECTS:${target}>)
	endif()
	get_target_property(libraries ${target} LINK_LIBRARIES)
	foreach(library IN LISTS libraries)
		string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
		if(NOT TARGET ${library})
			continue()
		endif()
		get_target_property(imported ${library} IMPORTED)
		get_target_property(aliased ${library} ALIASED_TARGET)
		if(aliased)
			set(library ${aliased})
		endif()
		if(imported OR "$<TARGET_FILE:${library}>" IN_LIST inputs OR "$<TARGET_OBJECTS:${library}>" IN_LIST inputs)
			continue()
		endif()
		quickmuster_collect_link_inputs(${library} inputs)
	endforeach()
	set(${out} ${inputs} PARENT_SCOPE)
endfunction()

# Gives the target import libraries of obs.dll and obs-frontend-api.dll that hold exactly the functions its objects
# leave undefined, made from their .def files just before it links; call it once the target's libraries are linked.
function(quickmuster_link_obs_import_libraries target)
	set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-obs-imports)
	set(inputs)
	quickmuster_collect_link_inputs(${target} inputs)
	file(GENERATE OUTPUT ${folder}/link-inputs.txt CONTENT "$<JOIN:${inputs},\n>\n")
	add_custom_command(TARGET ${target} PRE_LINK
		COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${QUICKMUSTER_DLLTOOL}
			-DINPUTS=${folder}/link-inputs.txt -DFOLDER=${folder}
			"-DLIBRARIES=obs=${QUICKMUSTER_ELF_LIBOBS},obs-frontend-api=${QUICKMUSTER_ELF_FRONTEND_API}"
			-P ${PROJECT_SOURCE_DIR}/cmake/windows/obs-import-libraries.cmake
		VERBATIM)
	target_link_directories(${target} PRIVATE ${folder})
endfunction()
