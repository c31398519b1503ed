# Most of a preset's build is the test programs, and most of theirs is parsing GoogleTest's and Qt's headers again in
# every file: each program parses its common ones once.
if(TARGET quickmuster-ui-tests)
	target_precompile_headers(quickmuster-ui-tests PRIVATE <gtest/gtest.h> <QApplication> <QWidget> <QLabel> <QFile> <QString>)
endif()
foreach(target quickmuster-unit-tests quickmuster-system-tests quickmuster-host-tests)
	if(TARGET ${target})
		target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <QFile> <QDir> <QString> <string> <vector>)
	endif()
endforeach()
