# Puts the page together: the template with the style, the module's script,
# its WebAssembly and the page's scripts in place of its markers.
file(READ ${Template} Page)
file(READ ${Style} StyleText)
file(READ ${Module} ModuleText)
file(READ ${Compile} CompileText)
file(READ ${Start} StartText)
# The WebAssembly as base64 in blocks of data that no script parser reads,
# each followed by the call that hands it to the compiler (compile.js), so
# that the browser compiles it while it parses the rest (coreutils' base64,
# as CMake has none).
execute_process(COMMAND base64 -w0 ${Binary} OUTPUT_VARIABLE BinaryText COMMAND_ERROR_IS_FATAL ANY)
set(BlockLength 65536) # a multiple of 4: every block decodes on its own
string(LENGTH "${BinaryText}" BinaryLength)
set(Blocks "")
set(At 0)
set(Index 0)
while(At LESS BinaryLength)
  string(SUBSTRING "${BinaryText}" ${At} ${BlockLength} Block)
  string(APPEND Blocks "<script type=\"application/octet-stream\" id=\"binary-${Index}\">${Block}</script>"
                       "<script>MiredFeed(\"binary-${Index}\")</script>\n")
  math(EXPR At "${At} + ${BlockLength}")
  math(EXPR Index "${Index} + 1")
endwhile()
string(APPEND Blocks "<script>MiredFeed(null)</script>")
set(ScriptText "")
foreach(Script IN LISTS Scripts)
  file(READ ${Script} Text)
  string(APPEND ScriptText "${Text}\n")
endforeach()
# A script may not hold its own end tag.
foreach(Part ModuleText CompileText StartText ScriptText)
  string(FIND "${${Part}}" "</script" At)
  if(NOT At EQUAL -1)
    message(FATAL_ERROR "a script of the page holds </script")
  endif()
endforeach()
string(REPLACE "@STYLE@" "${StyleText}" Page "${Page}")
string(REPLACE "@BINARY@" "${Blocks}" Page "${Page}")
string(REPLACE "@MODULE@" "${ModuleText}" Page "${Page}")
string(REPLACE "@COMPILE@" "${CompileText}" Page "${Page}")
string(REPLACE "@START@" "${StartText}" Page "${Page}")
string(REPLACE "@SCRIPTS@" "${ScriptText}" Page "${Page}")
file(WRITE ${Out}.new "${Page}")
file(RENAME ${Out}.new ${Out})
