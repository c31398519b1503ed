# Lays the module out the way OBS looks for a per-user plug-in: <prefix>/bin/64bit/quickmuster.so.
install(TARGETS quickmuster LIBRARY DESTINATION bin/64bit RUNTIME DESTINATION bin/64bit)
