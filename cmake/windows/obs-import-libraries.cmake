# Writes FOLDER/<name>.def and FOLDER/lib<name>.dll.a for each OBS DLL the objects call into, holding the functions that the listed objects
# and archives leave undefined and that the Linux build of the same library defines. Run with cmake -P and
#   NM, DLLTOOL   the MinGW-w64 tools (nm reads the ELF libraries as well)
#   INPUTS        a file listing the objects and archives, one a line
#   FOLDER        where the files go
#   LIBRARIES     name=ELF pairs, comma-separated: obs=<OBS prefix>/lib/libobs.so.0,...
cmake_minimum_required(VERSION 3.25)

function(symbol_names out)
	execute_process(COMMAND ${NM} -P ${ARGN} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
	string(REGEX MATCHALL "(^|\n)[^ \n]+ [A-Za-z]" lines "${listing}")
	set(names)
	foreach(line IN LISTS lines)
		string(REGEX REPLACE "^\n?([^ ]+) [A-Za-z]$" "\\1" name "${line}")
		list(APPEND names ${name})
	endforeach()
	set(${out} ${names} PARENT_SCOPE)
endfunction()

file(STRINGS ${INPUTS} inputs)
symbol_names(undefined --undefined-only ${inputs})
list(TRANSFORM undefined REPLACE "^__imp_" "")
list(REMOVE_DUPLICATES undefined)

string(REPLACE "," ";" libraries "${LIBRARIES}")
# dlltool leaves an empty temporary file behind for each assembler run: in the build tree, not in /tmp.
set(temporary ${FOLDER}/tmp)
file(REMOVE_RECURSE ${temporary})
file(MAKE_DIRECTORY ${temporary})
set(ENV{TMPDIR} ${temporary})
foreach(entry IN LISTS libraries)
	string(REGEX REPLACE "=.*" "" name "${entry}")
	string(REGEX REPLACE "^[^=]*=" "" elf "${entry}")
	symbol_names(defined -D --defined-only ${elf})
	set(exports ${undefined})
	# C names only: C++ ones are Qt's and the C++ library's.
	list(FILTER exports INCLUDE REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
	list(FILTER exports EXCLUDE REGEX "^_Z")
	set(used)
	foreach(symbol IN LISTS exports)
		if(symbol IN_LIST defined)
			list(APPEND used ${symbol})
		endif()
	endforeach()
	# A library the objects do not call into is not made, and so cannot be linked by mistake.
	if(NOT used)
		continue()
	endif()
	list(SORT used)
	list(JOIN used "\n\t" body)
	set(def ${FOLDER}/${name}.def)
	file(WRITE ${def}.new "LIBRARY ${name}.dll\nEXPORTS\n\t${body}\n")
	file(COPY_FILE ${def}.new ${def} ONLY_IF_DIFFERENT)
	file(REMOVE ${def}.new)
	execute_process(COMMAND ${DLLTOOL} --input-def ${def} --dllname ${name}.dll --output-lib ${FOLDER}/lib${name}.dll.a
		COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE ${temporary})
