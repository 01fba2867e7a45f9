# Builds a plugin folder, as a host installs it, for any plugin on the plumbing:
# corvane_add_plugin_folder() makes manifest.json and one <language>.json per language from the
# plugin's table of actions (actions.json), the images from its SVG drawings (PluginImages.cmake),
# and places the executable beside them.

include("${CMAKE_CURRENT_LIST_DIR}/PluginImages.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/MacMinimum.cmake")

# Where the templates and scripts the function uses are: a plugin's project that adds this one
# as a subfolder calls the function from its own folder, where this folder's variables are unset.
set_property(GLOBAL PROPERTY CORVANE_PLUGIN_TEMPLATES "${CMAKE_CURRENT_LIST_DIR}/plugin")
set_property(GLOBAL PROPERTY CORVANE_SPLIT_DEBUG_INFO
             "${CMAKE_CURRENT_LIST_DIR}/SplitDebugInfo.cmake")
set_property(GLOBAL PROPERTY CORVANE_MACOS_MINIMUM "${CORVANE_MACOS_MINIMUM}")

# The text as a JSON string; texts with line breaks or tabs have no place in a manifest.
function(_corvane_json_string out text)
    if(text MATCHES "[\n\r\t]")
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: a text holds a line break or tab: ${text}")
    endif()
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# One member of the action list, or a configure error naming the member that is missing, and
# the action it belongs to by its identifier.
function(_corvane_actions_get out)
    string(JSON value ERROR_VARIABLE error GET "${CORVANE_ACTIONS_JSON}" ${ARGN})
    if(error)
        string(REPLACE ";" "/" where "${ARGN}")
        if(where MATCHES "^Actions/([0-9]+)/(.+)$")
            set(member "${CMAKE_MATCH_2}")
            string(JSON uuid ERROR_VARIABLE noUuid GET "${CORVANE_ACTIONS_JSON}" Actions
                   ${CMAKE_MATCH_1} UUID)
            if(NOT noUuid)
                set(where "${member} of the action ${uuid}")
            endif()
        endif()
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: cannot read ${where}: ${error}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The text of member ARGN as a JSON string.
function(_corvane_actions_text out)
    _corvane_actions_get(text ${ARGN})
    string(JSON type TYPE "${CORVANE_ACTIONS_JSON}" ${ARGN})
    if(NOT type STREQUAL "STRING")
        string(REPLACE ";" "/" where "${ARGN}")
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: ${where} is not a text but ${text}")
    endif()
    _corvane_json_string(quoted "${text}")
    set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# The controllers of action `index` as a JSON array (a key's when the list names none) in
# `out`, and in `isDial` whether a dial is among them.
function(_corvane_action_controllers out isDial index)
    string(JSON count ERROR_VARIABLE missing
           LENGTH "${CORVANE_ACTIONS_JSON}" Actions ${index} Controllers)
    if(missing)
        set(${out} "[\"Keypad\"]" PARENT_SCOPE)
        set(${isDial} FALSE PARENT_SCOPE)
        return()
    endif()
    if(count EQUAL 0)
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: action ${index} has an empty "
                            "\"Controllers\".")
    endif()
    set(items "")
    set(dial FALSE)
    math(EXPR last "${count} - 1")
    foreach(item RANGE ${last})
        _corvane_actions_get(controller Actions ${index} Controllers ${item})
        if(NOT controller MATCHES "^(Keypad|Encoder)$")
            message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: \"${controller}\" is neither \"Keypad\" "
                                "nor \"Encoder\".")
        endif()
        if(controller STREQUAL "Encoder")
            set(dial TRUE)
        endif()
        list(APPEND items "\"${controller}\"")
    endforeach()
    list(JOIN items ", " joined)
    set(${out} "[${joined}]" PARENT_SCOPE)
    set(${isDial} ${dial} PARENT_SCOPE)
endfunction()

