# Every external library comes from a Debian package (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GTest)
find_package(benchmark)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(FREETYPE2 REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

find_path(PHYSFS_INCLUDE_DIR physfs.h REQUIRED)
find_library(PHYSFS_LIBRARY physfs REQUIRED)
add_library(drask_physfs INTERFACE)
target_include_directories(drask_physfs INTERFACE ${PHYSFS_INCLUDE_DIR})
target_link_libraries(drask_physfs INTERFACE ${PHYSFS_LIBRARY})

find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(drask_tinyxml INTERFACE)
target_include_directories(drask_tinyxml INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(drask_tinyxml INTERFACE ${TINYXML_LIBRARY})
target_compile_definitions(drask_tinyxml INTERFACE TIXML_USE_STL)

# lld links the sanitizer-built test programs (about 100 MB each, most of it
# line tables) in well under half the CPU time of the default linker, and the
# tree links a hundred programs. DRASK_LINKER=default keeps the compiler's own.
find_program(DRASK_LLD ld.lld)
set(DRASK_LINKER "lld" CACHE STRING "Linker for the programs: lld (when installed) or default")
if(DRASK_LINKER STREQUAL "lld" AND DRASK_LLD)
  add_link_options(-fuse-ld=lld)
endif()
