# Every third-party piece comes from a Debian package; when one is missing, say which.
# Sets `variable` to the include folder that holds `header`.
function(corvane_require_header variable header package)
    find_path(${variable} ${header})
    if(NOT ${variable})
        message(FATAL_ERROR "${header} not found: install the Debian package ${package} "
                            "(apt-get install -y ${package}), or run scripts/test.sh as root.")
    endif()
endfunction()

# The WebSocket++ client over standalone Asio, header-only.
add_library(corvane_websocket INTERFACE)
target_compile_definitions(corvane_websocket INTERFACE ASIO_STANDALONE)

if(CMAKE_CROSSCOMPILING)
    # The header-only libraries come from the build machine's Debian packages. The cross
    # compiler sees their own folders only, staged in the build tree, never the rest of
    # /usr/include.
    set(stage "${PROJECT_BINARY_DIR}/third-party/include")
    file(MAKE_DIRECTORY "${stage}")
    foreach(entry websocketpp:libwebsocketpp-dev asio:libasio-dev asio.hpp:libasio-dev
                  nlohmann:nlohmann-json3-dev)
        string(REPLACE ":" ";" entry "${entry}")
        list(GET entry 0 name)
        list(GET entry 1 package)
        if(NOT EXISTS "/usr/include/${name}")
            message(FATAL_ERROR "/usr/include/${name} not found: install the Debian package "
                                "${package} (apt-get install -y ${package}).")
        endif()
        file(CREATE_LINK "/usr/include/${name}" "${stage}/${name}" SYMBOLIC)
    endforeach()
    add_library(nlohmann_json INTERFACE)
    add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
    target_include_directories(nlohmann_json SYSTEM INTERFACE "${stage}")
    target_include_directories(corvane_websocket SYSTEM INTERFACE "${stage}")
else()
    corvane_require_header(CORVANE_WEBSOCKETPP_INCLUDE websocketpp/version.hpp libwebsocketpp-dev)
    corvane_require_header(CORVANE_ASIO_INCLUDE asio.hpp libasio-dev)
    target_include_directories(corvane_websocket SYSTEM INTERFACE
        "${CORVANE_WEBSOCKETPP_INCLUDE}" "${CORVANE_ASIO_INCLUDE}")
    find_package(nlohmann_json 3.11 QUIET)
    if(NOT nlohmann_json_FOUND)
        message(FATAL_ERROR "nlohmann/json 3.11 not found: install the Debian package "
                            "nlohmann-json3-dev.")
    endif()
endif()

find_package(Threads REQUIRED)
target_link_libraries(corvane_websocket INTERFACE Threads::Threads)
if(WIN32)
    # WebSocket++ takes its threads from Boost unless told that the standard library has them.
    target_compile_definitions(corvane_websocket INTERFACE _WEBSOCKETPP_CPP11_THREAD_)
    target_link_libraries(corvane_websocket INTERFACE ws2_32 mswsock)
endif()
