# A plugin folder's images, made from the SVG sources in the plugin's images/ folder when the
# build is configured, and each held to the size and format the host asks for:
#   images/plugin.png, plugin@2x.png     the plugin's icon: PNG, 256 and 512 pixels square
#   images/category.svg                   the category icon: SVG, 28 square, white strokes
#   images/actions/NAME.svg               each action's icon in the action list: SVG, 20 square,
#                                         white strokes on nothing
#   images/keys/NAME.png, NAME@2x.png     each action's image on the key: PNG, 72 and 144,
#                                         its action icon on the plugin's images/key.svg.in, or
#                                         on cmake/plugin/key.svg.in when it has none
# and plugin-images.png in the build folder: all of them as a user sees them (docs/).

find_program(CORVANE_RSVG_CONVERT rsvg-convert)
if(NOT CORVANE_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert not found: it makes the plugin's images. Install the "
                        "Debian package librsvg2-bin (scripts/demo.sh and scripts/test.sh do).")
endif()

# Stops the configuration with what is wrong with the image `file`: the further arguments.
function(_corvane_image_error file)
    file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${file}")
    string(CONCAT text ${ARGN})
    message(FATAL_ERROR "${shown}: ${text}")
endfunction()

# Checks that the SVG `file` is `size` units square: its width, height and view box. With
# MONOCHROME, also that it draws in white only (every fill and stroke white or none).
function(_corvane_check_svg file size)
    cmake_parse_arguments(ARG "MONOCHROME" "" "" ${ARGN})
    file(READ "${file}" text)
    string(REGEX MATCH "<svg[^>]*>" root "${text}")
    set(expected "width=\"${size}\" height=\"${size}\" viewBox=\"0 0 ${size} ${size}\"")
    foreach(attribute "width=\"${size}\"" "height=\"${size}\"" "viewBox=\"0 0 ${size} ${size}\"")
        string(FIND "${root}" " ${attribute}" at)
        if(at EQUAL -1)
            _corvane_image_error("${file}" "an SVG of ${size} units square needs ${expected}")
        endif()
    endforeach()
    if(ARG_MONOCHROME)
        string(REGEX MATCHALL "(fill|stroke)=\"[^\"]*\"|style=" paints "${text}")
        foreach(paint IN LISTS paints)
            if(NOT paint MATCHES "^(fill|stroke)=\"(none|white|#fff|#ffffff|#FFFFFF)\"$")
                _corvane_image_error("${file}" "draws with ${paint}: the host asks for white "
                                               "strokes on a transparent background")
            endif()
        endforeach()
    endif()
endfunction()

# Checks that `file` is a PNG image of `size` pixels square, from its header.
function(_corvane_check_png file size)
    file(READ "${file}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 24 8 chunk)
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452")
        _corvane_image_error("${file}" "is no PNG image")
    endif()
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT width EQUAL size OR NOT height EQUAL size)
        _corvane_image_error("${file}" "is ${width}×${height} pixels, not ${size}×${size}")
    endif()
endfunction()