# The names of the dial triggers that action `index` describes (Push, Rotate, Touch ...), sorted.
function(_corvane_triggers out index)
    string(JSON count ERROR_VARIABLE error
           LENGTH "${CORVANE_ACTIONS_JSON}" Actions ${index} Encoder TriggerDescription)
    if(error OR count EQUAL 0)
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: the dial action ${index} needs an "
                            "\"Encoder\" with a non-empty \"TriggerDescription\": ${error}")
    endif()
    set(triggers "")
    math(EXPR last "${count} - 1")
    foreach(item RANGE ${last})
        string(JSON trigger MEMBER "${CORVANE_ACTIONS_JSON}"
               Actions ${index} Encoder TriggerDescription ${item})
        list(APPEND triggers "${trigger}")
    endforeach()
    list(SORT triggers)
    set(${out} "${triggers}" PARENT_SCOPE)
endfunction()

# The "TriggerDescription" object of the dial action `index` in `language`.
function(_corvane_trigger_description out index language)
    _corvane_triggers(triggers ${index})
    set(members "")
    foreach(trigger IN LISTS triggers)
        _corvane_actions_text(text Actions ${index} Encoder TriggerDescription ${trigger} ${language})
        if(NOT members STREQUAL "")
            string(APPEND members ", ")
        endif()
        string(APPEND members "\"${trigger}\": ${text}")
    endforeach()
    set(${out} "{${members}}" PARENT_SCOPE)
endfunction()

# Checks the plugin's table of actions read into CORVANE_ACTIONS_JSON (CORVANE_ACTIONS_SHOWN in
# messages) and sets CORVANE_PLUGIN_UUID, the plugin's identifier; CORVANE_MANIFEST_NAME,
# CORVANE_MANIFEST_AUTHOR and CORVANE_MANIFEST_CATEGORY as JSON strings (the category is the
# name when the table gives none); CORVANE_ACTION_COUNT, CORVANE_LANGUAGES and
# CORVANE_ACTION_NAMES (the part of each action's identifier after the plugin's, which names its
# icon).
function(_corvane_check_actions)
    _corvane_actions_get(plugin UUID)
    if(NOT plugin MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)+$")
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: \"${plugin}\" is no plugin identifier: "
                            "two or more parts of lower-case letters, digits and hyphens, "
                            "joined by dots.")
    endif()
    _corvane_actions_text(pluginName Name)
    _corvane_actions_text(author Author)
    string(JSON category ERROR_VARIABLE noCategory GET "${CORVANE_ACTIONS_JSON}" Category)
    if(noCategory)
        set(categoryText "${pluginName}")
    else()
        _corvane_actions_text(categoryText Category)
    endif()
    string(JSON languageCount ERROR_VARIABLE languageError
           LENGTH "${CORVANE_ACTIONS_JSON}" Description)
    string(JSON actionCount ERROR_VARIABLE actionError LENGTH "${CORVANE_ACTIONS_JSON}" Actions)
    if(languageError OR actionError OR languageCount EQUAL 0 OR actionCount EQUAL 0)
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN} needs a \"Description\" object with one text "
                            "per language and a non-empty \"Actions\" list.")
    endif()
    set(languages "")
    math(EXPR last "${languageCount} - 1")
    foreach(index RANGE ${last})
        string(JSON language MEMBER "${CORVANE_ACTIONS_JSON}" Description ${index})
        list(APPEND languages "${language}")
    endforeach()
    if(NOT languages MATCHES "^[a-z][a-zA-Z_-]*(;[a-z][a-zA-Z_-]*)*$")
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: \"${languages}\" are not all language "
                            "codes.")
    endif()
    if(NOT "en" IN_LIST languages)
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: English (\"en\") texts are required.")
    endif()
    set(names "")
    math(EXPR last "${actionCount} - 1")
    foreach(index RANGE ${last})
        _corvane_actions_get(uuid Actions ${index} UUID)
        string(REPLACE "." "\\." prefix "${plugin}.")
        if(NOT uuid MATCHES "^${prefix}([a-z0-9-]+)$")
            message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: \"${uuid}\" is not ${plugin}. "
                                "followed by lower-case letters, digits and hyphens.")
        endif()
        set(name "${CMAKE_MATCH_1}")
        if(name IN_LIST names)
            message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: \"${uuid}\" is listed twice.")
        endif()
        set(icon "${CORVANE_PLUGIN_SOURCE}/images/actions/${name}.svg")
        if(NOT EXISTS "${icon}")
            file(RELATIVE_PATH icon "${PROJECT_SOURCE_DIR}" "${icon}")
            message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN}: \"${uuid}\" has no icon ${icon}.")
        endif()
        list(APPEND names "${name}")
    endforeach()
    set(CORVANE_PLUGIN_UUID "${plugin}" PARENT_SCOPE)
    set(CORVANE_MANIFEST_NAME "${pluginName}" PARENT_SCOPE)
    set(CORVANE_MANIFEST_AUTHOR "${author}" PARENT_SCOPE)
    set(CORVANE_MANIFEST_CATEGORY "${categoryText}" PARENT_SCOPE)
    set(CORVANE_ACTION_COUNT ${actionCount} PARENT_SCOPE)
    set(CORVANE_LANGUAGES "${languages}" PARENT_SCOPE)
    set(CORVANE_ACTION_NAMES "${names}" PARENT_SCOPE)
