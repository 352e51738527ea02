# Gives every file and folder below Folder (relative to the working folder)
# the time SOURCE_DATE_EPOCH (the time of now when it is unset), then zips
# Folder into Zip with its entries in a fixed order: one tree, one zip, and
# the installer made from the folder after it keeps those times too.
#   cmake -DFolder=NAME -DZip=FILE -P Zip.cmake   (in Folder's parent)
cmake_minimum_required(VERSION 3.25)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(Epoch $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP Epoch "%s" UTC)
endif()
file(GLOB_RECURSE Entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_BINARY_DIR} ${Folder}/*)
execute_process(COMMAND touch -h -d @${Epoch} ${Folder} ${Entries} COMMAND_ERROR_IS_FATAL ANY)
# Files only: a folder named to tar would bring its files a second time.
file(GLOB_RECURSE Files LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_BINARY_DIR} ${Folder}/*)
list(SORT Files)
set(List ${Zip}.list)
list(JOIN Files "\n" Text)
file(WRITE ${List} "${Text}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${Zip} --format=zip
                        --files-from=${List}
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${List})
