# cmake -DFrom=DIR -DTo=DIR -DFiles="a;sub/b" -P CopyFiles.cmake
# Copies each file, named relative to From, to the same place under To.
foreach(File IN LISTS Files)
  get_filename_component(Folder ${File} DIRECTORY)
  file(COPY ${From}/${File} DESTINATION ${To}/${Folder})
endforeach()
