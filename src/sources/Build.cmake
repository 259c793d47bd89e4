# The installation's Arduino core for the live check lies in the staged
# Arduino SDK kit, at the versioned place the studio looks for
# (arduino-sdk/data/packages/arduino/hardware/avr/1.8.8, made by the kit
# target of src/arduino/toolchain/Build.cmake).
set(kv_arduino_core /usr/share/arduino/hardware/arduino/avr)
if(EXISTS ${kv_arduino_core}/platform.txt AND KV_STAGE_DIR)
  add_custom_target(kv_stage_arduino_core ALL)
  add_dependencies(kv_stage_arduino_core kv_arduino_sdk_kit)
endif()
