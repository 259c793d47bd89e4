# The sketch runs: the sketches of sketches/ are built here by avr-g++
# against Debian's Arduino AVR core and its Wire library, for the Uno
# (atmega328p) and the Mega (atmega2560), into
# <build>/tests/arduino-sketches/<sketch>_<board>.elf and .hex. The tests and
# bench_arduino-models run them in the real AVR helper.
find_program(KV_AVR_GXX avr-g++)
find_program(KV_AVR_GCC_C avr-gcc)
find_program(KV_AVR_AR avr-ar)
find_program(KV_AVR_OBJCOPY avr-objcopy)
set(kv_sketch_core /usr/share/arduino/hardware/arduino/avr)
set(kv_sketch_dir ${CMAKE_BINARY_DIR}/tests/arduino-sketches)
if(NOT KV_AVR_GXX OR NOT KV_AVR_GCC_C OR NOT KV_AVR_AR OR NOT KV_AVR_OBJCOPY OR NOT EXISTS ${kv_sketch_core}/cores/arduino/Arduino.h)
  message(WARNING "avr-g++ or arduino-core-avr missing: the sketch runs are skipped")
  return()
endif()
file(MAKE_DIRECTORY ${kv_sketch_dir})
file(GLOB kv_core_c ${kv_sketch_core}/cores/arduino/*.c)
file(GLOB kv_core_cpp ${kv_sketch_core}/cores/arduino/*.cpp)
list(APPEND kv_core_c ${kv_sketch_core}/libraries/Wire/src/utility/twi.c)
list(APPEND kv_core_cpp ${kv_sketch_core}/libraries/Wire/src/Wire.cpp)
set(kv_cpp_flags -std=gnu++11 -fpermissive -fno-exceptions -fno-threadsafe-statics
    -DDECIMAL_DIG=__DECIMAL_DIG__)
file(GLOB kv_sketches CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sketches/*.ino)
set(kv_sketch_outputs)
foreach(board uno mega)
  if(board STREQUAL "uno")
    set(mcu atmega328p)
    set(variant standard)
    set(define ARDUINO_AVR_UNO)
  else()
    set(mcu atmega2560)
    set(variant mega)
    set(define ARDUINO_AVR_MEGA2560)
  endif()
  set(flags -mmcu=${mcu} -DF_CPU=16000000L -DARDUINO=10807 -D${define} -DARDUINO_ARCH_AVR -Os
      -ffunction-sections -fdata-sections -I${kv_sketch_core}/cores/arduino
      -I${kv_sketch_core}/variants/${variant} -I${kv_sketch_core}/libraries/Wire/src)
  set(objdir ${kv_sketch_dir}/core-${board})
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir})
  set(objects)
  foreach(src IN LISTS kv_core_c)
    get_filename_component(n ${src} NAME)
    list(APPEND commands COMMAND ${KV_AVR_GCC_C} ${flags} -std=gnu11 -w -c ${src} -o ${objdir}/${n}.o)
    list(APPEND objects ${objdir}/${n}.o)
  endforeach()
  foreach(src IN LISTS kv_core_cpp)
    get_filename_component(n ${src} NAME)
    list(APPEND commands COMMAND ${KV_AVR_GXX} ${flags} ${kv_cpp_flags} -w -c ${src} -o ${objdir}/${n}.o)
    list(APPEND objects ${objdir}/${n}.o)
  endforeach()
  list(APPEND commands COMMAND ${KV_AVR_GCC_C} ${flags} -x assembler-with-cpp -c
       ${kv_sketch_core}/cores/arduino/wiring_pulse.S -o ${objdir}/wiring_pulse.S.o)
  list(APPEND objects ${objdir}/wiring_pulse.S.o)
  set(core ${kv_sketch_dir}/core-${board}.a)
  add_custom_command(OUTPUT ${core}
    ${commands}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${core}
    COMMAND ${KV_AVR_AR} rcs ${core} ${objects}
    COMMENT "Arduino core for the ${board} sketches"
    VERBATIM)
  # Sketches that read KV_BENCH are built a second time with it, as
  # <sketch>-bench_<board>.elf, for bench_arduino-models.
  foreach(sketch IN LISTS kv_sketches)
    get_filename_component(name ${sketch} NAME_WE)
    file(STRINGS ${sketch} bench_lines REGEX "KV_BENCH")
    set(variants ${name})
    if(bench_lines)
      list(APPEND variants ${name}-bench)
    endif()
    foreach(variant IN LISTS variants)
      set(elf ${kv_sketch_dir}/${variant}_${board}.elf)
      set(extra)
      if(variant MATCHES "-bench$")
        set(extra -DKV_BENCH)
      endif()
      string(REGEX REPLACE "[.]elf$" ".hex" hex ${elf})
      add_custom_command(OUTPUT ${elf} ${hex}
        COMMAND ${KV_AVR_GXX} ${flags} ${kv_cpp_flags} ${extra} -Wall -x c++ -include Arduino.h ${sketch} -x none
                ${core} -Wl,--gc-sections -lm -o ${elf}
        COMMAND ${KV_AVR_OBJCOPY} -O ihex -R .eeprom ${elf} ${hex}
        DEPENDS ${sketch} ${core}
        COMMENT "Sketch ${variant} for the ${board}"
        VERBATIM)
      list(APPEND kv_sketch_outputs ${elf} ${hex})
    endforeach()
  endforeach()
endforeach()
add_custom_target(kv_model_sketches ALL DEPENDS ${kv_sketch_outputs})
foreach(t IN LISTS KV_TESTS)
  if(t MATCHES "^arduino_models_tst_sketch")
    add_dependencies(${t} kv_model_sketches kelvaris-avr-helper)
    target_compile_definitions(${t} PRIVATE KV_MODEL_SKETCH_DIR="${kv_sketch_dir}"
                               KV_MODEL_HELPER="$<TARGET_FILE:kelvaris-avr-helper>")
    # The helper's runs of a function's rows take minutes on a loaded
    # machine, past Qt's five minutes a function.
    set_tests_properties(${t} PROPERTIES TIMEOUT 1200 ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:1100000")
  endif()
  # The palette circuits place parts with the shipped pictures' pins.
  if(t MATCHES "^arduino_models_tst_sketchpalette")
    add_dependencies(${t} kv_arduino_artwork)
    target_compile_definitions(${t} PRIVATE KV_ARDUINO_ARTWORK_DIR="${KV_ARDUINO_ARTWORK_DIR}")
  endif()
endforeach()
