# SQLite for the Windows build: Debian's own release of the library (the one
# the native build links), as the amalgamation that scripts/sqlite-source
# makes, compiled into the program. Defines the target SQLite::SQLite3, as
# find_package(SQLite3) does natively.
# By default in build-sqlite/ beside the sources, the folder that
# scripts/build-windows and the fuzz targets use: one copy for every build.
set(QUENWICK_SQLITE_DIR "${PROJECT_SOURCE_DIR}/build-sqlite" CACHE PATH
    "Folder in which scripts/sqlite-source prepares SQLite")
set(_sqlite_amalgamation "${QUENWICK_SQLITE_DIR}/amalgamation")

if(NOT EXISTS "${_sqlite_amalgamation}/sqlite3.c")
  # SQLite's configure builds and runs programs on this machine: it must not
  # see the cross compiler that CMake hands on in CC.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=CC --unset=CXX --unset=CFLAGS
                          sh "${PROJECT_SOURCE_DIR}/scripts/sqlite-source" "${QUENWICK_SQLITE_DIR}"
                  RESULT_VARIABLE _sqlite_result)
  if(NOT _sqlite_result EQUAL 0)
    message(FATAL_ERROR "scripts/sqlite-source could not prepare SQLite in ${QUENWICK_SQLITE_DIR}")
  endif()
endif()

add_library(sqlite3_amalgamation STATIC "${_sqlite_amalgamation}/sqlite3.c")
target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC "${_sqlite_amalgamation}")
# The options Debian builds libsqlite3-0 with, so that both builds run the
# same engine.
target_compile_definitions(sqlite3_amalgamation PRIVATE
  SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS
  SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1
  SQLITE_ENABLE_UNLOCK_NOTIFY
  SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB
  SQLITE_ALLOW_ROWID_IN_VIEW
  SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
  SQLITE_ENABLE_LOAD_EXTENSION
  SQLITE_ENABLE_JSON1
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_THREADSAFE=1
  SQLITE_ENABLE_FTS3_TOKENIZER=1
  SQLITE_USE_URI=1
  SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_ENABLE_PREUPDATE_HOOK
  SQLITE_ENABLE_SESSION
  SQLITE_ENABLE_STMTVTAB
  SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_ENABLE_FTS4 SQLITE_ENABLE_FTS5)
# Not our code: none of the project's warnings, and no debug information,
# which would only make the largest source file slow to build.
target_compile_options(sqlite3_amalgamation PRIVATE -w -g0)
add_library(SQLite::SQLite3 ALIAS sqlite3_amalgamation)