endfunction()

# Writes manifest.json into `folder`, in English.
function(_corvane_write_manifest folder executable)
    set(CORVANE_MANIFEST_ACTIONS "")
    set(index 0)
    foreach(name IN LISTS CORVANE_ACTION_NAMES)
        _corvane_actions_text(actionName Actions ${index} Name en)
        _corvane_actions_text(tooltip Actions ${index} Tooltip en)
        set(icon "\"images/actions/${name}\"")
        set(key "\"images/keys/${name}\"")
        if(index GREATER 0)
            string(APPEND CORVANE_MANIFEST_ACTIONS ",\n")
        endif()
        _corvane_action_controllers(controllers isDial ${index})
        string(APPEND CORVANE_MANIFEST_ACTIONS
            "        {\n"
            "            \"Controllers\": ${controllers},\n")
        if(isDial)
            # The host's built-in layout $X1 shows the icon and the title on the dial's display.
            _corvane_actions_text(layout Actions ${index} Encoder layout)
            _corvane_trigger_description(triggers ${index} en)
            string(APPEND CORVANE_MANIFEST_ACTIONS
                "            \"Encoder\": {\n"
                "                \"Icon\": ${icon},\n"
                "                \"TriggerDescription\": ${triggers},\n"
                "                \"layout\": ${layout}\n"
                "            },\n")
        endif()
        string(APPEND CORVANE_MANIFEST_ACTIONS
            "            \"Icon\": ${icon},\n"
            "            \"Name\": ${actionName},\n"
            "            \"States\": [{\"Image\": ${key}}],\n"
            "            \"Tooltip\": ${tooltip},\n"
            "            \"UUID\": \"${CORVANE_PLUGIN_UUID}.${name}\"\n"
            "        }")
        math(EXPR index "${index} + 1")
    endforeach()
    _corvane_actions_text(CORVANE_MANIFEST_DESCRIPTION Description en)
    set(CORVANE_EXECUTABLE "${executable}")
    if(APPLE AND CMAKE_OSX_DEPLOYMENT_TARGET)
        # A Mac build promises the macOS it was built for.
        set(CORVANE_MACOS_MINIMUM "${CMAKE_OSX_DEPLOYMENT_TARGET}")
    else()
        get_property(CORVANE_MACOS_MINIMUM GLOBAL PROPERTY CORVANE_MACOS_MINIMUM)
    endif()
    get_property(templates GLOBAL PROPERTY CORVANE_PLUGIN_TEMPLATES)
    configure_file("${templates}/manifest.json.in" "${folder}/manifest.json" @ONLY)
endfunction()

