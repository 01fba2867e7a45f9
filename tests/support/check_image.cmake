# Runs one of the build's image checks on one file, for the tests (cmake -P):
#   -DCHECK=svg|svg-white|png  -DFILE=<image>  -DSIZE=<units or pixels>
#   -DPROJECT_SOURCE_DIR=<the folder errors name files from>
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/PluginImages.cmake")
if(CHECK STREQUAL "svg")
    _corvane_check_svg("${FILE}" ${SIZE})
elseif(CHECK STREQUAL "svg-white")
    _corvane_check_svg("${FILE}" ${SIZE} MONOCHROME)
elseif(CHECK STREQUAL "png")
    _corvane_check_png("${FILE}" ${SIZE})
else()
    message(FATAL_ERROR "CHECK is svg, svg-white or png")
endif()
