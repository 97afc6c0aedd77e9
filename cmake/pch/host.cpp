// Compiles nothing: the target exists to build one shared precompiled header.
