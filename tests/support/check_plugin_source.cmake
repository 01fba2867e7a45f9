# Runs one of the build's checks of the plugin folder's sources on one file, for the tests
# (cmake -P):
#   -DCHECK=svg|svg-white|png  -DFILE=<image>  -DSIZE=<units or pixels>
#   -DCHECK=actions  -DFILE=<a table of actions, in place of plugin/actions.json>
#       -DOUTPUT=<a folder for the language files>
#   -DPROJECT_SOURCE_DIR=<the folder errors name images from; for actions, the project's>
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/PluginFolder.cmake")
if(CHECK STREQUAL "svg")
    _corvane_check_svg("${FILE}" ${SIZE})
elseif(CHECK STREQUAL "svg-white")
    _corvane_check_svg("${FILE}" ${SIZE} MONOCHROME)
elseif(CHECK STREQUAL "png")
    _corvane_check_png("${FILE}" ${SIZE})
elseif(CHECK STREQUAL "actions")
    # FILE stands for the remote's table, and is named so in messages.
    set(CORVANE_PLUGIN_SOURCE "${PROJECT_SOURCE_DIR}/plugin")
    set(CORVANE_ACTIONS_SHOWN plugin/actions.json)
    file(READ "${FILE}" CORVANE_ACTIONS_JSON)
    _corvane_check_actions()
    foreach(language IN LISTS CORVANE_LANGUAGES)
        _corvane_write_language("${OUTPUT}" "${language}")
    endforeach()
else()
    message(FATAL_ERROR "CHECK is svg, svg-white, png or actions")
endif()
