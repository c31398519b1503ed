# The obs layer's host: the OBS whose libobs this build took, its obs program in the bin folder of libobs's prefix.
# On Qt 6 that is the OBS 30.1.2 that scripts/build-obs makes (label obs30), on Qt 5.15 Debian's OBS 29 (label obs).
# Without its host the layer's tests fail with QUICKMUSTER_OBS_MISSING, which says what to provide.
cmake_path(GET libobs_DIR PARENT_PATH libobs_cmake_dir)
find_program(QUICKMUSTER_OBS_HOST obs NO_DEFAULT_PATH NO_CACHE
	HINTS ${libobs_cmake_dir}/../../bin ${libobs_cmake_dir}/../../../bin)
set(QUICKMUSTER_OBS_MISSING "")
if(QUICKMUSTER_QT_VERSION STREQUAL 5)
	set(QUICKMUSTER_OBS_LABEL obs)
else()
	set(QUICKMUSTER_OBS_LABEL obs30)
	if(NOT libobs_VERSION VERSION_EQUAL 30.1.2)
		set(QUICKMUSTER_OBS_MISSING "this build took libobs ${libobs_VERSION} from ${libobs_DIR} instead of OBS \
Studio 30.1.2: configure it with QUICKMUSTER_OBS_PREFIX (the linux preset) or CMAKE_PREFIX_PATH set to what \
scripts/build-obs prints, which builds it from QUICKMUSTER_OBS_SOURCES: OBS's tag 30.1.2 and obs-websocket at commit d2d4bfb3e78cf2b02c8e2f5dda1d805eda8d8f32 as \
two git archive tarballs")
	endif()
endif()
if(NOT QUICKMUSTER_OBS_HOST AND NOT QUICKMUSTER_OBS_MISSING)
	set(QUICKMUSTER_OBS_MISSING "there is no obs program beside libobs ${libobs_VERSION} in ${libobs_DIR}")
endif()
