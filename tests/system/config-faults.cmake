# Faults injected into the configuration file for real: full and read-only file systems, and saves killed mid-way.
# Included from this folder's CMakeLists.txt.
add_executable(quickmuster-config-fault-tests
	${CMAKE_CURRENT_LIST_DIR}/config-save-fault-test.cpp
	${CMAKE_CURRENT_LIST_DIR}/config-kill-test.cpp)
target_link_libraries(quickmuster-config-fault-tests PRIVATE quickmuster-config quickmuster-test-log GTest::gtest_main)

# The mounting tests stand apart, so that a machine which forbids mounting shows them as skipped, not passed.
add_test(NAME config-save-faults COMMAND quickmuster-config-fault-tests --gtest_filter=FullFileSystem.*)
add_test(NAME config-killed-saves COMMAND quickmuster-config-fault-tests --gtest_filter=KilledWhileSaving.*)
set_tests_properties(config-save-faults config-killed-saves PROPERTIES LABELS system TIMEOUT 120)
set_tests_properties(config-save-faults PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
