import motor
from hub import (port,
  button)
# ---------- Настройки моторов и датчиков ----------
left = port.A  # устройство подключено на порт Motor 1
# --------------------------------------------------
s = rb"#" + """x
"""
motor.run(left, 50)
