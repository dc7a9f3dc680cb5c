# SPDX-License-Identifier: MIT
# Writes the page's SCRIPT into OUTPUT, and OUTPUT/sw.js from TEMPLATE, both stamped with the
# build's version: a hash of the page's FILES (comma-separated, relative to OUTPUT), of SCRIPT and
# of TEMPLATE. The worker lists every file it keeps with its SHA-256.
string(REPLACE "," ";" files "${FILES}")
get_filename_component(script "${SCRIPT}" NAME)
set(contents "")
foreach(file IN LISTS files)
  file(SHA256 "${OUTPUT}/${file}" hash)
  string(APPEND contents "${file}:${hash}\n")
endforeach()
foreach(source IN ITEMS "${SCRIPT}" "${TEMPLATE}")
  get_filename_component(name "${source}" NAME)
  file(SHA256 "${source}" hash)
  string(APPEND contents "${name}:${hash}\n")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING "${version}" 0 16 KRYVON_PAGE_VERSION)

configure_file("${SCRIPT}" "${OUTPUT}/${script}" @ONLY)
set(KRYVON_PAGE_FILES "")
foreach(file IN LISTS files script)
  file(SHA256 "${OUTPUT}/${file}" hash)
  string(APPEND KRYVON_PAGE_FILES "\n  '${file}': '${hash}',")
endforeach()
string(APPEND KRYVON_PAGE_FILES "\n")
configure_file("${TEMPLATE}" "${OUTPUT}/sw.js" @ONLY)
# configure_file keeps a file's time when its text stays the same: touched, both are newer than
# their inputs, and the next build leaves them be.
file(TOUCH "${OUTPUT}/${script}" "${OUTPUT}/sw.js")
