# What `cmake --install BUILD --component plumbing --prefix PREFIX` installs for a plugin of
# one's own, found with find_package(corvane-remote): the plumbing's library (corvane::plumbing)
# and headers, and corvane_add_plugin_folder() with what it reads. The component is left out of
# a plain `cmake --install`, which installs the remote's plugin folder alone, into a host's
# plugins folder. A cross build installs none of it: its third-party headers are links in its
# build folder.

set(package "lib/cmake/corvane-remote")
set_target_properties(corvane_plumbing PROPERTIES EXPORT_NAME plumbing)
set_target_properties(corvane_websocket PROPERTIES EXPORT_NAME websocket)
set(component COMPONENT plumbing EXCLUDE_FROM_ALL)
install(TARGETS corvane_plumbing corvane_websocket EXPORT corvane-remote
        ARCHIVE DESTINATION lib ${component})
# The plumbing's headers: everything in src/ but the remote's own.
install(DIRECTORY src/ DESTINATION include/corvane-remote ${component} FILES_MATCHING
        PATTERN "*.h" PATTERN remote EXCLUDE PATTERN CorvaneRemotePlugin.h EXCLUDE)
install(EXPORT corvane-remote NAMESPACE corvane:: FILE corvane-remote-targets.cmake
        DESTINATION "${package}" ${component})

include(CMakePackageConfigHelpers)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/corvane-remote-config-version.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES cmake/corvane-remote-config.cmake
              "${PROJECT_BINARY_DIR}/corvane-remote-config-version.cmake"
              cmake/PluginFolder.cmake cmake/PluginImages.cmake cmake/MacMinimum.cmake
              cmake/SplitDebugInfo.cmake
        DESTINATION "${package}" ${component})
install(DIRECTORY cmake/plugin DESTINATION "${package}" ${component})
