# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=... -DFOLDERS=a;b -DCONFIGURATION=... -DOUTPUT=window_build.h -P this
# Writes the header that names the build to the program and its window module, which compare it
# before the program calls into the module: the configuration and a digest of the sources the two
# share (file names relative to SOURCE_DIR, and contents). Nothing of the folders the build runs
# in: the same sources give the same identity, and the same bytes, wherever they are built.
set(digests "${CONFIGURATION}\n")
foreach(folder IN LISTS FOLDERS)
  file(GLOB files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  list(SORT files)
  foreach(file IN LISTS files)
    file(SHA256 "${SOURCE_DIR}/${file}" digest)
    string(APPEND digests "${file} ${digest}\n")
  endforeach()
endforeach()
string(SHA256 identity "${digests}")
string(SUBSTRING "${identity}" 0 32 identity)
set(header "// Made by build_identity.cmake.\n#define KRYVON_WINDOW_BUILD \"${CONFIGURATION} ${identity}\"\n")
# Rewritten only when it changes, so that nothing is compiled again for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()
