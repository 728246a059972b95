// A Java string's text for the game (UTF-8), read as UTF-16 rather than in JNI's modified UTF-8.
#pragma once

#include <jni.h>

#include <string>

// The UTF-8 form of the string; empty for a null string, and when the VM cannot hand out its
// characters (out of memory), whose exception is then cleared. An unpaired surrogate becomes U+FFFD.
std::string javaText(JNIEnv* env, jstring text);