# Writes <language>.json: the host's translations of the manifest's texts, and "Localization",
# which maps each English text to its translation for the plugin's own lookups.
function(_corvane_write_language folder language)
    set(CORVANE_LANGUAGE_ACTIONS "")
    set(CORVANE_LANGUAGE_LOCALIZATION "")
    set(seen "")  # the English texts in the table so far, one a line
    math(EXPR last "${CORVANE_ACTION_COUNT} - 1")
    foreach(index RANGE ${last})
        _corvane_actions_get(uuid Actions ${index} UUID)
        _corvane_actions_text(englishName Actions ${index} Name en)
        _corvane_actions_text(englishTooltip Actions ${index} Tooltip en)
        _corvane_actions_text(name Actions ${index} Name ${language})
        _corvane_actions_text(tooltip Actions ${index} Tooltip ${language})
        if(index GREATER 0)
            string(APPEND CORVANE_LANGUAGE_ACTIONS "\n")
            string(APPEND CORVANE_LANGUAGE_LOCALIZATION ",\n")
        endif()
        _corvane_action_controllers(controllers isDial ${index})
        set(encoder "")
        if(isDial)
            _corvane_trigger_description(triggers ${index} ${language})
            set(encoder "\"Encoder\": {\"TriggerDescription\": ${triggers}}, ")
        endif()
        string(APPEND CORVANE_LANGUAGE_ACTIONS
            "    \"${uuid}\": {${encoder}\"Name\": ${name}, \"Tooltip\": ${tooltip}},")
        string(APPEND CORVANE_LANGUAGE_LOCALIZATION
            "        ${englishName}: ${name},\n        ${englishTooltip}: ${tooltip}")
        string(APPEND seen "\n${englishName}\n${englishTooltip}\n")
        if(isDial)
            # A trigger's text that is also a name is in the table already: once is enough.
            _corvane_triggers(triggerNames ${index})
            foreach(trigger IN LISTS triggerNames)
                _corvane_actions_text(english Actions ${index} Encoder TriggerDescription
                                      ${trigger} en)
                _corvane_actions_text(translated Actions ${index} Encoder TriggerDescription
                                      ${trigger} ${language})
                string(FIND "${seen}" "\n${english}\n" at)
                if(at EQUAL -1)
                    string(APPEND CORVANE_LANGUAGE_LOCALIZATION
                        ",\n        ${english}: ${translated}")
                    string(APPEND seen "\n${english}\n")
                endif()
            endforeach()
        endif()
    endforeach()
    _corvane_actions_text(CORVANE_LANGUAGE_DESCRIPTION Description ${language})
    get_property(templates GLOBAL PROPERTY CORVANE_PLUGIN_TEMPLATES)
    configure_file("${templates}/language.json.in" "${folder}/${language}.json" @ONLY)
endfunction()

