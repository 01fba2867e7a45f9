# Every third-party piece comes from a Debian package; when one is missing, say which.
# Sets `variable` to the include folder that holds `header`.
function(corvane_require_header variable header package)
    find_path(${variable} ${header})
    if(NOT ${variable})
        message(FATAL_ERROR "${header} not found: install the Debian package ${package} "
                            "(apt-get install -y ${package}), or run scripts/test.sh as root.")
    endif()
endfunction()

corvane_require_header(CORVANE_WEBSOCKETPP_INCLUDE websocketpp/version.hpp libwebsocketpp-dev)
corvane_require_header(CORVANE_ASIO_INCLUDE asio.hpp libasio-dev)

find_package(nlohmann_json 3.11 QUIET)
if(NOT nlohmann_json_FOUND)
    message(FATAL_ERROR "nlohmann/json 3.11 not found: install the Debian package nlohmann-json3-dev.")
endif()

find_package(Threads REQUIRED)

# The WebSocket++ client over standalone Asio, header-only.
add_library(corvane_websocket INTERFACE)
target_include_directories(corvane_websocket SYSTEM INTERFACE
    "${CORVANE_WEBSOCKETPP_INCLUDE}" "${CORVANE_ASIO_INCLUDE}")
target_compile_definitions(corvane_websocket INTERFACE ASIO_STANDALONE)
target_link_libraries(corvane_websocket INTERFACE Threads::Threads)
