# find_package(corvane-remote) after `cmake --install` of corvane-remote: the plumbing's library
# corvane::plumbing, and corvane_add_plugin_folder() (PluginFolder.cmake).
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(nlohmann_json 3.11)
include("${CMAKE_CURRENT_LIST_DIR}/corvane-remote-targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/PluginFolder.cmake")
