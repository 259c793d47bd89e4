# Writes the web pages' message catalogue: every language file of IN_DIR as
# one script, web-catalog.js at OUT, which sets
# window.KelvarisLanguageFiles[tag] to the file's object.
# cmake -DIN_DIR=<i18n folder> -DOUT=<file> -P WebCatalog.cmake
file(GLOB files ${IN_DIR}/*.json)
list(SORT files)
set(text "// Made from the language files when the studio is built.\n(function (root) {\n  'use strict';\n  const files = root.KelvarisLanguageFiles = root.KelvarisLanguageFiles || {};\n")
foreach(f IN LISTS files)
  get_filename_component(tag ${f} NAME_WE)
  file(READ ${f} content)
  string(APPEND text "  files[\"${tag}\"] = ${content};\n")
endforeach()
string(APPEND text "})(typeof window !== 'undefined' ? window : globalThis);\n")
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
