# Writes OUTPUT, an ES module (INPUT) made a classic script that the report page can inline:
#   cmake -DINPUT=module.js -DOUTPUT=script.js -DGLOBAL=vega -DIMPORTS_FROM=vega-util -P ModuleAsScript.cmake
# Its one import, of IMPORTS_FROM, is taken from the GLOBAL object (the Vega bundle carries that
# package), and its one export becomes a property of GLOBAL. Any other import or export is an
# error: a new version then needs a look, not a page that fails in the browser.
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" text)
# The source map is not shipped with the page.
string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*\n?$" "\n" text "${text}")
set(import_line "^import {([^}]*)} from '${IMPORTS_FROM}';\n")
set(export_line "\nexport { ([A-Za-z0-9_$]+) as ([A-Za-z0-9_$]+) };\n$")
if(NOT text MATCHES "${import_line}")
  message(FATAL_ERROR "${INPUT}: expected it to start with one import from '${IMPORTS_FROM}'")
endif()
set(names "${CMAKE_MATCH_1}")
string(REGEX REPLACE "${import_line}" "" body "${text}")
if(NOT body MATCHES "${export_line}")
  message(FATAL_ERROR "${INPUT}: expected it to end with one export { x as y }")
endif()
set(local "${CMAKE_MATCH_1}")
set(exported "${CMAKE_MATCH_2}")
string(REGEX REPLACE "${export_line}" "\n" body "${body}")
if(body MATCHES "(^|\n)(import|export)[ {*]")
  message(FATAL_ERROR "${INPUT}: expected no import or export but the first and last")
endif()
file(WRITE "${OUTPUT}.tmp" "(function () {\nconst {${names}} = ${GLOBAL};\n${body}${GLOBAL}.${exported} = ${local};\n})();\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
