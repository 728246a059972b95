# One source tree for the desktop and the web. A file named <name>Web.cpp is the web's part: on
# the web it takes the place of <name>.cpp beside it (or stands alone); on the desktop it is left
# out. Filters the list held in the variable named by `var`.
function(platform_sources var)
  set(kept)
  foreach(file IN LISTS ${var})
    get_filename_component(dir "${file}" DIRECTORY)
    get_filename_component(stem "${file}" NAME_WE)
    if(stem MATCHES "Web$")
      if(EMSCRIPTEN)
        list(APPEND kept "${file}")
      endif()
    elseif(EMSCRIPTEN AND EXISTS "${dir}/${stem}Web.cpp")
      # The desktop's part of something the web does its own way.
    else()
      list(APPEND kept "${file}")
    endif()
  endforeach()
  set(${var} "${kept}" PARENT_SCOPE)
endfunction()
