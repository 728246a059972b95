# Writes the site's service worker from its template: the list of every file of the site and a
# version made from their contents, so that a new build is a new cache and an unchanged build
# keeps the old one. Run after the rest of the site is in place:
#   cmake -DSITE=<site folder> -DTEMPLATE=<sw.js.in> -P ServiceWorker.cmake
file(GLOB_RECURSE files RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(contents "")
# The page is also asked for as the site's folder.
set(QUILLORY_SITE_FILES "\n  \"./\"")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND contents "${file} ${digest}\n")
  string(APPEND QUILLORY_SITE_FILES ",\n  \"${file}\"")
endforeach()
string(APPEND QUILLORY_SITE_FILES "\n")
string(SHA256 version "${contents}")
string(SUBSTRING "${version}" 0 16 QUILLORY_SITE_VERSION)
# Written only when it changes, so an unchanged site keeps its worker byte for byte.
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