# Builds the plugin folder <identifier>.sdPlugin in the current build folder around the executable
# of `target`, from the plugin's table of actions SOURCE/actions.json and its drawings in
# SOURCE/images (SOURCE: the current source folder unless given), installs it into the prefix
# with the executable as a package ships it (stripped), and sets the target's property
# CORVANE_PLUGIN_FOLDER to it. A release build ships the executable stripped and keeps its debug
# information beside the folder; the install of another build strips it on the way and keeps its
# debug information beside the build's folder. FOLDER_TARGET names the
# target that makes the folder (default: <target>_plugin_folder). One plugin per CMake folder:
# the images it draws are kept in the build folder under fixed names.
function(corvane_add_plugin_folder target)
    cmake_parse_arguments(ARG "" "SOURCE;FOLDER_TARGET" "" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "corvane_add_plugin_folder: unknown arguments "
                            "${ARG_UNPARSED_ARGUMENTS} (it takes a target, SOURCE and FOLDER_TARGET)")
    endif()
    if(NOT TARGET ${target})
        message(FATAL_ERROR "corvane_add_plugin_folder: ${target} is no target: add the plugin's "
                            "executable first")
    endif()
    get_property(taken DIRECTORY PROPERTY CORVANE_PLUGIN_FOLDER_TARGET)
    if(taken)
        message(FATAL_ERROR "corvane_add_plugin_folder: this CMake folder has the plugin ${taken} "
                            "already; add each plugin from a folder of its own")
    endif()
    set_property(DIRECTORY PROPERTY CORVANE_PLUGIN_FOLDER_TARGET ${target})
    if(PROJECT_VERSION STREQUAL "")
        message(FATAL_ERROR "corvane_add_plugin_folder: the manifest's Version is the project's: "
                            "give project() a VERSION")
    endif()
    set(CORVANE_PLUGIN_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}")
    if(ARG_SOURCE)
        get_filename_component(CORVANE_PLUGIN_SOURCE "${ARG_SOURCE}" ABSOLUTE)
    endif()
    set(table "${CORVANE_PLUGIN_SOURCE}/actions.json")
    file(RELATIVE_PATH CORVANE_ACTIONS_SHOWN "${PROJECT_SOURCE_DIR}" "${table}")
    if(NOT EXISTS "${table}")
        message(FATAL_ERROR "${CORVANE_ACTIONS_SHOWN} not found: the plugin's table of actions "
                            "makes its manifest")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
    file(READ "${table}" CORVANE_ACTIONS_JSON)
    _corvane_check_actions()

    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${CORVANE_PLUGIN_UUID}.sdPlugin")
    # Removed actions and languages must not linger in the folder.
    file(REMOVE_RECURSE "${folder}/images")
    file(GLOB oldLanguages "${folder}/*.json")
    if(oldLanguages)
        file(REMOVE ${oldLanguages})
    endif()
    _corvane_write_manifest("${folder}" "${target}")
    foreach(language IN LISTS CORVANE_LANGUAGES)
        _corvane_write_language("${folder}" "${language}")
    endforeach()
    corvane_plugin_images("${folder}" "${CORVANE_ACTION_NAMES}")

    # The manifest names the executable of each platform: the name of the target, with ".exe"
    # on Windows.
    set(name "${target}${CMAKE_EXECUTABLE_SUFFIX}")
    set(executable "${folder}/${name}")
    if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_OBJCOPY AND NOT APPLE)
        # What ships is stripped; its debug information stays beside the folder, for reading
        # crash reports, where scripts/package.sh finds it.
        set(debugFile "${CMAKE_CURRENT_BINARY_DIR}/${name}.debug")
        get_property(split GLOBAL PROPERTY CORVANE_SPLIT_DEBUG_INFO)
        add_custom_command(OUTPUT "${executable}" "${debugFile}"
            COMMAND "${CMAKE_COMMAND}" "-DOBJCOPY=${CMAKE_OBJCOPY}"
                    "-DEXECUTABLE=$<TARGET_FILE:${target}>" "-DSTRIPPED=${executable}"
                    "-DDEBUG_FILE=${debugFile}" -P "${split}"
            DEPENDS ${target} "${split}"
            COMMENT "Copying ${target} stripped into the plugin folder, its debug information beside")
    else()
        add_custom_command(OUTPUT "${executable}"
            COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:${target}>" "${executable}"
            DEPENDS ${target}
            COMMENT "Copying ${target} into the plugin folder")
    endif()
    if(NOT ARG_FOLDER_TARGET)
        set(ARG_FOLDER_TARGET ${target}_plugin_folder)
    endif()
    add_custom_target(${ARG_FOLDER_TARGET} ALL DEPENDS "${executable}")
    if(debugFile OR NOT CMAKE_OBJCOPY OR APPLE)
        install(DIRECTORY "${folder}" DESTINATION . USE_SOURCE_PERMISSIONS)
    else()
        # The host gets what a package ships: the executable stripped, its debug information
        # kept beside the build (for a debugger, through the copy's debug link).
        install(DIRECTORY "${folder}" DESTINATION . USE_SOURCE_PERMISSIONS PATTERN "${name}" EXCLUDE)
        get_filename_component(folderName "${folder}" NAME)
        get_property(split GLOBAL PROPERTY CORVANE_SPLIT_DEBUG_INFO)
        install(CODE "
            set(OBJCOPY \"${CMAKE_OBJCOPY}\")
            set(EXECUTABLE \"${executable}\")
            set(STRIPPED \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folderName}/${name}\")
            set(DEBUG_FILE \"${CMAKE_CURRENT_BINARY_DIR}/${name}.debug\")
            message(STATUS \"Installing: \${STRIPPED} (stripped; debug information: \${DEBUG_FILE})\")
            include(\"${split}\")")
    endif()
    set_target_properties(${target} PROPERTIES CORVANE_PLUGIN_FOLDER "${folder}")
endfunction()
