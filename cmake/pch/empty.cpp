// The precompiled-header targets need one source to compile.
