# Makes the host VM's shared class archive: cmake -DJAVA=<java> -DLIST=<class list> -DARCHIVE=<file> -P
# A JDK that cannot make it leaves none, and the VM then maps the JDK's own archive.
if(NOT JAVA)
  file(REMOVE ${ARCHIVE})
  return()
endif()
execute_process(
  COMMAND ${JAVA} -Xshare:dump -XX:+UseSerialGC -XX:SharedClassListFile=${LIST} -XX:SharedArchiveFile=${ARCHIVE}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  file(REMOVE ${ARCHIVE})
endif()
