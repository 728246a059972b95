# Finds the JDK: jni.h for the host bridge (the JVM itself is loaded with dlopen at run time),
# javac for the host classes and java for their shared class archive. Prefers OpenJDK 17 when
# JAVA_HOME is unset.
if(NOT DEFINED ENV{JAVA_HOME} AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64)
  set(ENV{JAVA_HOME} /usr/lib/jvm/java-17-openjdk-amd64)
endif()
set(QUILLORY_JAVA_HOME "$ENV{JAVA_HOME}" CACHE PATH "JDK used to build the host classes and to run the host bridge")
find_program(QUILLORY_JAVAC javac HINTS "${QUILLORY_JAVA_HOME}/bin" NO_DEFAULT_PATH)
if(NOT QUILLORY_JAVAC)
  find_program(QUILLORY_JAVAC javac REQUIRED)
endif()
find_path(QUILLORY_JNI_INCLUDE jni.h HINTS "${QUILLORY_JAVA_HOME}/include" REQUIRED)
set(QUILLORY_JNI_INCLUDES "${QUILLORY_JNI_INCLUDE}" "${QUILLORY_JNI_INCLUDE}/linux")
find_program(QUILLORY_JAVA java HINTS "${QUILLORY_JAVA_HOME}/bin" NO_DEFAULT_PATH)
if(NOT QUILLORY_JAVA)
  find_program(QUILLORY_JAVA java)
endif()
