# Writes OUTPUT, three.js's two ES modules (CORE, three.core.js, and MODULE, three.module.js,
# which imports from it) made one classic script that the report page can inline; it sets the
# global THREE to every name the two export:
#   cmake -DCORE=three.core.js -DMODULE=three.module.js -DOUTPUT=three.js -P ThreeAsScript.cmake
# Only the shapes this version has are accepted (the core's one export list at its end; the
# module's one import from the core, one re-export from it and one export list at its end), so
# that a new version gets a look rather than a page that fails in the browser.
cmake_minimum_required(VERSION 3.25)

# Splits `text` at its last line "export { ... };" into the code before it and the list as an
# object literal's entries ("a, c: b" for "a, b as c").
function(take_export text body_var entries_var what)
  string(FIND "${text}" "\nexport { " at REVERSE)
  if(at LESS 0)
    message(FATAL_ERROR "${what}: expected it to end with one export { ... }")
  endif()
  string(SUBSTRING "${text}" 0 ${at} body)
  math(EXPR from "${at} + 10")
  string(SUBSTRING "${text}" ${from} -1 list)
  if(NOT list MATCHES "^([A-Za-z0-9_$, ]+) };\n?$")
    message(FATAL_ERROR "${what}: expected its export list to be names only")
  endif()
  set(${body_var} "${body}" PARENT_SCOPE)
  set(${entries_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

file(READ "${CORE}" core)
if(core MATCHES "(^|\n)import[ {*]")
  message(FATAL_ERROR "${CORE}: expected no import")
endif()
take_export("${core}" core_body core_names "${CORE}")
if(core_body MATCHES "\nexport[ {*]")
  message(FATAL_ERROR "${CORE}: expected one export, at its end")
endif()

file(READ "${MODULE}" module)
set(import_line "\nimport {([^}]*)} from './three.core.js';\n")
set(reexport_line "\nexport {[^}]*} from './three.core.js';\n")
if(NOT module MATCHES "${import_line}")
  message(FATAL_ERROR "${MODULE}: expected one import from './three.core.js'")
endif()
set(imports "${CMAKE_MATCH_1}")
string(REGEX REPLACE "${import_line}" "\n" module "${module}")
if(NOT module MATCHES "${reexport_line}")
  message(FATAL_ERROR "${MODULE}: expected one re-export from './three.core.js'")
endif()
string(REGEX REPLACE "${reexport_line}" "\n" module "${module}")
take_export("${module}" module_body module_names "${MODULE}")
if(module_body MATCHES "\n(import|export)[ {*]")
  message(FATAL_ERROR "${MODULE}: expected no other import or export")
endif()

file(WRITE "${OUTPUT}.tmp" "(function () {\nconst core = (function () {\n${core_body}\nreturn { ${core_names} };\n})();\n"
  "const {${imports}} = core;\n${module_body}\nwindow.THREE = Object.freeze(Object.assign({}, core, { ${module_names} }));\n})();\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
