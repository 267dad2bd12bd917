# What keeps a full build affordable on a small machine.
#
# - Precompiled headers: Qt's common headers, the standard library, JSON and GoogleTest are
#   parsed once per target instead of once per source file. The libraries share one
#   precompiled header, the test programs another.
# - Unity builds: a target's sources are compiled a batch at a time, so the headers and the
#   inline code they bring are compiled once per batch. Batches stay small enough to keep a
#   few cores busy. A source that does not build in a batch (a name its neighbours also
#   define in an anonymous namespace) is left out with SKIP_UNITY_BUILD_INCLUSION.
# - No tracking of variable locations in optimized code with debug information (below).
# - The compiler cache understands precompiled headers only with some sloppiness allowed: the
#   header's timestamps change with every build, and its macros are known to be the same.
# - The test programs' own code is not optimized in the sanitized (Debug) build: optimizing
#   GoogleTest's assertions, the printers of every type they compare and the lambdas of the
#   interface tests took half of their compile time, and the test programs are the larger half
#   of the build. The code under test, the libraries, keeps the build's optimization.
#
# -DCMAKE_UNITY_BUILD=OFF and -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turn both off, which shows
# a file that compiles only thanks to what its neighbours or the shared header include.

if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
# Large enough that the shared headers' cost is spread, small enough that a change to one
# file recompiles little and that two cores both have work.
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# GCC's tracking of variable locations through optimized code costs a fifth of the compile
# time of a large test file. The sanitized build is read through its reports and backtraces,
# which need line tables, not variable locations; those stay.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-var-tracking-assignments>)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(QS_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${QS_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QS_CCACHE_LAUNCHER})
endif()

# The headers most sources include. Whole Qt modules would make a precompiled header that
# costs more to load into each compilation than the few classes a source uses cost to parse.
set(QS_PCH_LIBRARY_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <deque> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
  <thread> <unordered_map> <unordered_set> <utility> <variant> <vector>
  <QAbstractItemModel> <QAction> <QApplication> <QByteArray> <QColor> <QDateTime> <QDir>
  <QFile> <QHBoxLayout> <QHash> <QHeaderView> <QIcon> <QImage> <QKeyEvent> <QLabel>
  <QLineEdit> <QLocale> <QMenu> <QMimeData> <QMouseEvent> <QObject> <QPainter> <QPointer>
  <QPushButton> <QStandardPaths> <QString> <QStringList> <QThread> <QTimer> <QToolBar>
  <QTreeView> <QUrl> <QUuid> <QVBoxLayout> <QWidget>
  <nlohmann/json.hpp>)
set(QS_PCH_TEST_HEADERS ${QS_PCH_LIBRARY_HEADERS} <QTest> <gtest/gtest.h> <gmock/gmock.h>)

# Gives `target` the libraries' precompiled header, made once by `owner`.
function(qs_library_speedups target owner)
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${QS_PCH_LIBRARY_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# Gives `target` the tests' precompiled header, made once by `owner`, and the tests' optimization
# level (which the header must be made with as well).
function(qs_test_speedups target owner)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${QS_PCH_TEST_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
