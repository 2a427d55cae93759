# Sourced by the build scripts (from the clone's root): every compiler call goes
# through ccache, and the tests of a fresh build folder run longest first.
#
# The cache lies outside the clone, in one folder for the machine, so it
# survives a fresh clone between CI runs; paths are hashed relative to the
# clone's root, so a clone in another folder hits the same entries. A cache the
# user set (CCACHE_DIR, CCACHE_MAXSIZE) is kept.

# ccache_args: what cmake's configure step is given to compile through ccache.
ccache_args=()
if command -v ccache > /dev/null; then
  if [ -z "${CCACHE_DIR:-}" ]; then
    CCACHE_DIR=/var/cache/tarvik-ccache
    # A user who may not write the machine's folder keeps a cache of his own.
    if ! mkdir -p "$CCACHE_DIR" 2> /dev/null || [ ! -w "$CCACHE_DIR" ]; then
      CCACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/tarvik-ccache
    fi
  fi
  export CCACHE_DIR
  export CCACHE_BASEDIR=$PWD
  export CCACHE_NOHASHDIR=1
  # Four configurations (tests, AddressSanitizer, ThreadSanitizer, fuzzers) with
  # their debug information fit with room for a few versions of each.
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
  ccache_args=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# tarvik_order_tests BUILD: a build folder without timings of its own starts
# from the committed ones, so its long tests start first and the last minutes
# do not run one long test alone; ctest keeps its own timings from then on.
tarvik_order_tests() {
  local costs=$1/Testing/Temporary/CTestCostData.txt
  [ -s "$costs" ] && return 0
  mkdir -p "${costs%/*}"
  cp tests/test_costs.txt "$costs"
}
