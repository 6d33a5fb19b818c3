# Sourced by the build scripts: ccache keyed on paths relative to the clone, so that a
# fresh clone reuses what earlier builds compiled.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="include_file_mtime,include_file_ctime,time_macros"
