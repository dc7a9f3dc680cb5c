# SPDX-License-Identifier: MIT
# Writes OUTPUT/sw.js from TEMPLATE: the page's FILES (comma-separated, relative to OUTPUT) as the
# list to keep, and a cache version made from their contents.
string(REPLACE "," ";" files "${FILES}")
set(contents "")
set(quoted "'./'")
foreach(file IN LISTS files)
  file(SHA256 "${OUTPUT}/${file}" hash)
  string(APPEND contents "${file}:${hash}\n")
  string(APPEND quoted ", '${file}'")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING "${version}" 0 16 KRYVON_PAGE_VERSION)
set(KRYVON_PAGE_FILES "${quoted}")
configure_file("${TEMPLATE}" "${OUTPUT}/sw.js" @ONLY)
