# Compiles runtime/screen's sources with the ARM/Linux cross compiler, every
# warning an error.
file(MAKE_DIRECTORY ${OUT})
foreach(src Ev3Screen Ev3Image)
  execute_process(
    COMMAND ${CXX} -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -I${GLYPHS}
            -c ${SOURCE}/${src}.cpp -o ${OUT}/${src}.o
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${src}.cpp does not build for ARM")
  endif()
endforeach()
