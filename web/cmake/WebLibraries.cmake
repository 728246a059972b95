# The web build's libraries: compiled from Debian's source packages by tools/web/build-deps.sh
# (cached in the build folder) and named here with the targets the desktop's package configs give.
set(QUILLORY_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Where the web libraries are built and kept")
execute_process(
  COMMAND ${CMAKE_SOURCE_DIR}/tools/web/build-deps.sh ${QUILLORY_WEB_DEPS}
  RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
  message(FATAL_ERROR "the web libraries could not be built (tools/web/build-deps.sh)")
endif()
set(web_prefix "${QUILLORY_WEB_DEPS}/prefix")
# A changed recipe builds the libraries again at the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/web/build-deps.sh)

function(web_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${web_prefix}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${web_prefix}/include/SDL2;${web_prefix}/include")
  if(ARGN)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}")
  endif()
endfunction()

web_library(SDL2::SDL2 libSDL2.a)
web_library(SDL2_image::SDL2_image libSDL2_image.a SDL2::SDL2)
web_library(SDL2_mixer::SDL2_mixer libSDL2_mixer.a SDL2::SDL2)
web_library(pugixml::pugixml libpugixml.a)
web_library(SQLite::SQLite3 libsqlite3.a)
# The browser's main thread is the only thread: nothing to link for threads.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
set(RapidJSON_INCLUDE_DIRS "${web_prefix}/include")

# Emscripten's own SDL (its 1.2 emulation, and the ports it would download) stays out: the
# headers and library above are the ones used.
add_compile_options(-sUSE_SDL=0)
add_link_options(-sUSE_SDL=0)

# Debian's emscripten runs its JavaScript tools (acorn) with node and expects Debian's node
# folder on node's search path, which a node from elsewhere does not search by itself.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# The page is downloaded before it plays: its code is optimised for size (over the build type's
# -O2, which comes first on the command line), across the game's and the engine's files at the
# link (-flto; the libraries of deps/ come as they are), and the link's own optimisation of the
# whole module too; the frames stay as fast (bench/web.py).
add_compile_options(-Os -flto)
add_link_options(-Oz -flto)

# The engine's init functions take other arguments than their bases' on purpose; clang warns of
# that where gcc does not.
add_compile_options(-Wno-overloaded-virtual)