# Draws the SVG `source` as the PNG `png`, `size` pixels square, and checks the result. A PNG
# newer than its source stays: configuring again draws only what changed.
function(_corvane_rasterize source png size)
    if(EXISTS "${png}" AND NOT "${source}" IS_NEWER_THAN "${png}")
        _corvane_check_png("${png}" ${size})
        return()
    endif()
    get_filename_component(folder "${png}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND "${CORVANE_RSVG_CONVERT}" --width ${size} --height ${size}
                            --output "${png}" "${source}"
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        _corvane_image_error("${source}" "rsvg-convert failed: ${error}")
    endif()
    _corvane_check_png("${png}" ${size})
endfunction()

# Draws the SVG `source` as the PNG `image` of the plugin folder `folder` (a path below it),
# `size` pixels square. The drawings are kept in the build folder, where they outlive the plugin
# folder's images, which are made anew each time.
function(_corvane_place_png source folder image size)
    set(drawn "${CMAKE_CURRENT_BINARY_DIR}/drawn-images/${image}")
    _corvane_rasterize("${source}" "${drawn}" ${size})
    configure_file("${drawn}" "${folder}/${image}" COPYONLY)
endfunction()

# The drawing inside an action icon's root element, for its key image.
function(_corvane_svg_content out file)
    file(READ "${file}" text)
    string(REGEX REPLACE "^.*<svg[^>]*>(.*)</svg>.*$" "\\1" content "${text}")
    set(${out} "${content}" PARENT_SCOPE)
endfunction()

# plugin-images.png in the build folder: the images of the plugin folder `folder` as a user sees
# them, drawn from the folder itself at twice the host's size: the plugin's icon in the
# preferences, the category and action icons in the action list, each action's key.
function(_corvane_image_sheet folder names)
    file(RELATIVE_PATH images "${CMAKE_CURRENT_BINARY_DIR}" "${folder}/images")
    set(keyStep 84)
    list(LENGTH names count)
    math(EXPR width "24 + ${count} * ${keyStep} - 12 + 24")
    math(EXPR panelWidth "${count} * 40 + 32")
    # A plugin of few actions is as wide as its icon and action list.
    math(EXPR panelEnd "176 + ${panelWidth} + 24")
    if(panelEnd GREATER width)
        set(width ${panelEnd})
    endif()
    string(CONCAT sheet
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"${width}\" height=\"272\">\n"
        "  <rect width=\"${width}\" height=\"272\" fill=\"#1a1a1a\"/>\n"
        "  <image x=\"24\" y=\"24\" width=\"128\" height=\"128\" href=\"${images}/plugin@2x.png\"/>\n"
        "  <rect x=\"176\" y=\"24\" width=\"${panelWidth}\" height=\"128\" rx=\"8\" fill=\"#2d2d2d\"/>\n"
        "  <image x=\"192\" y=\"40\" width=\"28\" height=\"28\" href=\"${images}/category.svg\"/>\n")
    set(index 0)
    foreach(name IN LISTS names)
        math(EXPR iconX "196 + ${index} * 40")
        math(EXPR keyX "24 + ${index} * ${keyStep}")
        string(APPEND sheet
            "  <image x=\"${iconX}\" y=\"100\" width=\"20\" height=\"20\" "
            "href=\"${images}/actions/${name}.svg\"/>\n"
            "  <image x=\"${keyX}\" y=\"176\" width=\"72\" height=\"72\" "
            "href=\"${images}/keys/${name}@2x.png\"/>\n")
        math(EXPR index "${index} + 1")
    endforeach()
    string(APPEND sheet "</svg>\n")
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/plugin-images.svg" "${sheet}")
    execute_process(COMMAND "${CORVANE_RSVG_CONVERT}" --zoom 2
                            --output "${CMAKE_CURRENT_BINARY_DIR}/plugin-images.png"
                            "${CMAKE_CURRENT_BINARY_DIR}/plugin-images.svg"
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "rsvg-convert could not draw plugin-images.svg: ${error}")
    endif()
endfunction()

# Makes, checks and places every image of the plugin folder `folder`, for the actions `names`.
function(corvane_plugin_images folder names)
    set(source "${CORVANE_PLUGIN_SOURCE}/images")
    set(key "${source}/key.svg.in")
    if(NOT EXISTS "${key}")
        get_property(templates GLOBAL PROPERTY CORVANE_PLUGIN_TEMPLATES)
        set(key "${templates}/key.svg.in")
    endif()
    set(sources "${source}/plugin.svg" "${source}/category.svg")
    foreach(name IN LISTS names)
        list(APPEND sources "${source}/actions/${name}.svg")
    endforeach()
    foreach(file IN LISTS sources)
        if(NOT EXISTS "${file}")
            _corvane_image_error("${file}" "is missing: every plugin draws its icon (plugin.svg), "
                                           "its category's (category.svg) and one per action")
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources} "${key}")

    _corvane_check_svg("${source}/plugin.svg" 256)
    _corvane_place_png("${source}/plugin.svg" "${folder}" images/plugin.png 256)
    _corvane_place_png("${source}/plugin.svg" "${folder}" images/plugin@2x.png 512)
    _corvane_check_svg("${source}/category.svg" 28 MONOCHROME)
    configure_file("${source}/category.svg" "${folder}/images/category.svg" COPYONLY)

    set(keys "${CMAKE_CURRENT_BINARY_DIR}/key-images")
    foreach(name IN LISTS names)
        set(icon "${source}/actions/${name}.svg")
        _corvane_check_svg("${icon}" 20 MONOCHROME)
        configure_file("${icon}" "${folder}/images/actions/${name}.svg" COPYONLY)
        _corvane_svg_content(CORVANE_KEY_GLYPH "${icon}")
        configure_file("${key}" "${keys}/${name}.svg" @ONLY)
        _corvane_check_svg("${keys}/${name}.svg" 144)
        _corvane_place_png("${keys}/${name}.svg" "${folder}" images/keys/${name}.png 72)
        _corvane_place_png("${keys}/${name}.svg" "${folder}" images/keys/${name}@2x.png 144)
    endforeach()
    _corvane_image_sheet("${folder}" "${names}")
endfunction()
