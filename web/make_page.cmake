# Puts the page together: the template with the style, the module's script,
# its WebAssembly and the page's scripts in place of its markers.
file(READ ${Template} Page)
file(READ ${Style} StyleText)
file(READ ${Module} ModuleText)
# The WebAssembly as base64 in a block of data that no script parser reads;
# the page compiles it from there (coreutils' base64, as CMake has none).
execute_process(COMMAND base64 -w0 ${Binary} OUTPUT_VARIABLE BinaryText COMMAND_ERROR_IS_FATAL ANY)
set(ScriptText "")
foreach(Script IN LISTS Scripts)
  file(READ ${Script} Text)
  string(APPEND ScriptText "${Text}\n")
endforeach()
# A script may not hold its own end tag.
foreach(Part ModuleText ScriptText)
  string(FIND "${${Part}}" "</script" At)
  if(NOT At EQUAL -1)
    message(FATAL_ERROR "a script of the page holds </script")
  endif()
endforeach()
string(REPLACE "@STYLE@" "${StyleText}" Page "${Page}")
string(REPLACE "@BINARY@" "${BinaryText}" Page "${Page}")
string(REPLACE "@MODULE@" "${ModuleText}" Page "${Page}")
string(REPLACE "@SCRIPTS@" "${ScriptText}" Page "${Page}")
file(WRITE ${Out}.new "${Page}")
file(RENAME ${Out}.new ${Out})
