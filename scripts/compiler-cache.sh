# Sourced by the build scripts: with ccache installed, every tree compiles
# through one cache outside the work tree (CCACHE_DIR, default
# ~/.cache/ccache), so a new clone, a second tree or the next CI run
# recompiles only what changed. Paths below the clone's root are hashed
# relative to it and the build folder is left out of the hash, so clones in
# other folders share the entries. CCACHE_DISABLE=1 compiles without it.
# Sets compiler_cache_options to the CMake options that turn it on.
compiler_cache_options=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  CCACHE_BASEDIR=$(pwd -P)
  export CCACHE_BASEDIR
  export CCACHE_NOHASHDIR=1
  compiler_cache_options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
