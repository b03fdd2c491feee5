# Copies every file of SRC into DST that DST does not have yet; existing files are left alone.
file(GLOB_RECURSE _files RELATIVE "${SRC}" "${SRC}/*")
foreach(_f IN LISTS _files)
  if(NOT EXISTS "${DST}/${_f}")
    get_filename_component(_dir "${DST}/${_f}" DIRECTORY)
    file(MAKE_DIRECTORY "${_dir}")
    file(COPY "${SRC}/${_f}" DESTINATION "${_dir}")
  endif()
endforeach()
